/*
 * Serves keys from the test's map. openKey records the access asked for and refuses when
 * refuseAccess is set or the (root, path) pair is absent. Otherwise it counts the open and hands
 * out a key holding a copy of that key's values, so values set later are not seen by it. Each key
 * adds to the closed count when destroyed, so a test can compare opened with closed.
 */
#include "shared/MemoryRegistry.h"

namespace tessaly {
namespace {

class MemoryRegistryKey : public RegistryKey {
public:
    MemoryRegistryKey(std::map<std::string, RegistryData> values, int& closed)
        : m_values(std::move(values)), m_closed(closed) {}
    ~MemoryRegistryKey() override { ++m_closed; }

    // A value whose stored bytes exceed the buffer counts as absent.
    std::optional<RegistryData> queryValue(const std::string& name, std::size_t bufferSize) override {
        auto it = m_values.find(name);
        if (it == m_values.end() || it->second.bytes.size() > bufferSize) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, RegistryData> m_values;
    // Refers to the registry's counter, so the registry must outlive every key it hands out.
    int& m_closed;
};

}  // namespace

void MemoryRegistry::setString(std::uint32_t root, const std::string& keyPath, const std::string& name,
                               const std::string& text, bool terminated) {
    RegistryData data{REG_SZ, {text.begin(), text.end()}};
    if (terminated) data.bytes.push_back(0);
    setRaw(root, keyPath, name, std::move(data));
}

void MemoryRegistry::setDword(std::uint32_t root, const std::string& keyPath, const std::string& name,
                              std::uint32_t number) {
    RegistryData data{REG_DWORD, {}};
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) data.bytes.push_back(static_cast<unsigned char>((number >> (8 * i)) & 0xFF));
    setRaw(root, keyPath, name, std::move(data));
}

void MemoryRegistry::setRaw(std::uint32_t root, const std::string& keyPath, const std::string& name,
                            RegistryData data) {
    keys[{root, keyPath}][name] = std::move(data);
}

std::unique_ptr<RegistryKey> MemoryRegistry::openKey(std::uint32_t root, const std::string& keyPath,
                                                     std::uint32_t access) {
    // Recorded before any refusal, so a refused open still shows the rights asked for.
    lastAccess = access;
    auto it = keys.find({root, keyPath});
    if (refuseAccess || it == keys.end()) return nullptr;
    ++opened;
    return std::make_unique<MemoryRegistryKey>(it->second, closed);
}

}  // namespace tessaly
