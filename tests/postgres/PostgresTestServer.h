#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// The PostgreSQL server the test command starts for these tests (postgres-server.sh, a CTest
// fixture), and databases of their own on it: each test makes a new database, so tests that run
// at the same time never meet.

namespace tessaly::test {

inline std::string readLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The facts the start script wrote: url (without a password), port, passfile.
struct PgServerInfo {
    std::string folder;
    std::string url() const { return readLine(folder + "/url"); }
    std::string port() const { return readLine(folder + "/port"); }
    std::string passfile() const { return folder + "/passfile"; }
    bool running() const { return !url().empty(); }
};

inline PgServerInfo sharedServer() {
    return {TESSALY_PG_INFO};
}

// Runs the start script: `action` is start, stop, halt (stop, keeping the data) or resume.
inline bool serverScript(const std::string& action, const std::string& folder) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("bash", {TESSALY_PG_SCRIPT, QString::fromStdString(action), QString::fromStdString(folder)});
    return p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One connection through libpq, beside the program's, for arranging and reading rows.
class RawPg {
public:
    explicit RawPg(const std::string& uri) : m_conn(PQconnectdb(uri.c_str())) {
        if (PQstatus(m_conn) != CONNECTION_OK) ADD_FAILURE() << PQerrorMessage(m_conn);
    }
    ~RawPg() { PQfinish(m_conn); }
    RawPg(const RawPg&) = delete;
    RawPg& operator=(const RawPg&) = delete;

    // Runs one or more statements; returns the server's message, or empty text on success.
    std::string exec(const std::string& sql) {
        PGresult* r = PQexec(m_conn, sql.c_str());
        const auto status = PQresultStatus(r);
        std::string message =
            status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : std::string(PQerrorMessage(m_conn));
        PQclear(r);
        return message;
    }

    // The rows of a query, each column as text ("NULL" for Null), joined with '|'.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        PGresult* r = PQexec(m_conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            ADD_FAILURE() << PQerrorMessage(m_conn) << " in " << sql;
        } else {
            for (int row = 0; row < PQntuples(r); ++row) {
                std::string line;
                for (int c = 0; c < PQnfields(r); ++c) {
                    if (c) line += '|';
                    line += PQgetisnull(r, row, c) ? "NULL" : PQgetvalue(r, row, c);
                }
                out.push_back(line);
            }
        }
        PQclear(r);
        return out;
    }

private:
    PGconn* m_conn;
};

// A new, empty database on a server, dropped again at the end.
class PgDatabase {
public:
    explicit PgDatabase(const PgServerInfo& server = sharedServer()) : m_server(server.url()) {
        static std::atomic<int> counter{0};
        std::random_device random;
        m_name = "albums_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                 std::to_string(random() % 100000);
        RawPg admin(m_server + "/postgres");
        const std::string error = admin.exec("CREATE DATABASE " + m_name);
        if (!error.empty()) ADD_FAILURE() << error;
    }
    ~PgDatabase() {
        RawPg admin(m_server + "/postgres");
        admin.exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    // The database's URI, without a password (libpq takes it from the password file).
    std::string uri() const { return m_server + "/" + m_name; }
    const std::string& name() const { return m_name; }

private:
    std::string m_server;
    std::string m_name;
};

}  // namespace tessaly::test
