/*
 * Converts between native-messaging bytes and Tessaly's values without doing any I/O. encodeFrame
 * puts a length in front of compact JSON, and FrameReader collects the bytes it is fed and cuts
 * whole payloads from them. The parse functions check each payload's shape before filling
 * StartRequest, Reply, TabInfo or ElementValues, and they throw Failure on anything they cannot
 * read. The start message is parsed first, then replies, and tab lists and element lists are read
 * from a reply's result.
 */
#include "extension/ExtensionProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <cstring>

#include "shared/Failure.h"

namespace tessaly::extension {

QByteArray encodeFrame(const QJsonObject& message) {
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // The length counts only the JSON bytes, not the prefix, so a 10-byte object becomes a 14-byte
    // frame.
    const quint32 length = static_cast<quint32>(json.size());
    QByteArray frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);  // the machine's own byte order
    return frame + json;
}

// The buffer stays untouched until a whole frame is there, so bytes fed in any split give the same
// frames; a length of 0 gives an empty payload.
std::optional<QByteArray> FrameReader::next() {
    quint32 length = 0;
    if (m_buffer.size() < static_cast<qsizetype>(sizeof length)) return std::nullopt;
    std::memcpy(&length, m_buffer.constData(), sizeof length);
    // Checked before waiting for the payload, so an oversized length fails at once instead of
    // buffering toward it; the bytes stay in the buffer, so every later call throws again.
    if (length > kMaxIncomingMessage)
        throw Failure("The browser sent a message of " + std::to_string(length) + " bytes; Tessaly reads at most " +
                      std::to_string(kMaxIncomingMessage) + ".");
    if (m_buffer.size() < static_cast<qsizetype>(sizeof length + length)) return std::nullopt;
    QByteArray payload = m_buffer.mid(sizeof length, length);
    // Dropping the consumed prefix and payload leaves the next frame's length at the buffer's
    // start.
    m_buffer.remove(0, sizeof length + length);
    return payload;
}

namespace {

QJsonObject parseObject(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError)
        throw Failure("The browser extension sent a message that is not JSON (" + error.errorString().toStdString() +
                      " at " + std::to_string(error.offset) + ").");
    if (!doc.isObject()) throw Failure("The browser extension sent a message that is not a JSON object.");
    return doc.object();
}

// A missing or non-numeric id becomes -1, and a fractional number is cut toward zero.
qint64 idOf(const QJsonValue& v) { return v.isDouble() ? static_cast<qint64>(v.toDouble()) : -1; }

}  // namespace

StartRequest parseStartRequest(const QByteArray& payload) {
    const QJsonObject o = parseObject(payload);
    if (o.value("type").toString() != "start" || !o.value("url").isString())
        throw Failure("The browser extension did not say which page to open Tessaly for.");
    StartRequest s;
    const qint64 tabId = idOf(o.value("tabId"));
    // A tab id that is missing or negative leaves the page without a tab; any action but
    // "gallery", a missing one included, opens a window.
    s.page = pageStartFor(o.value("url").toString().toStdString(), tabId >= 0 ? std::optional<std::int64_t>(tabId) : std::nullopt,
                          o.value("action").toString() == "gallery" ? PageStart::Action::Gallery : PageStart::Action::Window);
    s.browser = o.value("browser").toString();
    s.version = o.value("version").toString();
    return s;
}

QJsonObject buildRequest(int id, const QString& op, QJsonObject params) {
    params.insert("id", id);
    params.insert("op", op);
    return params;
}

Reply parseReply(const QByteArray& payload) {
    const QJsonObject o = parseObject(payload);
    if (!o.value("id").isDouble()) throw Failure("The browser extension sent a message without a request number.");
    Reply r;
    r.id = o.value("id").toInt();
    // A message holding both "progress" and "ok" is read as a final reply, not as a progress note.
    if (o.contains("progress") && !o.contains("ok")) {
        r.progress = true;
        r.done = static_cast<qint64>(o.value("progress").toDouble());
        r.total = static_cast<qint64>(o.value("total").toDouble());
        return r;
    }
    r.ok = o.value("ok").toBool();
    r.result = o.value("result");
    r.error = o.value("error").toString();
    r.refused = o.value("refused").toBool();
    // This keeps every failed reply carrying words for its message, even when the extension sent
    // no error text.
    if (!r.ok && r.error.isEmpty()) r.error = "the browser extension gave no reason";
    return r;
}

TabInfo parseTab(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    if (!o.value("id").isDouble()) throw Failure("The browser extension described a tab without its number.");
    TabInfo t;
    t.id = idOf(o.value("id"));
    t.windowId = idOf(o.value("windowId"));
    t.url = o.value("url").toString();
    t.title = o.value("title").toString();
    return t;
}

std::vector<TabInfo> parseTabList(const QJsonValue& value) {
    if (!value.isArray()) throw Failure("The browser extension did not list its tabs.");
    std::vector<TabInfo> out;
    for (const QJsonValue& v : value.toArray()) out.push_back(parseTab(v));
    return out;
}

bool isWebPageTab(const TabInfo& tab) {
    // The prefixes are compared case-sensitively, and a tab with an empty address counts as a web
    // page.
    for (const char* scheme : {"chrome-extension:", "moz-extension:", "devtools:"})
        if (tab.url.startsWith(QLatin1String(scheme))) return false;
    return true;
}

std::vector<ElementValues> parseElementList(const QJsonValue& value) {
    if (!value.isArray()) throw Failure("The browser extension sent the page's elements in a form Tessaly cannot read.");
    std::vector<ElementValues> out;
    for (const QJsonValue& v : value.toArray()) {
        const QJsonArray a = v.toArray();
        // Every entry must be exactly [string, string, number, number]; one malformed entry fails
        // the whole list rather than being skipped.
        if (a.size() != 4 || !a[0].isString() || !a[1].isString() || !a[2].isDouble() || !a[3].isDouble())
            throw Failure("The browser extension sent the page's elements in a form Tessaly cannot read.");
        out.push_back({a[0].toString().toStdString(), a[1].toString().toStdString(), a[2].toInt(), a[3].toInt()});
    }
    return out;
}

QString browserLabel(const StartRequest& start, bool esr) {
    QString name = start.browser.isEmpty() ? QStringLiteral("your browser") : start.browser;
    // " ESR" is added only when the name is exactly "Firefox": "Firefox", true, "128.5.0" gives
    // "Firefox ESR 128.5.0", while an empty name and version give "your browser".
    if (esr && name == "Firefox") name += " ESR";
    return start.version.isEmpty() ? name : name + " " + start.version;
}

QJsonObject handledMessage() { return QJsonObject{{"type", "handled"}, {"by", "running"}}; }

}  // namespace tessaly::extension
