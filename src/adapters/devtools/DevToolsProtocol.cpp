/*
 * Turns DevTools protocol JSON into the program's structs and back, with no shared state. Commands
 * are serialized with numeric ids; incoming text is sorted into replies (an id) or events (a
 * method); Target, Runtime.evaluate and Page.getResourceTree answers are read into plain values.
 * Image sizes found in a resource tree are matched by address to the element values from the page
 * script, filling sizes the page could not report.
 */
#include "devtools/DevToolsProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "shared/Failure.h"

namespace tessaly::devtools {

QByteArray buildCommand(int id, const Command& command) {
    QJsonObject message{{"id", id}, {"method", command.method}};
    // Empty params and sessionId are left out instead of sent empty; id 3 with Browser.getVersion
    // gives {"id":3,"method":"Browser.getVersion"}.
    if (!command.params.isEmpty()) message.insert("params", command.params);
    if (!command.sessionId.isEmpty()) message.insert("sessionId", command.sessionId);
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

Incoming parseMessage(const QByteArray& text) {
    Incoming in;
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // Text that is not a JSON object, or an object with neither id nor method, stays Invalid,
    // which the transport's onMessage ignores.
    if (!doc.isObject()) return in;
    const QJsonObject o = doc.object();
    in.sessionId = o.value("sessionId").toString();
    // An id makes the message a reply even when a method is present too.
    if (o.contains("id")) {
        in.kind = Incoming::Kind::Reply;
        in.id = o.value("id").toInt();
        if (o.contains("error")) {
            in.failed = true;
            const QJsonObject error = o.value("error").toObject();
            in.errorMessage = error.value("message").toString();
            const QString data = error.value("data").toString();
            // Example: message "Invalid parameters" with data "bad value" gives "Invalid
            // parameters (bad value)"; an error with neither gives "unknown error".
            if (!data.isEmpty()) in.errorMessage += " (" + data + ")";
            if (in.errorMessage.isEmpty()) in.errorMessage = "unknown error";
        } else {
            in.result = o.value("result").toObject();
        }
    } else if (o.contains("method")) {
        in.kind = Incoming::Kind::Event;
        in.method = o.value("method").toString();
        in.params = o.value("params").toObject();
    }
    return in;
}

// Missing members become empty strings, so a malformed entry gives an empty id, which onEvent
// skips.
TargetInfo parseTargetInfo(const QJsonObject& info) {
    return {info.value("targetId").toString(), info.value("type").toString(), info.value("url").toString(),
            info.value("title").toString()};
}

std::vector<TargetInfo> parseTargetList(const QJsonObject& getTargetsResult) {
    std::vector<TargetInfo> out;
    for (const QJsonValue& v : getTargetsResult.value("targetInfos").toArray()) out.push_back(parseTargetInfo(v.toObject()));
    return out;
}

bool isWebPageTarget(const TargetInfo& target) {
    if (target.type != "page") return false;
    static const char* const notTabs[] = {"devtools://", "chrome-extension://", "chrome-untrusted://"};
    for (const char* prefix : notTabs)
        if (target.url.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return false;
    return true;
}

QString browserSocketUrl(const QByteArray& versionJson) {
    const QString url = QJsonDocument::fromJson(versionJson).object().value("webSocketDebuggerUrl").toString();
    if (url.isEmpty()) throw Failure("The browser's debugging port did not name its connection address.");
    return url;
}

QJsonObject evaluateParams(const QString& expression) {
    // returnByValue asks for the value itself as JSON instead of a remote object handle;
    // awaitPromise makes a promise's settled value the result.
    return {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}};
}

QJsonValue evaluationValue(const QJsonObject& evaluateResult) {
    if (evaluateResult.contains("exceptionDetails")) {
        const QJsonObject details = evaluateResult.value("exceptionDetails").toObject();
        QString message = details.value("exception").toObject().value("description").toString();
        // The thrown exception's description is preferred; the details' text is the fallback when
        // it has none.
        if (message.isEmpty()) message = details.value("text").toString();
        throw Failure("The page's script failed: " + message.toStdString());
    }
    // A script that yields undefined gives an undefined QJsonValue rather than a throw.
    return evaluateResult.value("result").toObject().value("value");
}

std::vector<ElementValues> parseElementValues(const QString& jsonText) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(jsonText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw Failure("The page's elements could not be read: the page gave no list of elements.");
    std::vector<ElementValues> out;
    const QJsonArray rows = doc.array();
    out.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        const QJsonArray a = row.toArray();
        // Every row must have exactly four members; any other length throws for the whole list.
        if (a.size() != 4) throw Failure("The page's elements could not be read: an element entry is malformed.");
        ElementValues v;
        // src and fileSize must be JSON strings (a number there reads as empty); height and width
        // are truncated toward zero, so 12.7 becomes 12.
        v.src = a.at(0).toString().toStdString();
        v.fileSize = a.at(1).toString().toStdString();
        v.height = static_cast<std::int32_t>(a.at(2).toDouble());
        v.width = static_cast<std::int32_t>(a.at(3).toDouble());
        out.push_back(std::move(v));
    }
    return out;
}

namespace {

void collectImageSizes(const QJsonObject& frameTree, std::map<QString, qint64>& sizes) {
    for (const QJsonValue& r : frameTree.value("resources").toArray()) {
        const QJsonObject res = r.toObject();
        // Skipped: failed or cancelled loads, non-Image types, and mime types not starting image/,
        // such as an HTML error page served for an image address.
        if (res.value("failed").toBool() || res.value("canceled").toBool()) continue;
        if (res.value("type").toString() != "Image") continue;
        if (!res.value("mimeType").toString().startsWith("image/")) continue;
        const qint64 size = static_cast<qint64>(res.value("contentSize").toDouble());
        // Only positive sizes are kept, so fillMissingSizes never writes 0; an address in several
        // frames keeps the size written last, child frames coming after their parent.
        if (size > 0) sizes[res.value("url").toString()] = size;
    }
    for (const QJsonValue& child : frameTree.value("childFrames").toArray()) collectImageSizes(child.toObject(), sizes);
}

}  // namespace

std::map<QString, qint64> imageContentSizes(const QJsonObject& resourceTreeResult) {
    std::map<QString, qint64> sizes;
    collectImageSizes(resourceTreeResult.value("frameTree").toObject(), sizes);
    return sizes;
}

namespace {

void collectPictures(const QJsonObject& frameTree, std::map<QString, PictureResource>& out) {
    const QString frameId = frameTree.value("frame").toObject().value("id").toString();
    for (const QJsonValue& r : frameTree.value("resources").toArray()) {
        const QJsonObject res = r.toObject();
        if (res.value("failed").toBool() || res.value("canceled").toBool()) continue;
        if (res.value("type").toString() != "Image") continue;
        const QString mimeType = res.value("mimeType").toString();
        if (!mimeType.startsWith("image/")) continue;
        // emplace keeps the first entry for an address, so the outer frame's id wins when frames
        // share an image; unlike imageContentSizes, zero sizes are kept.
        out.emplace(res.value("url").toString(),
                    PictureResource{frameId, mimeType, static_cast<qint64>(res.value("contentSize").toDouble())});
    }
    for (const QJsonValue& child : frameTree.value("childFrames").toArray()) collectPictures(child.toObject(), out);
}

}  // namespace

std::map<QString, PictureResource> pictureResources(const QJsonObject& resourceTreeResult) {
    std::map<QString, PictureResource> out;
    collectPictures(resourceTreeResult.value("frameTree").toObject(), out);
    return out;
}

QByteArray resourceContentBytes(const QJsonObject& result) {
    const QString content = result.value("content").toString();
    // Base64 text is ASCII, so toLatin1 keeps its characters before decoding; plain text content
    // is encoded as UTF-8.
    if (result.value("base64Encoded").toBool()) return QByteArray::fromBase64(content.toLatin1());
    return content.toUtf8();
}

int fillMissingSizes(std::vector<ElementValues>& values, const std::map<QString, qint64>& sizes) {
    int filled = 0;
    for (ElementValues& v : values) {
        // Elements that already have a size, or no address, are left alone; data: addresses simply
        // find no entry.
        if (!v.fileSize.empty() || v.src.empty()) continue;
        const auto it = sizes.find(QString::fromStdString(v.src));
        if (it == sizes.end()) continue;
        // Example: src a.png with sizes {a.png: 2048} gets fileSize "2048" and adds 1 to the
        // count.
        v.fileSize = std::to_string(it->second);
        ++filled;
    }
    return filled;
}

bool needsResourceSizes(const std::vector<ElementValues>& values) {
    for (const ElementValues& v : values)
        if (v.fileSize.empty() && !v.src.empty() && v.src.rfind("data:", 0) != 0) return true;
    return false;
}

QString suggestedSaveName(const QString& title) {
    QString name = title.trimmed();
    for (QChar& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
            c.unicode() < 0x20)
            c = '_';
    if (name.isEmpty()) name = "page";
    // The name is capped at 120 characters before the extension; an empty or all-blank title gives
    // "page.mhtml".
    return name.left(120) + ".mhtml";
}

}  // namespace tessaly::devtools
