#pragma once

#include <QByteArray>
#include <QString>
#include <QTextDocument>
#include <string>

// Text between the program's core (std::string, UTF-8) and Qt, for the adapters and the windows.

namespace tessaly {

inline QString toQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The bytes as they are (a header, a body), without any conversion.
inline QByteArray toQByteArray(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A tooltip that shows `text` as it is. Qt takes a tooltip that looks like markup for rich text,
// so a page title such as "<font size=7>FAKE</font>" would restyle it: the text goes in escaped,
// its line breaks kept.
inline QString plainToolTip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace tessaly
