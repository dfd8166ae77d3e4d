#include "desktop/ResourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "logging/Logging.h"

#ifndef TESSALY_INSTALLED_RESOURCE_DIR
#error "TESSALY_INSTALLED_RESOURCE_DIR names the installed resource folder (set by CMake from the install prefix)"
#endif

namespace tessaly {

namespace {

// A build tree copies the resources beside the executable; an installation never does.
bool resourcesBesideExecutable() { return QFileInfo::exists(QCoreApplication::applicationDirPath() + "/ps.css"); }

}  // namespace

std::string resourceFolder() {
    QString folder;
    const QByteArray overridden = qgetenv("TESSALY_RESOURCES");
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!overridden.isEmpty()) {
        folder = QDir(QString::fromLocal8Bit(overridden)).absolutePath();
    } else if (resourcesBesideExecutable()) {
        folder = exeDir;  // a build tree: the resources are copied beside the program
    } else {
        folder = QStringLiteral(TESSALY_INSTALLED_RESOURCE_DIR);
    }
    qCDebug(lcApp) << "resource folder:" << folder;
    return folder.toStdString();
}

bool runsInstalled() { return !resourcesBesideExecutable(); }

}  // namespace tessaly
