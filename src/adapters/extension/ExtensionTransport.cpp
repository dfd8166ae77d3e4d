/*
 * Carries numbered requests to the browser extension and routes each reply back to its request by
 * number. The socket notifier calls readAvailable, which drains the nonblocking read descriptor
 * into the frame reader and passes each whole frame to handleFrame. The first frame is kept as the
 * start payload; later frames are replies. call() registers a Pending that lives on its own stack
 * in m_pending and waits until handleFrame marks it done. post() stores a callback in m_posted,
 * which handleFrame, the 200 ms sweep or close() settles. Closing sets m_closeReason, which
 * isOpen() tests, so every wait sees the close on its next check.
 */
#include "extension/ExtensionTransport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cerrno>

#include "desktop/BoundedWait.h"
#include "logging/Logging.h"
#include "shared/Failure.h"

namespace tessaly::extension {
namespace {

// Waits until `done` holds or `timeoutMs` pass; `wake` re-checks `done` (and then the waits this
// one is nested in). User input waits meanwhile, so no window handler runs inside.
bool waitUntil(const std::function<bool()>& done, int timeoutMs, std::function<void()>& wake) {
    // Chaining to `wake` lets readAvailable and close, both of which call m_wake, end this wait
    // early so `done` is checked again after new frames arrive or the link ends.
    auto wait = BoundedWait::quiet();
    wait.chainWake(wake);
    return wait.run(timeoutMs, done) == BoundedWait::Ending::Condition;
}

}  // namespace

ExtensionTransport::ExtensionTransport(int readFd, int writeFd) : m_readFd(readFd), m_writeFd(writeFd) {
    // With the descriptor nonblocking, readAvailable can read until EAGAIN instead of blocking
    // once the data runs out; if F_GETFL fails, the flags are left unchanged.
    const int flags = ::fcntl(m_readFd, F_GETFL);
    if (flags >= 0) ::fcntl(m_readFd, F_SETFL, flags | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readAvailable(); });
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeSummaryMs);
    // The notice timer is single-shot and starts only on the first unanswered reply, so replies
    // arriving later join that same summary line instead of delaying it.
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { summarizeUnansweredReplies(); });
    m_clock.start();
    // Posted deadlines are measured on m_clock; with a 200 ms sweep, a posted request can fail up
    // to about 200 ms after its deadline.
    m_postedTimer.setInterval(200);
    connect(&m_postedTimer, &QTimer::timeout, this, &ExtensionTransport::sweepPosted);
}

ExtensionTransport::~ExtensionTransport() {
    // No reads happen during destruction; a pending unanswered count is still logged. The
    // close-time queued task uses this object as its context, so it does not run once the object
    // is gone.
    m_notifier->setEnabled(false);
    summarizeUnansweredReplies();
}

void ExtensionTransport::summarizeUnansweredReplies() {
    m_noticeTimer.stop();
    // Example: unanswered replies 7, 3 and 9 leave count 3, lowest 3 and highest 9, which logs "3
    // replies ... (request numbers 3 to 9)".
    if (m_unanswered.count == 0) return;
    if (m_unanswered.count == 1)
        qCInfo(lcExtension) << "the browser extension answered request" << m_unanswered.lowest
                            << ", which nobody waits for";
    else
        qCInfo(lcExtension).nospace() << "the browser extension sent " << m_unanswered.count
                                      << " replies that nobody waits for (request numbers " << m_unanswered.lowest
                                      << " to " << m_unanswered.highest << ")";
    // Reset so the next summary counts only replies that arrive after this one.
    m_unanswered = {};
}

