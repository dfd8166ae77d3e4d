#include "desktop/QtSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

#include "desktop/QtText.h"
#include "shared/Failure.h"

namespace tessaly {

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// The settings hold addresses of the run's built-in site: the file is for its owner's eyes only.
// A new file is made empty with that mode before anything is written to it (the settings keep the
// mode of the file they replace); a file left readable by an earlier version is narrowed.
void keepPrivate(const QString& path) {
    if (QFileInfo::exists(path)) {
        if (QFile::permissions(path) != kOwnerOnly) QFile::setPermissions(path, kOwnerOnly);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

void QtSettingsStore::saveSetting(const std::string& application, const std::string& section, const std::string& key,
                                  const std::string& value) {
    QSettings settings(QSettings::UserScope, toQString(application), toQString(application));
    keepPrivate(settings.fileName());
    settings.setValue(toQString(section) + "/" + toQString(key), toQString(value));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Failure("The settings file " + settings.fileName().toStdString() + " could not be written.");
    keepPrivate(settings.fileName());
}

std::optional<std::string> QtSettingsStore::getSetting(const std::string& application, const std::string& section,
                                                       const std::string& key) {
    QSettings settings(QSettings::UserScope, toQString(application), toQString(application));
    const QVariant v = settings.value(toQString(section) + "/" + toQString(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

}  // namespace tessaly
