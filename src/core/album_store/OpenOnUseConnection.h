#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shared/Database.h"
#include "shared/DbError.h"

namespace tessaly {

// The album database, opened when a statement needs it and it is not open yet. A database that
// could not be opened (locked by another program, a folder that cannot be written) is tried
// again by the next album action, so a passing fault does not turn albums off for the session.
// Each statement that finds the database still unopenable fails with the opener's failure, which
// the album operation reports as it reports any database failure. A statement that finds the
// file deleted or moved (db::DbFileGone) fails, and the connection is let go: the next statement
// opens the file again, or makes a new one where none is left.
class OpenOnUseConnection : public db::Connection {
public:
    // `opener` opens the database, or throws a Failure (db::DbError) with the reason.
    using Opener = std::function<std::shared_ptr<db::Connection>()>;
    explicit OpenOnUseConnection(Opener opener) : m_opener(std::move(opener)) {}

    // Opens the database unless it is open. Throws the opener's failure.
    db::Connection& ensureOpen() {
        if (!m_open) m_open = m_opener();
        return *m_open;
    }
    bool isOpen() const { return m_open != nullptr; }

    std::unique_ptr<db::Recordset> open(const std::string& sql, const std::vector<db::Value>& params, int cursorType,
                                        int lockType, int options) override {
        try {
            return ensureOpen().open(sql, params, cursorType, lockType, options);
        } catch (const db::DbFileGone&) {
            m_open.reset();
            throw;
        }
    }
    void execute(const std::string& sql, const std::vector<db::Value>& params, int options) override {
        try {
            ensureOpen().execute(sql, params, options);
        } catch (const db::DbFileGone&) {
            m_open.reset();
            throw;
        }
    }

private:
    Opener m_opener;
    std::shared_ptr<db::Connection> m_open;
};

}  // namespace tessaly
