#pragma once

#include <QString>
#include <QStringList>

#include "shared/Registry.h"

namespace tessaly {

// The registry on a Linux desktop, where there is no system registry. Only HKEY_LOCAL_MACHINE
// has keys, and their values are texts (type 1, stored with a terminating NUL). They come from:
//
// 1. a small INI-style file, one section per key path and one "name=text" line per value, for
//    instance
//        [SOFTWARE\Microsoft\Shared Tools\MSINFO]
//        PATH=/usr/bin/hardinfo
//    Key paths and value names match without regard to letter case, as the Windows registry
//    matches them; lines starting with ";" or "#" are comments. Its place is
//    ~/.config/Quillet/registry.ini, or the file the environment variable TESSALY_REGISTRY_FILE
//    names;
// 2. where the file does not name it, the value "PATH" of "SOFTWARE\Microsoft\Shared Tools\MSINFO"
//    (the system information program) is the first of kSystemInfoPrograms found on PATH.
//
// The key "SOFTWARE\Microsoft\Shared Tools Location" exists only when the file names it. Every
// access right asked for is granted: nothing ever writes through this registry.
class DesktopRegistry : public Registry {
public:
    // System information programs looked for on PATH, in this order.
    static const QStringList kSystemInfoPrograms;
    static constexpr const char* kFileEnv = "TESSALY_REGISTRY_FILE";

    // `file`: the INI-style file (need not exist). `searchPaths`: the folders searched for the
    // system information programs; empty means the folders of PATH.
    explicit DesktopRegistry(QString file = defaultFile(), QStringList searchPaths = {});

    static QString defaultFile();

    std::unique_ptr<RegistryKey> openKey(std::uint32_t root, const std::string& keyPath,
                                         std::uint32_t access) override;

private:
    QString m_file;
    QStringList m_searchPaths;
};

}  // namespace tessaly
