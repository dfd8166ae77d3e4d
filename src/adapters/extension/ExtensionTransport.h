#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "extension/ExtensionFailure.h"
#include "extension/ExtensionProtocol.h"

// Native messaging with the browser extension over a pair of file descriptors (the program's
// standard input and output when the browser starts it): frames in and out, numbered requests,
// replies routed back to their request by number. Every wait is a BoundedWait; nothing waits
// without a bound. When the input ends (the browser quit, or the extension
// closed the port), every waiting request fails and onClosed is called once.
// Replies that no request waits for are counted, not logged one by one: one line tells how many
// came, kNoticeSummaryMs after the first of them, or when the link closes.

namespace tessaly::extension {

class ExtensionTransport : public QObject {
public:
    // Reads frames from `readFd` and writes to `writeFd`; both stay owned by the caller.
    ExtensionTransport(int readFd, int writeFd);
    ~ExtensionTransport() override;

    // Waits at most `timeoutMs` for the first message, the start request. Throws Failure when it
    // does not come, or is not a start request.
    StartRequest readStart(int timeoutMs);

    bool isOpen() const { return m_closeReason.isEmpty(); }
    // Why the link closed, for messages; empty while it is open.
    QString closeReason() const { return m_closeReason; }

    // Sends one request and waits for its reply; returns the reply's result. The wait is bounded by
    // progress: it ends when `timeoutMs` pass without the reply or a progress note from the
    // extension (a long read reports how far it got), and in any case after
    // kProgressLimitFactor times `timeoutMs`. Throws ExtensionFailure of kind Refused (the
    // extension's own message), PageRefused, TimedOut, ConnectionLost or BadMessage.
    QJsonValue call(const QString& op, const QJsonObject& params, int timeoutMs);

    static constexpr int kProgressLimitFactor = 30;

    // Sends one request without waiting for it: `reply` is called later, on this thread, with its
    // reply (`ok` false and `error` when the extension refuses), or with `ok` false and why when no
    // reply comes within the bound call() keeps or the link closes first. Never called from
    // within post(); not called at all once this transport is gone.
    void post(const QString& op, const QJsonObject& params, int timeoutMs, std::function<void(Reply)> reply);

    // Handles what has already arrived, without waiting.
    void handlePending();

    // Sends one message that needs no answer; false when the browser no longer reads.
    bool send(const QJsonObject& message);

    // Called once when the link closes.
    std::function<void()> onClosed;

    static constexpr int kNoticeSummaryMs = 30000;

private:
    struct Pending {
        bool done = false;
        int progressNotes = 0;
        Reply reply;
        ExtensionFailure::Kind failureKind = ExtensionFailure::Kind::Refused;
    };
    struct Posted {
        qint64 deadline;  // on m_clock, in ms; each progress note moves it on, up to `limit`
        qint64 limit;
        int timeoutMs;
        std::function<void(Reply)> reply;
    };
    void failPosted(int id, const QString& why);
    void sweepPosted();
    void readAvailable();
    void handleFrame(const QByteArray& payload);
    void close(const QString& reason);
    // Logs one line for the replies counted since the last such line, if any.
    void summarizeUnansweredReplies();

    int m_readFd;
    int m_writeFd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    FrameReader m_reader;
    bool m_started = false;
    std::optional<QByteArray> m_startPayload;
    int m_nextId = 0;
    std::map<int, Pending*> m_pending;
    std::map<int, Posted> m_posted;  // requests posted without waiting, by number
    QTimer m_postedTimer;            // finds posted requests past their time
    QElapsedTimer m_clock;
    QString m_closeReason;
    std::function<void()> m_wake;
    struct Unanswered {
        long long count = 0;
        int lowest = 0;
        int highest = 0;
    } m_unanswered;
    QTimer m_noticeTimer;
};

}  // namespace tessaly::extension