void ExtensionTransport::readAvailable() {
    if (!isOpen()) return;
    // A frame larger than the 64 KiB buffer arrives over several reads, and the reader joins the
    // pieces.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n > 0) {
            m_reader.feed(QByteArray(buffer, static_cast<qsizetype>(n)));
            continue;
        }
        // An interrupted read is retried; EAGAIN on the next line means the input has been drained
        // for now.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // End of input (or an error reading it): the browser is gone. Frames already whole are
        // still handled first.
        try {
            while (auto payload = m_reader.next()) handleFrame(*payload);
        } catch (const Failure&) {
        }
        // Failures from those last frames are dropped because the link closes anyway;
        // hasPartialFrame picks which reason is given.
        close(m_reader.hasPartialFrame() ? QStringLiteral("the browser closed the link in the middle of a message")
                                         : QStringLiteral("the browser closed the link"));
        return;
    }
    try {
        // Checked on each frame because handleFrame or a Failure can close the link, and after a
        // close no frame is handled.
        while (isOpen()) {
            auto payload = m_reader.next();
            if (!payload) break;
            handleFrame(*payload);
        }
    } catch (const Failure& failure) {
        // A length over the limit: where the next message starts is unknown, so the link ends.
        close(QString::fromStdString(failure.description()));
    }
    // New frames may have finished a Pending or delivered the start payload, so the waits are
    // woken to check their conditions again.
    if (m_wake) m_wake();
}

void ExtensionTransport::handleFrame(const QByteArray& payload) {
    // The first frame is the start request, kept unparsed for readStart to parse.
    if (!m_started) {
        m_started = true;
        m_startPayload = payload;
        return;
    }
    Reply reply;
    try {
        reply = parseReply(payload);
    } catch (const Failure& failure) {
        // The message cannot be matched with its request: every request waiting now fails with
        // the reason rather than waiting out its time.
        for (auto& [id, pending] : m_pending) {
            // The Pending sits on call()'s stack; setting done and BadMessage makes that call
            // throw this reason once its wait checks again.
            pending->done = true;
            pending->reply.ok = false;
            pending->reply.error = QString::fromStdString(failure.description());
            pending->failureKind = ExtensionFailure::Kind::BadMessage;
        }
        m_pending.clear();
        while (!m_posted.empty()) failPosted(m_posted.begin()->first, QString::fromStdString(failure.description()));
        return;
    }
    if (const auto posted = m_posted.find(reply.id); posted != m_posted.end()) {
        if (reply.progress) {
            // A progress note pushes the deadline forward by timeoutMs, capped at the limit.
            // Example: timeoutMs 1000 posted at 0 gives limit 30000; a note at 29500 sets the
            // deadline to min(30000, 30500) = 30000.
            posted->second.deadline = std::min(posted->second.limit, m_clock.elapsed() + posted->second.timeoutMs);
            return;
        }
        // The callback is moved out and its entry erased before the call, so a callback that posts
        // again finds the maps already consistent.
        const std::function<void(Reply)> answer = std::move(posted->second.reply);
        m_posted.erase(posted);
        if (m_posted.empty()) m_postedTimer.stop();
        answer(std::move(reply));
        return;
    }
    const auto it = m_pending.find(reply.id);
    if (reply.progress) {
        // Changing progressNotes ends call()'s current wait slice, so it begins another slice of
        // timeoutMs.
        if (it != m_pending.end()) ++it->second->progressNotes;
        return;
    }
    if (it == m_pending.end()) {
        // The reply to a request that timed out, or a number Tessaly never used: nobody waits.
        // Counted, and told in one line a while later (or when the link ends), however many come.
        if (m_unanswered.count == 0) {
            m_unanswered.lowest = m_unanswered.highest = reply.id;
        } else {
            m_unanswered.lowest = std::min(m_unanswered.lowest, reply.id);
            m_unanswered.highest = std::max(m_unanswered.highest, reply.id);
        }
        ++m_unanswered.count;
        if (!m_noticeTimer.isActive()) m_noticeTimer.start();
        return;
    }
    // Failure kind: PageRefused when the reply says refused, otherwise Refused; call() throws with
    // it.
    it->second->reply = std::move(reply);
    if (!it->second->reply.ok)
        it->second->failureKind =
            it->second->reply.refused ? ExtensionFailure::Kind::PageRefused : ExtensionFailure::Kind::Refused;
    it->second->done = true;
    // Once the entry is erased, a second reply with the same number is counted as unanswered.
    m_pending.erase(it);
}

