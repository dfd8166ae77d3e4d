#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A read-only view of a hierarchical registry of named values (keys under root keys, each holding
// typed values), as the About window reads it to find the system information program. On Linux
// the desktop registry (adapters/desktop/DesktopRegistry) answers from a small file and from the
// programs found on PATH; tests use MemoryRegistry.

namespace tessaly {

// Root keys.
constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002;
// Access rights asked for when a key is opened: the six key rights plus read-control.
constexpr std::uint32_t KEY_ALL_ACCESS_NO_DELETE = 0x2003F;
// Value types.
constexpr std::uint32_t REG_SZ = 1;     // text; normally stored with a terminating NUL
constexpr std::uint32_t REG_DWORD = 4;  // 32-bit number, least significant byte first

// A value as read: its type and its data bytes as stored (the data size is bytes.size()).
struct RegistryData {
    std::uint32_t type = 0;
    std::vector<unsigned char> bytes;
};

// An open key. Destroying the object closes the key.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // Reads the named value into a buffer of bufferSize bytes. Returns nothing when the value does
    // not exist or its data does not fit the buffer. Never throws.
    virtual std::optional<RegistryData> queryValue(const std::string& name, std::size_t bufferSize) = 0;
};

// Where the system information program is registered. On Linux the desktop registry answers the
// first value with a system information program found on PATH (or the one its file names); see
// adapters/desktop/DesktopRegistry.h.
constexpr const char* kSysInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr const char* kSysInfoValue = "PATH";
constexpr const char* kSysInfoLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr const char* kSysInfoLocationValue = "MSINFO";
// The program file inside the folder the second value names (joined with the platform's separator).
constexpr const char* kSysInfoProgramFile = "/MSINFO32.EXE";

class Registry {
public:
    virtual ~Registry() = default;
    // Opens the key path (parts separated by "\") under a root key, asking for the given access
    // rights. Returns nullptr when the key does not exist or the access is refused. Never throws.
    virtual std::unique_ptr<RegistryKey> openKey(std::uint32_t root, const std::string& keyPath,
                                                 std::uint32_t access) = 0;
};

}  // namespace tessaly
