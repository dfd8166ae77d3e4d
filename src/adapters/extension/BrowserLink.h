#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

// The link between Tessaly and its browser extension: how the browser starts the program (native
// messaging), and the host manifests that let it do so. Only our own two extensions may start it.

namespace tessaly::extension {

// The extension's fixed ids.
inline constexpr const char* kChromiumExtensionOrigin = "chrome-extension://glfmddajgfockhalkhkppjgfocpbkkkj/";
inline constexpr const char* kFirefoxExtensionId = "tessaly@tessaly.org";
inline constexpr const char* kHostName = "org.tessaly.tessaly";

// How a browser started the program. The Chromium family passes the calling extension's origin
// (chrome-extension://ID/, on some systems followed by --parent-window=N); Firefox passes the
// path of the host manifest and the extension's id.
struct NativeLaunch {
    enum class Family { Chromium, Firefox };
    Family family = Family::Chromium;
    QString caller;  // the origin or the extension id
    // True when the caller is one of our extensions.
    bool allowed = false;
};
std::optional<NativeLaunch> detectNativeLaunch(const std::vector<std::string>& args);

// The host manifest of a browser family for the program at `programPath`.
QByteArray hostManifest(NativeLaunch::Family family, const QString& programPath);

// One place a browser reads per-user host manifests from.
struct ManifestFolder {
    QString browser;        // "Chromium", "Google Chrome", ..., "Firefox"
    QString browserFolder;  // the browser's own per-user folder; its presence means it is installed
    QString folder;         // where the manifest goes
    NativeLaunch::Family family = NativeLaunch::Family::Chromium;
};
// The per-user folders of every browser Tessaly knows, for the home folder `home` and the
// configuration folder `configHome` (XDG_CONFIG_HOME, normally home/.config).
std::vector<ManifestFolder> userManifestFolders(const QString& home, const QString& configHome);

// Writes the manifests for `programPath` into `folders` (only where the browser's folder exists,
// unless `everywhere`), or removes them. Returns one line per file written or removed, or skipped
// with why; throws Failure when a file cannot be written.
QStringList installHostManifests(const std::vector<ManifestFolder>& folders, const QString& programPath, bool everywhere);
QStringList uninstallHostManifests(const std::vector<ManifestFolder>& folders);

// Leaves the browser's process group while staying its child: the browser ends the program it
// started when the extension's port closes or the browser quits, but the person's Tessaly window
// must stay open. The calling process forks; the parent waits for the child and exits with its
// status (so the browser still sees the program end when the window closes); the child returns
// in a session of its own. Call before any thread is started.
void detachFromBrowser();

// True when the browser that started the program (its parent) is an ESR build of Firefox.
bool parentIsFirefoxEsr();

}  // namespace tessaly::extension