void ExtensionTransport::close(const QString& reason) {
    // Only the first close counts: its reason is kept, and onClosed runs once.
    if (!isOpen()) return;
    m_closeReason = reason;
    m_notifier->setEnabled(false);
    summarizeUnansweredReplies();
    // Waits are woken so they see !isOpen() at once.
    if (m_wake) m_wake();
    // Requests posted without waiting learn it from their reply, after this handler.
    QTimer::singleShot(0, this, [this] {
        while (!m_posted.empty()) failPosted(m_posted.begin()->first, m_closeReason);
    });
    // onClosed runs before the queued task fails the posted requests.
    if (onClosed) onClosed();
}

void ExtensionTransport::post(const QString& op, const QJsonObject& params, int timeoutMs,
                              std::function<void(Reply)> reply) {
    // call() and post() share one counter, so request numbers start at 1 and never repeat.
    const int id = ++m_nextId;
    const qint64 now = m_clock.elapsed();
    // The entry exists before sending so that the refusal paths below find it. The product is
    // taken in qint64. Example: timeoutMs 5000 at now 100 gives deadline 5100 and limit 150100.
    m_posted[id] = {now + timeoutMs, now + static_cast<qint64>(timeoutMs) * kProgressLimitFactor, timeoutMs,
                    std::move(reply)};
    const QJsonObject request = buildRequest(id, op, params);
    QString refused;
    if (!isOpen())
        refused = m_closeReason;
    else if (encodeFrame(request).size() > static_cast<qsizetype>(kMaxOutgoingMessage) + 4)
        refused = QStringLiteral("the request is too large for the browser");
    else if (!send(request)) {
        // The link ends; the request learns it with every other one.
        close(QStringLiteral("the browser stopped reading"));
        return;
    }
    if (!refused.isEmpty()) {
        // Refusal is delivered from the event loop, so `reply` is never called inside post().
        QTimer::singleShot(0, this, [this, id, refused] { failPosted(id, refused); });
        return;
    }
    // The sweep timer runs only while posted requests exist; failPosted and handleFrame stop it
    // when the map empties.
    if (!m_postedTimer.isActive()) m_postedTimer.start();
}

void ExtensionTransport::failPosted(int id, const QString& why) {
    const auto it = m_posted.find(id);
    if (it == m_posted.end()) return;
    const std::function<void(Reply)> reply = std::move(it->second.reply);
    m_posted.erase(it);
    if (m_posted.empty()) m_postedTimer.stop();
    Reply failed;
    failed.id = id;
    failed.ok = false;
    failed.error = why;
    reply(std::move(failed));
}

void ExtensionTransport::sweepPosted() {
    const qint64 now = m_clock.elapsed();
    // Late numbers are gathered first because failPosted erases from m_posted, which would break
    // iteration over it.
    std::vector<int> late;
    for (const auto& [id, posted] : m_posted)
        if (posted.deadline <= now) late.push_back(id);
    for (int id : late) failPosted(id, QStringLiteral("no answer in time"));
}

void ExtensionTransport::handlePending() { readAvailable(); }

StartRequest ExtensionTransport::readStart(int timeoutMs) {
    // A start message already buffered is picked up here without waiting.
    handlePending();
    // The result is not used; m_startPayload and isOpen() are checked directly below.
    waitUntil([this] { return m_startPayload.has_value() || !isOpen(); }, timeoutMs, m_wake);
    if (!m_startPayload) {
        if (!isOpen())
            throw ExtensionFailure(
                "The browser closed the link before it said which page to open (" + m_closeReason.toStdString() + ").",
                ExtensionFailure::Kind::ConnectionLost);
        // Seconds are truncated: timeoutMs 2500 is reported as 2 seconds.
        throw ExtensionFailure("The browser did not say within " + std::to_string(timeoutMs / 1000) +
                                   " seconds which page to open Tessaly for.",
                               ExtensionFailure::Kind::TimedOut);
    }
    return parseStartRequest(*m_startPayload);
}

