#pragma once

#include <QByteArray>
#include <QString>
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

}  // namespace tessaly
