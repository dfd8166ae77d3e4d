#include "desktop/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tessaly {

std::string ResourceFolder() {
    const QByteArray overridden = qgetenv("TESSALY_RESOURCES");
    if (!overridden.isEmpty()) return QDir(QString::fromLocal8Bit(overridden)).absolutePath().toStdString();
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(exeDir + "/ps.css")) return exeDir.toStdString();
    return QDir(exeDir + "/../share/tessaly").absolutePath().toStdString();
}

}  // namespace tessaly
