/*
 * Carries DevTools messages over one WebSocket and offers two ways to send: callEach, callAll and
 * call send a batch and block in a nested wait until every reply, the timeout, a close or Escape;
 * post sends without waiting and hands the reply to a callback later. onMessage routes each reply
 * by id either to a posted callback or to a waiting Pending slot, and passes events to onEvent.
 * m_closeReason is the shared close flag: once set, isOpen is false, waits end and posted commands
 * fail with it. m_wake is poked after every message or close so waits re-check. httpGet fetches
 * over HTTP before any socket exists.
 */
#include "devtools/DevToolsTransport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "desktop/BoundedWait.h"
#include "logging/Logging.h"
#include "shared/Failure.h"

namespace tessaly::devtools {
namespace {

// Waits until `done` holds or `timeoutMs` pass; `wake` re-checks `done` (and then the waits this
// one is nested in). Returns whether `done` holds. The person's input waits meanwhile
// (WaitIndicator), so no window handler runs inside; Escape stops the wait, and then this throws
// Stopped.
bool waitUntil(const std::function<bool()>& done, int timeoutMs, std::function<void()>& wake) {
    // A condition already true returns without starting a wait.
    if (done()) return true;
    auto wait = BoundedWait::stoppable();
    wait.chainWake(wake);
    wait.run(timeoutMs, done);
    wait.throwIfStopped();
    // done() is checked again, so the result reflects the state after the wait, whatever ended it.
    return done();
}

}  // namespace

DevToolsTransport::DevToolsTransport() {
    m_socket.setProxy(QNetworkProxy::NoProxy);  // the browser is on loopback; never through a proxy
    // Large answers (a page saved whole, a thousand elements) must fit in one message.
    m_socket.setMaxAllowedIncomingMessageSize(512ull * 1024 * 1024);
    m_socket.setMaxAllowedIncomingFrameSize(512ull * 1024 * 1024);
    // Both disconnected and error reach onClosed; whichever comes first sets the reason, the other
    // only wakes waiters.
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &DevToolsTransport::onMessage);
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { onClosed("the browser closed the connection"); });
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { onClosed(m_socket.errorString()); });
    // m_clock gives posted commands their deadlines; m_postedTimer checks them every 200 ms while
    // any are outstanding.
    m_clock.start();
    m_postedTimer.setInterval(200);
    connect(&m_postedTimer, &QTimer::timeout, this, &DevToolsTransport::sweepPosted);
}

DevToolsTransport::~DevToolsTransport() {
    // Signals are cut before abort, so the abort's disconnected signal does not reach onClosed or
    // onClose during destruction.
    m_socket.disconnect(this);
    m_socket.abort();
}

void DevToolsTransport::open(const QUrl& socketUrl, int timeoutMs) {
    // Clearing the reason lets a reopened transport count as open again once connected.
    m_closeReason.clear();
    bool connected = false;
    bool failed = false;
    // c1 and c2 capture locals by reference, so both exits below disconnect them before this frame
    // ends.
    QMetaObject::Connection c1 = connect(&m_socket, &QWebSocket::connected, this, [&] {
        connected = true;
        if (m_wake) m_wake();
    });
    QMetaObject::Connection c2 = connect(&m_socket, &QWebSocket::disconnected, this, [&] {
        failed = true;
        if (m_wake) m_wake();
    });
    qCDebug(lcDevTools) << "connecting to" << socketUrl.toString();
    m_socket.open(socketUrl);
    bool ok = false;
    try {
        // Success needs connected and no close reason; a disconnect, an error recorded by
        // onClosed, or the timeout give false.
        ok = waitUntil([&] { return connected || failed || !m_closeReason.isEmpty(); }, timeoutMs, m_wake) &&
             connected && m_closeReason.isEmpty();
    } catch (...) {
        // Stopped by the person.
        disconnect(c1);
        disconnect(c2);
        m_socket.abort();
        m_closeReason = QStringLiteral("stopped");
        throw;
    }
    disconnect(c1);
    disconnect(c2);
    if (!ok) {
        // The reason: one onClosed already set, else the socket's error after a disconnect, else
        // the timeout; 5000 ms gives "no answer within 5 seconds".
        const QString why = !m_closeReason.isEmpty() ? m_closeReason
                            : failed           ? m_socket.errorString()
                                               : QStringLiteral("no answer within %1 seconds").arg(timeoutMs / 1000.0);
        m_socket.abort();
        // Set after abort because the abort may run onClosed, which only records a reason when
        // none is set; this one then replaces it.
        m_closeReason = why;
        qCDebug(lcDevTools) << "connection refused:" << why;
        throw Failure("The browser did not accept Tessaly's connection: " + why.toStdString() + ".");
    }
}

// Both a connected socket and no recorded reason are needed, so after onClosed isOpen is false
// even if the socket state lags.
bool DevToolsTransport::isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState && m_closeReason.isEmpty(); }

