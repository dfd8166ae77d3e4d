#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "startup/PageStart.h"

// One window per page and person: a second start for a page whose window is already open brings
// that window to the front, and the second program ends at once.
//
// Each running window answers on a local socket in the person's runtime folder
// (XDG_RUNTIME_DIR/tessaly/, a folder only that person may enter; the socket itself is 0600),
// named after its page: its page key, and for a start from a browser tab also the browser and the
// tab, so that the button in another tab showing the same address opens a window linked to that
// tab. A later start connects there first; a connection from another user is refused (the peer's
// user id is checked). A start for another page finds no one listening and opens its own window
// in its own program, which then answers for its page.

namespace tessaly {

class RunningPageWindow : public QObject {
public:
    enum class Claim {
        Ours,        // nobody showed the page: this program opens the window and answers for it
        HandedOver,  // a running program shows the page and brought its window to the front
        Alone,       // the runtime folder cannot be used: this program opens the window, unannounced
    };

    // `identity` names the page (see pageIdentity).
    explicit RunningPageWindow(QString identity);
    ~RunningPageWindow() override;

    // The page's name for the socket: the page key, and the browser and tab when there is one.
    static QString pageIdentity(const PageStart& start, const QString& browser, const QString& launchMode);

    // Hands `start` to a running program that shows the page, waiting at most a few seconds for
    // its answer; when none shows it, listens for later starts of the page. `detail` gets why the
    // runtime folder could not be used (Alone).
    Claim claim(const PageStart& start, QString* detail = nullptr);

    // Called with each later start for the page (its action), on the program's thread.
    std::function<void(PageStart::Action)> onStart;

    // The socket's path (for messages and tests).
    QString socketPath() const { return m_path; }

private:
    std::optional<Claim> handOver(const PageStart& start);
    void answer();

    QString m_identity;
    QString m_path;
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace tessaly
