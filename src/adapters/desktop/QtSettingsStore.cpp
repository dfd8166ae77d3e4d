#include "desktop/QtSettingsStore.h"

#include <QSettings>

#include "desktop/QtText.h"
#include "shared/Failure.h"

namespace tessaly {

void QtSettingsStore::saveSetting(const std::string& application, const std::string& section, const std::string& key,
                                  const std::string& value) {
    QSettings settings(QSettings::UserScope, toQString(application), toQString(application));
    settings.setValue(toQString(section) + "/" + toQString(key), toQString(value));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Failure("The settings file " + settings.fileName().toStdString() + " could not be written.");
}

std::optional<std::string> QtSettingsStore::getSetting(const std::string& application, const std::string& section,
                                                       const std::string& key) {
    QSettings settings(QSettings::UserScope, toQString(application), toQString(application));
    const QVariant v = settings.value(toQString(section) + "/" + toQString(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

}  // namespace tessaly
