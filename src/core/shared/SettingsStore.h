#pragma once

#include <optional>
#include <string>

namespace tessaly {

// The per-user application settings store, addressed by application, section and key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Throws Failure when the store cannot be written.
    virtual void saveSetting(const std::string& application, const std::string& section, const std::string& key,
                             const std::string& value) = 0;
    // Nothing when the entry is missing or the store cannot be read.
    virtual std::optional<std::string> getSetting(const std::string& application, const std::string& section,
                                                  const std::string& key) = 0;
};

}  // namespace tessaly
