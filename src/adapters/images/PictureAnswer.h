#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <string>

#include "browser_host/BrowserHost.h"

// The pictures a browser hands over, in the one form the browser links answer with.

namespace tessaly {

// A picture's whole bytes as the browser gave them: kept when within `maxBytes`, else too large.
inline PictureFile givenPicture(const QByteArray& bytes, std::string mediaType, qint64 maxBytes) {
    PictureFile file;
    if (bytes.size() > maxBytes) {
        file.state = PictureFile::State::TooLarge;
        return file;
    }
    file.state = PictureFile::State::Available;
    file.bytes = bytes.toStdString();
    file.mediaType = std::move(mediaType);
    return file;
}

// One answer of the in-page picture fetch: [media type, base64], "large", or anything else for a
// picture the page could not give.
inline PictureFile fetchedPicture(const QJsonValue& answer, qint64 maxBytes) {
    if (answer.isArray()) {
        const QJsonArray pair = answer.toArray();
        return givenPicture(QByteArray::fromBase64(pair.at(1).toString().toLatin1()), pair.at(0).toString().toStdString(),
                            maxBytes);
    }
    PictureFile file;
    if (answer.toString() == "large") file.state = PictureFile::State::TooLarge;
    return file;
}

}  // namespace tessaly
