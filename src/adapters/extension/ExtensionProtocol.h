#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

#include "browser_host/SnapshotCollection.h"
#include "startup/PageStart.h"

// The messages between Tessaly and its browser extension, as native messaging carries them: each
// message is a JSON object, sent as a 32-bit length in the machine's byte order followed by that
// many bytes of UTF-8. Nothing here touches a file descriptor, so the whole layer is tested with
// canned frames.
//
//   extension -> Tessaly, first:  {"type":"start","url":"ADDRESS","action":"window"|"gallery",
//                                  "tabId":N,"browser":"Firefox","version":"128.0"}
//   Tessaly -> extension, when a running Tessaly took the start over and this one ends:
//                                 {"type":"handled","by":"running"}
//   extension -> Tessaly, while a long request works: {"id":N,"progress":DONE,"total":ALL}
//   Tessaly -> extension:         {"id":N,"op":"windows"|"tab"|"read"|"newWindow"|"navigate"|"savePage"|"pictures",...}
//   extension -> Tessaly:         {"id":N,"ok":true,"result":...} or
//                                 {"id":N,"ok":false,"error":"...","refused":true|false}
//   "pictures" ({"tabId":N,"urls":[...],"maxBytes":N}) answers for each address [media type, base64],
//   "large" (over maxBytes), "later" (no room left in this reply: ask again) or null.

namespace tessaly::extension {

// The largest message Tessaly accepts (browsers send at most 64 MiB to a native program).
constexpr quint32 kMaxIncomingMessage = 64u * 1024 * 1024;
// The largest message a browser accepts from a native program.
constexpr quint32 kMaxOutgoingMessage = 1024u * 1024;

// One message as a frame: length and UTF-8 JSON.
QByteArray encodeFrame(const QJsonObject& message);

// Cuts frames from the bytes as they arrive. A length over kMaxIncomingMessage is an error the
// stream cannot recover from (the next length is unknown).
class FrameReader {
public:
    void feed(const QByteArray& bytes) { m_buffer += bytes; }
    // The next whole frame's payload, or nothing while it is incomplete. Throws Failure for a
    // length over the limit.
    std::optional<QByteArray> next();
    // Bytes of a frame begun but not finished (a stream that ends here was cut short).
    bool hasPartialFrame() const { return !m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
};

// The first message: what the extension asks Tessaly to do.
struct StartRequest {
    PageStart page;   // the tab's address, its id and what to do ("gallery": build its gallery at once)
    QString browser;  // "Chromium", "Firefox", ...
    QString version;
};
// Throws Failure when the payload is not a start message.
StartRequest parseStartRequest(const QByteArray& payload);

QJsonObject buildRequest(int id, const QString& op, QJsonObject params = {});

struct Reply {
    int id = 0;
    // A progress note of a request still at work (no result yet): how much of `total` is done.
    bool progress = false;
    qint64 done = 0;
    qint64 total = 0;
    bool ok = false;
    QJsonValue result;
    QString error;
    bool refused = false;  // the browser keeps the extension out of the page
};
// Throws Failure when the payload is not JSON or not a reply (no numeric id).
Reply parseReply(const QByteArray& payload);

// One tab of the browser.
struct TabInfo {
    qint64 id = -1;
    qint64 windowId = -1;
    QString url;
    QString title;
};
TabInfo parseTab(const QJsonValue& value);
std::vector<TabInfo> parseTabList(const QJsonValue& value);

// A tab showing a page a person browses: not an extension's page or the browser's developer tools.
bool isWebPageTab(const TabInfo& tab);

// The values of a "read" reply: [[src, fileSize, height, width], ...]. Throws Failure when the
// value is not of that shape.
std::vector<ElementValues> parseElementList(const QJsonValue& value);

// "Firefox ESR 128.5.0", "Chromium 156.0.7000.0": the browser as the status line names it.
QString browserLabel(const StartRequest& start, bool esr);

// The message that tells the extension its start was taken over by a running Tessaly: the port
// then closes without an error to show.
QJsonObject handledMessage();

}  // namespace tessaly::extension
