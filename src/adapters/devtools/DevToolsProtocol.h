#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <map>
#include <vector>

#include "browser_host/SnapshotCollection.h"

// The DevTools protocol's messages, built and read with Qt JSON. Nothing here touches a socket:
// every function takes or gives JSON, so the whole layer is tested with canned messages.

namespace tessaly::devtools {

// One command to the browser: method, parameters and, for a tab, the session that addresses it.
struct Command {
    QString method;
    QJsonObject params;
    QString sessionId;  // empty for the browser itself
};

QByteArray buildCommand(int id, const Command& command);

// A message from the browser: the reply to a command (it carries the command's id) or an event.
struct Incoming {
    enum class Kind { Reply, Event, Invalid };
    Kind kind = Kind::Invalid;
    int id = 0;
    bool failed = false;       // a reply with an "error" member
    QString errorMessage;      // the error's message (and data, when it has one)
    bool unanswered = false;   // failed without a reply: its time passed or the socket closed
    QJsonObject result;        // a reply's "result"
    QString method;            // an event's name
    QJsonObject params;        // an event's parameters
    QString sessionId;         // the session an event or reply belongs to, empty for the browser
};

Incoming parseMessage(const QByteArray& text);

// One target of the browser: a tab, a browser UI piece, a worker, a frame.
struct TargetInfo {
    QString id;
    QString type;
    QString url;
    QString title;
};

TargetInfo parseTargetInfo(const QJsonObject& info);
// The targets of a Target.getTargets reply, in the browser's order.
std::vector<TargetInfo> parseTargetList(const QJsonObject& getTargetsResult);

// True for a tab the person browses in: type "page", and not the browser's own DevTools or an
// extension's page. Browser UI pieces ("Omnibox Popup"), workers, frames and "tab" twins are not.
bool isWebPageTarget(const TargetInfo& target);

// From a /json/version answer: the browser-level socket address; throws Failure when missing.
QString browserSocketUrl(const QByteArray& versionJson);

// Parameters of Runtime.evaluate for an expression whose value comes back as JSON.
QJsonObject evaluateParams(const QString& expression);
// The value of a Runtime.evaluate reply; throws Failure with the script's exception message.
QJsonValue evaluationValue(const QJsonObject& evaluateResult);

// The element values that core's elementReadScript returns (a JSON text of
// [[src, fileSize, height, width], ...]); throws Failure when the text is not of that shape.
std::vector<ElementValues> parseElementValues(const QString& jsonText);

// Byte sizes of the image resources in a Page.getResourceTree reply (every frame), by address.
// Failed or cancelled loads, and answers that were not images (an error page for a missing
// image), are left out.
std::map<QString, qint64> imageContentSizes(const QJsonObject& resourceTreeResult);

// An image the page has loaded, as its resource tree lists it: the frame that loaded it (to ask
// for its content), its media type and its size in bytes.
struct PictureResource {
    QString frameId;
    QString mimeType;
    qint64 size = 0;
};
// The images of a Page.getResourceTree reply (every frame) by address, first frame first; the
// same rules as imageContentSizes leave out failed loads and answers that were not images.
std::map<QString, PictureResource> pictureResources(const QJsonObject& resourceTreeResult);
// The bytes of a Page.getResourceContent reply (base64 or text).
QByteArray resourceContentBytes(const QJsonObject& getResourceContentResult);

// Gives every element without a size the size the resource tree knows for its address. Returns
// how many sizes were filled in.
int fillMissingSizes(std::vector<ElementValues>& values, const std::map<QString, qint64>& sizes);

// True when some element has no size but an address a resource tree could know (not data:).
bool needsResourceSizes(const std::vector<ElementValues>& values);

// A file name for a saved page from its title: characters that files cannot carry become "_".
QString suggestedSaveName(const QString& title);

}  // namespace tessaly::devtools