bool ExtensionTransport::send(const QJsonObject& message) {
    const QByteArray frame = encodeFrame(message);
    qsizetype written = 0;
    while (written < frame.size()) {
        // Partial writes are continued from where they stopped; a write that fails or writes
        // nothing makes send return false.
        const ssize_t n = ::write(m_writeFd, frame.constData() + written, static_cast<size_t>(frame.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

QJsonValue ExtensionTransport::call(const QString& op, const QJsonObject& params, int timeoutMs) {
    // Frames already buffered are handled first, so a close that has already arrived is reported
    // here.
    handlePending();
    if (!isOpen())
        throw ExtensionFailure("The browser is no longer linked (" + m_closeReason.toStdString() + ").",
                               ExtensionFailure::Kind::ConnectionLost);
    const int id = ++m_nextId;
    const QJsonObject request = buildRequest(id, op, params);
    if (encodeFrame(request).size() > static_cast<qsizetype>(kMaxOutgoingMessage) + 4)
        throw ExtensionFailure("The request is too large for the browser.", ExtensionFailure::Kind::Refused);
    Pending pending;
    // The map holds a pointer to this stack local, so it must be erased on every exit; handleFrame
    // erases it when the reply or a bad message comes, and the lines below erase it otherwise.
    m_pending[id] = &pending;
    if (!send(request)) {
        m_pending.erase(id);
        close(QStringLiteral("the browser stopped reading"));
        throw ExtensionFailure("The browser is no longer linked (" + m_closeReason.toStdString() + ").",
                               ExtensionFailure::Kind::ConnectionLost);
    }
    // Each progress note gives the request another `timeoutMs`, up to the overall limit.
    QElapsedTimer overall;
    overall.start();
    // Example: timeoutMs 2000 gives an overall limit of 60000 ms.
    const qint64 limitMs = static_cast<qint64>(timeoutMs) * kProgressLimitFactor;
    for (;;) {
        const int notes = pending.progressNotes;
        // Each slice is timeoutMs, clipped to the time left under the limit: with timeoutMs 2000
        // and 59000 ms elapsed, the slice is 1000 ms.
        const int waitMs = static_cast<int>(std::min<qint64>(timeoutMs, limitMs - overall.elapsed()));
        if (waitMs <= 0) break;
        waitUntil([&] { return pending.done || !isOpen() || pending.progressNotes != notes; }, waitMs, m_wake);
        // The loop goes on only when a progress note arrived during the slice; a slice with
        // neither note nor reply ends the wait.
        if (pending.done || !isOpen() || pending.progressNotes == notes) break;
    }
    m_pending.erase(id);
    if (!pending.done) {
        if (!isOpen())
            throw ExtensionFailure("The browser is no longer linked (" + m_closeReason.toStdString() + ").",
                                   ExtensionFailure::Kind::ConnectionLost);
        // The overall limit is reported only when progress notes kept the request alive that long;
        // otherwise the single timeout is reported.
        if (pending.progressNotes > 0 && overall.elapsed() >= limitMs)
            throw ExtensionFailure("The browser did not finish within " + std::to_string(limitMs / 1000) + " seconds.",
                                   ExtensionFailure::Kind::TimedOut);
        throw ExtensionFailure("The browser did not answer within " + std::to_string(timeoutMs / 1000) + " seconds.",
                               ExtensionFailure::Kind::TimedOut);
    }
    // The kind comes from handleFrame: Refused, PageRefused or BadMessage.
    if (!pending.reply.ok) throw ExtensionFailure(pending.reply.error.toStdString(), pending.failureKind);
    return pending.reply.result;
}

}  // namespace tessaly::extension
