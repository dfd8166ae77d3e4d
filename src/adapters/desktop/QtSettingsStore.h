#pragma once

#include "shared/SettingsStore.h"

namespace tessaly {

// Per-user settings through QSettings in user scope: the application names the settings file,
// the section is a group, the key a key inside it.
class QtSettingsStore : public SettingsStore {
public:
    void saveSetting(const std::string& application, const std::string& section, const std::string& key,
                     const std::string& value) override;
    std::optional<std::string> getSetting(const std::string& application, const std::string& section,
                                          const std::string& key) override;
};

}  // namespace tessaly
