#include <QDir>
#include <QStandardPaths>
#include <cstdlib>

#include "sqlite/SqliteConnection.h"

// Apart from the connection, so that the connection itself needs no Qt (the fuzz targets build
// it with the core alone).

namespace tessaly {

std::string albumDatabasePath(const std::string& optionValue) {
    if (!optionValue.empty()) return optionValue;
    if (const char* env = std::getenv("TESSALY_ALBUM_DB"); env && *env) return env;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath("albums.db").toStdString();
}

}  // namespace tessaly