void DevToolsTransport::onMessage(const QString& text) {
    Incoming in = parseMessage(text.toUtf8());
    if (in.kind == Incoming::Kind::Reply) {
        // Posted commands are looked up first; the callback is moved out and its entry erased
        // before it runs, so the callback can post again without meeting its own entry.
        if (const auto posted = m_posted.find(in.id); posted != m_posted.end()) {
            const std::function<void(Incoming)> reply = std::move(posted->second.reply);
            m_posted.erase(posted);
            if (m_posted.empty()) m_postedTimer.stop();
            reply(std::move(in));
            if (m_wake) m_wake();
            return;
        }
        const auto it = m_pending.find(in.id);
        if (it == m_pending.end()) return;  // the reply to a command that timed out: nobody waits now
        // The reply goes into the caller's Pending slot through its pointer; callEach removes its
        // ids before that slot goes away.
        it->second->reply = std::move(in);
        it->second->done = true;
        m_pending.erase(it);
    } else if (in.kind == Incoming::Kind::Event && onEvent) {
        onEvent(in);
    }
    // Every reply or event wakes the waits so their conditions are checked again.
    if (m_wake) m_wake();
}

void DevToolsTransport::onClosed(const QString& reason) {
    // Only the first close records its reason, logs, fails posted commands and calls onClose; a
    // second signal (error, then disconnected) only wakes waiters.
    const bool first = m_closeReason.isEmpty();
    if (first) {
        m_closeReason = reason.isEmpty() ? QStringLiteral("connection lost") : reason;
        qCDebug(lcDevTools) << "connection closed:" << m_closeReason;
    }
    if (m_wake) m_wake();
    if (first) {
        // Commands posted without waiting learn it from their reply, after this handler.
        QTimer::singleShot(0, this, [this] {
            while (!m_posted.empty()) failPosted(m_posted.begin()->first, m_closeReason);
        });
    }
    if (first && onClose) onClose();
}

bool DevToolsTransport::waitFor(const std::function<bool()>& done, int timeoutMs) {
    // The wait also ends on a close; the result says only whether done holds, so a caller sees
    // false both on timeout and on close.
    waitUntil([&] { return done() || !m_closeReason.isEmpty(); }, timeoutMs, m_wake);
    return done();
}

void DevToolsTransport::post(const Command& command, int timeoutMs, std::function<void(Incoming)> reply) {
    // Posted and called commands draw ids from one counter, so a reply's id finds either m_posted
    // or m_pending, not both.
    const int id = ++m_nextId;
    // The entry is stored before the open check, so even on a closed socket the callback gets an
    // answer, delivered later from the event loop and not inside post.
    m_posted[id] = {m_clock.elapsed() + timeoutMs, std::move(reply)};
    if (!isOpen()) {
        QTimer::singleShot(0, this, [this, id] { failPosted(id, m_closeReason); });
        return;
    }
    qCDebug(lcDevTools).noquote() << "->" << id << command.method << "(not waited for)";
    m_socket.sendTextMessage(QString::fromUtf8(buildCommand(id, command)));
    if (!m_postedTimer.isActive()) m_postedTimer.start();
}

void DevToolsTransport::failPosted(int id, const QString& why) {
    const auto it = m_posted.find(id);
    if (it == m_posted.end()) return;
    // The failure is shaped as a Reply with failed and unanswered set and the reason as message,
    // so callbacks read it like a refused reply.
    const std::function<void(Incoming)> reply = std::move(it->second.reply);
    m_posted.erase(it);
    if (m_posted.empty()) m_postedTimer.stop();
    Incoming failed;
    failed.kind = Incoming::Kind::Reply;
    failed.id = id;
    failed.failed = true;
    failed.unanswered = true;
    failed.errorMessage = why;
    reply(std::move(failed));
}

void DevToolsTransport::sweepPosted() {
    const qint64 now = m_clock.elapsed();
    std::vector<int> late;
    // Late ids are gathered first because failPosted erases from the map and callbacks may post. A
    // command posted at 1000 ms with 3000 ms has deadline 4000 and fails on the first tick at or
    // after it.
    for (const auto& [id, posted] : m_posted)
        if (posted.deadline <= now) late.push_back(id);
    for (int id : late) failPosted(id, QStringLiteral("no answer in time"));
}

QJsonObject DevToolsTransport::call(const Command& command, int timeoutMs) {
    // A failed reply throws Refused in callAll, so call gives only a result object.
    return callAll({command}, timeoutMs).front();
}

