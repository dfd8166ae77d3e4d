#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <map>
#include <vector>

#include "devtools/DevToolsFailure.h"
#include "devtools/DevToolsProtocol.h"

// The socket to the browser: one browser-level WebSocket, numbered commands, replies routed back
// to their command by id, events handed to a listener. Every wait is a BoundedWait, because the
// callers (core's interfaces) are synchronous; nothing waits without a bound.

namespace tessaly::devtools {

class DevToolsTransport : public QObject {
public:
    DevToolsTransport();
    ~DevToolsTransport() override;

    // Opens the socket at `socketUrl` (ws://127.0.0.1:PORT/devtools/browser/ID). Throws Failure
    // when the browser does not accept it within `timeoutMs`.
    void open(const QUrl& socketUrl, int timeoutMs);
    bool isOpen() const;
    // Why the socket closed, for messages; empty while it is open.
    QString closeReason() const { return m_closeReason; }

    // Sends one command and waits for its reply at most `timeoutMs`. Returns the reply's result;
    // throws DevToolsFailure when the browser answers with an error (its message, kind Refused),
    // when the time passes (TimedOut) or when the socket closes meanwhile (ConnectionLost).
    QJsonObject call(const Command& command, int timeoutMs);
    // Sends several commands at once and waits for all replies (one bound for them all), so their
    // round trips overlap. Results in the order of `commands`; the first failure is thrown.
    std::vector<QJsonObject> callAll(const std::vector<Command>& commands, int timeoutMs);
    // As callAll, but a command the browser refuses does not fail the others: each reply comes
    // back as it is (`failed` and `errorMessage` for a refusal). The time limit and a closed
    // socket still throw.
    std::vector<Incoming> callEach(const std::vector<Command>& commands, int timeoutMs);

    // Sends one command without waiting for it: `reply` is called later, on this thread, with its
    // reply as it comes (a refusal has `failed` and `errorMessage`), or with `failed` and why when
    // no reply comes within `timeoutMs` or the socket closes first. Never called from within post();
    // not called at all once this transport is gone.
    void post(const Command& command, int timeoutMs, std::function<void(Incoming)> reply);

    // Lets replies and events that have already arrived be handled, without waiting; at most once
    // a millisecond (a lookup over many tabs asks about each of them several times within a
    // fraction of a millisecond, and a pass of the event loop each time would cost more than the
    // browser's own answer). A change that comes later is seen at the next call after that.
    void handlePending();
    // Waits, as a call does, until `done` holds, the socket closes or `timeoutMs` pass (replies to
    // posted commands are handled meanwhile). Returns whether `done` holds.
    bool waitFor(const std::function<bool()>& done, int timeoutMs);

    // Receives every event (messages without an id).
    std::function<void(const Incoming&)> onEvent;
    // Called once when the socket closes (the browser quit or dropped the connection).
    std::function<void()> onClose;

private:
    struct Pending {
        bool done = false;
        Incoming reply;
    };
    void onMessage(const QString& text);
    void onClosed(const QString& reason);

    struct Posted {
        qint64 deadline;  // on m_clock, in ms
        std::function<void(Incoming)> reply;
    };
    void sweepPosted();
    void failPosted(int id, const QString& why);

    QWebSocket m_socket;
    int m_nextId = 0;
    std::map<int, Posted> m_posted;  // commands posted without waiting, by id
    QTimer m_postedTimer;            // finds posted commands past their time
    QElapsedTimer m_clock;
    std::map<int, Pending*> m_pending;  // commands waiting for their reply
    QString m_closeReason = "not connected";
    std::function<void()> m_wake;       // quits the innermost wait when something arrives
    QElapsedTimer m_sinceHandled;       // since handlePending last let events through
};

// GET of a small document from the browser's debugging port (/json/version, /json/list). Throws
// Failure when nothing answers within `timeoutMs` or the answer is not a success
// (DevToolsFailure of kind NotRunning when nothing listens at all).
QByteArray httpGet(const QUrl& url, int timeoutMs);

}  // namespace tessaly::devtools
