#include "desktop/QtSettingsStore.h"

#include <QSettings>

#include "shared/Failure.h"

namespace tessaly {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void QtSettingsStore::saveSetting(const std::string& application, const std::string& section, const std::string& key,
                                  const std::string& value) {
    QSettings settings(QSettings::UserScope, q(application), q(application));
    settings.setValue(q(section) + "/" + q(key), q(value));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Failure("The settings file " + settings.fileName().toStdString() + " could not be written.");
}

std::optional<std::string> QtSettingsStore::getSetting(const std::string& application, const std::string& section,
                                                       const std::string& key) {
    QSettings settings(QSettings::UserScope, q(application), q(application));
    const QVariant v = settings.value(q(section) + "/" + q(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

}  // namespace tessaly
