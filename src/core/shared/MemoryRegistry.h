#pragma once

#include <map>
#include <string>
#include <utility>

#include "shared/Registry.h"

namespace tessaly {

// An in-memory registry for tests: keys and values that the test sets directly. Names match
// exactly. It counts opened and closed keys and records the access rights asked for.
class MemoryRegistry : public Registry {
public:
    // (root, key path) -> value name -> value
    std::map<std::pair<std::uint32_t, std::string>, std::map<std::string, RegistryData>> keys;
    // When set, every open is refused, as for a person without the rights asked for.
    bool refuseAccess = false;
    int opened = 0;
    int closed = 0;
    std::uint32_t lastAccess = 0;

    // Sets a text value, stored with a terminating NUL unless `terminated` is false.
    void setString(std::uint32_t root, const std::string& keyPath, const std::string& name, const std::string& text,
                   bool terminated = true);
    void setDword(std::uint32_t root, const std::string& keyPath, const std::string& name, std::uint32_t number);
    void setRaw(std::uint32_t root, const std::string& keyPath, const std::string& name, RegistryData data);

    std::unique_ptr<RegistryKey> openKey(std::uint32_t root, const std::string& keyPath,
                                         std::uint32_t access) override;
};

}  // namespace tessaly