std::vector<Incoming> DevToolsTransport::callEach(const std::vector<Command>& commands, int timeoutMs) {
    // A closed link throws ConnectionLost before anything is sent.
    if (!isOpen())
        throw DevToolsFailure("The browser is no longer connected (" + m_closeReason.toStdString() + ").",
                              DevToolsFailure::Kind::ConnectionLost);
    // pending is sized before any pointer is taken and never resized, so the addresses in
    // m_pending stay valid for the whole wait.
    std::vector<Pending> pending(commands.size());
    std::vector<int> ids;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const int id = ++m_nextId;
        ids.push_back(id);
        m_pending[id] = &pending[i];
        qCDebug(lcDevTools).noquote() << "->" << id << commands[i].method;
        // All commands go out before waiting, so the batch shares one timeout rather than taking
        // one each.
        m_socket.sendTextMessage(QString::fromUtf8(buildCommand(id, commands[i])));
    }
    auto allDone = [&] {
        for (const Pending& p : pending)
            if (!p.done) return false;
        return true;
    };
    // The service keeps this object alive while it waits (it calls through a shared pointer).
    try {
        // The wait's result is not used; the loop below inspects each slot to name the command
        // that had no answer.
        waitUntil([&] { return allDone() || !m_closeReason.isEmpty(); }, timeoutMs, m_wake);
    } catch (...) {
        // Stopped by the person: replies that come later find nobody waiting.
        for (int id : ids) m_pending.erase(id);
        throw;
    }
    // Removing the ids makes replies arriving later hit the early return in onMessage.
    for (int id : ids) m_pending.erase(id);
    // The first unanswered command decides the error: ConnectionLost when the socket closed, else
    // TimedOut naming it; 15000 ms reads "within 15 seconds".
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (pending[i].done) continue;
        qCDebug(lcDevTools).noquote() << "no answer to" << commands[i].method << "within" << timeoutMs << "ms";
        if (!m_closeReason.isEmpty())
            throw DevToolsFailure(
                "The browser closed while Tessaly was waiting for it (" + m_closeReason.toStdString() + ").",
                DevToolsFailure::Kind::ConnectionLost);
        throw DevToolsFailure("The browser did not answer " + commands[i].method.toStdString() + " within " +
                                  QString::number(timeoutMs / 1000.0).toStdString() + " seconds.",
                              DevToolsFailure::Kind::TimedOut);
    }
    std::vector<Incoming> replies;
    replies.reserve(commands.size());
    // Replies come back in command order, refused ones included with failed set.
    for (Pending& p : pending) replies.push_back(std::move(p.reply));
    return replies;
}

std::vector<QJsonObject> DevToolsTransport::callAll(const std::vector<Command>& commands, int timeoutMs) {
    std::vector<Incoming> replies = callEach(commands, timeoutMs);
    std::vector<QJsonObject> results;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // The first refused reply throws Refused, and the results of the others are dropped.
        if (replies[i].failed)
            throw DevToolsFailure("The browser refused " + commands[i].method.toStdString() + ": " +
                                      replies[i].errorMessage.toStdString(),
                                  DevToolsFailure::Kind::Refused);
        results.push_back(std::move(replies[i].result));
    }
    return results;
}

void DevToolsTransport::handlePending() {
    // Queued events are handled at most once per millisecond, so target() called in a loop does
    // not run the event loop each time; the first call always runs, the timer starting invalid.
    if (m_sinceHandled.isValid() && m_sinceHandled.nsecsElapsed() < 1'000'000) return;
    // User input is excluded so no window handler runs inside.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceHandled.start();
}

QByteArray httpGet(const QUrl& url, int timeoutMs) {
    // The manager lives on the stack for this one request, and the reply is deleted before it
    // goes.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    {
        auto wait = BoundedWait::stoppable(url.authority());
        wait.endOn(reply, &QNetworkReply::finished);
        // The wait allows 500 ms beyond the transfer timeout, so the request's own timeout can end
        // it with an error first.
        wait.run(timeoutMs + 500, [reply] { return reply->isFinished(); });
        // When Escape stops the wait, the reply is aborted and freed before the throw.
        if (wait.stopped()) {
            reply->abort();
            delete reply;
            wait.throwIfStopped();
        }
    }
    const bool finished = reply->isFinished();
    const QString error = reply->errorString();
    const bool ok = finished && reply->error() == QNetworkReply::NoError;
    // Only a refused connection means nothing listens at the port and becomes NotRunning; other
    // errors throw a plain Failure.
    const bool refused = finished && reply->error() == QNetworkReply::ConnectionRefusedError;
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    reply->abort();
    delete reply;
    qCDebug(lcDevTools).noquote() << "GET" << url.toString() << (ok ? "answered" : "failed:") << (ok ? QString() : error);
    // An unfinished request counts as a timeout and is checked before any error, whose text would
    // not describe it.
    if (!finished) throw Failure("nothing answered within " + QString::number(timeoutMs / 1000.0).toStdString() + " seconds");
    if (refused) throw DevToolsFailure(error.toStdString(), DevToolsFailure::Kind::NotRunning);
    if (!ok) throw Failure(error.toStdString());
    return body;
}

}  // namespace tessaly::devtools
