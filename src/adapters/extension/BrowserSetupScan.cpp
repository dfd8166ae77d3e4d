#include "extension/BrowserSetupScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "extension/BrowserLink.h"
#include "shared/Failure.h"

namespace tessaly::extension {
namespace {

constexpr const char* kChromiumExtensionId = "glfmddajgfockhalkhkppjgfocpbkkkj";
constexpr const char* kFirefoxApplicationId = "{ec8030f7-c20a-464f-9b0e-13a3a9e97384}";

// One browser Tessaly knows: where its program is, where its host manifests are read from and
// which of the person's folders is its own.
struct KnownBrowser {
    const char* key;
    const char* name;
    bool firefox;
    std::vector<const char*> programs;         // any of them there: the browser is installed
    std::vector<const char*> systemManifests;  // folders read for every user
    const char* userBrowser;                   // the name in userManifestFolders
    const char* extensionsPage;
};

const std::vector<KnownBrowser>& knownBrowsers() {
    // Brave and Vivaldi are left to the person's own folder: which system folder they read is not
    // fixed across their builds.
    static const std::vector<KnownBrowser> browsers = {
        {"chromium", "Chromium", false, {"/usr/bin/chromium", "/usr/lib/chromium/chromium", "/usr/bin/chromium-browser"},
         {"/etc/chromium/native-messaging-hosts"}, "Chromium", "chrome://extensions"},
        {"chrome", "Google Chrome", false,
         {"/opt/google/chrome/chrome", "/usr/bin/google-chrome-stable", "/usr/bin/google-chrome"},
         {"/etc/opt/chrome/native-messaging-hosts"}, "Google Chrome", "chrome://extensions"},
        {"brave", "Brave", false, {"/opt/brave.com/brave/brave", "/usr/bin/brave-browser"}, {}, "Brave",
         "brave://extensions"},
        {"edge", "Microsoft Edge", false,
         {"/opt/microsoft/msedge/msedge", "/usr/bin/microsoft-edge-stable", "/usr/bin/microsoft-edge"},
         {"/etc/opt/edge/native-messaging-hosts"}, "Microsoft Edge", "edge://extensions"},
        {"vivaldi", "Vivaldi", false, {"/opt/vivaldi/vivaldi", "/usr/bin/vivaldi-stable", "/usr/bin/vivaldi"}, {},
         "Vivaldi", "vivaldi://extensions"},
        {"firefox-esr", "Firefox ESR", true, {"/usr/lib/firefox-esr/firefox-esr", "/usr/bin/firefox-esr"},
         {"/usr/lib/mozilla/native-messaging-hosts", "/usr/lib64/mozilla/native-messaging-hosts"}, "Firefox",
         "about:addons"},
        // Mozilla's own builds (its Debian package, or the archive unpacked in /opt); on Debian the
        // name /usr/bin/firefox may be Firefox ESR's, so it does not count.
        {"firefox", "Firefox", true, {"/usr/lib/firefox/firefox", "/opt/firefox/firefox"},
         {"/usr/lib/mozilla/native-messaging-hosts", "/usr/lib64/mozilla/native-messaging-hosts"}, "Firefox",
         "about:addons"},
    };
    return browsers;
}

// A manifest counts when it names a program that is there to start.
bool manifestWorks(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(64 * 1024));
    const QString program = doc.object().value("path").toString();
    return !program.isEmpty() && QFileInfo(program).isExecutable() && QFileInfo(program).isFile();
}

bool fileMentions(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(32 * 1024 * 1024).contains(text);
}

// The Chromium family keeps each profile in a folder of its own (Default, Profile 1, ...): an
// installed extension has its folder there, one loaded unpacked is named in the preferences.
bool inChromiumProfile(const QString& browserFolder) {
    const QDir dir(browserFolder);
    for (const QString& profile : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString p = browserFolder + "/" + profile;
        if (QFileInfo(p + "/Extensions/" + kChromiumExtensionId).isDir()) return true;
        for (const char* prefs : {"/Preferences", "/Secure Preferences"})
            if (QFileInfo(p + prefs).isFile() && fileMentions(p + prefs, kChromiumExtensionId)) return true;
    }
    return false;
}

// Firefox profiles are the folders of ~/.mozilla/firefox; the add-ons it knows are in extensions.json.
bool inFirefoxProfile(const QString& home) {
    const QString root = home + "/.mozilla/firefox";
    for (const QString& profile : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString p = root + "/" + profile;
        if (QFileInfo::exists(p + "/extensions/" + kFirefoxExtensionId + ".xpi") ||
            QFileInfo::exists(p + "/extensions/" + kFirefoxExtensionId))
            return true;
        if (QFileInfo(p + "/extensions.json").isFile() &&
            fileMentions(p + "/extensions.json", QByteArray("\"") + kFirefoxExtensionId + "\""))
            return true;
    }
    return false;
}

const ManifestFolder* userFolder(const std::vector<ManifestFolder>& folders, const char* browser) {
    for (const ManifestFolder& f : folders)
        if (f.browser == browser) return &f;
    return nullptr;
}

}  // namespace

SetupPlaces currentSetupPlaces(const QString& resourceFolder) {
    SetupPlaces places;
    places.home = QDir::homePath();
    places.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (places.configHome.isEmpty()) places.configHome = places.home + "/.config";
    const QString builds = resourceFolder + "/extension";
    if (QFileInfo(builds + "/chromium/manifest.json").isFile()) places.extensionFolder = builds;
    return places;
}

site::BrowserSetupFacts scanBrowsers(const SetupPlaces& places) {
    site::BrowserSetupFacts facts;
    facts.extensionFolder = places.extensionFolder.toStdString();
    const auto folders = userManifestFolders(places.home, places.configHome);
    const QString& sys = places.systemRoot;
    const bool chromiumSystemExtension =
        QFileInfo(sys + "/usr/share/chromium/extensions/tessaly/manifest.json").isFile();
    const QString mozillaSystem = sys + "/usr/share/mozilla/extensions/" + kFirefoxApplicationId + "/" + kFirefoxExtensionId;
    const QString mozillaLib = sys + "/usr/lib/mozilla/extensions/" + kFirefoxApplicationId + "/" + kFirefoxExtensionId;
    const bool firefoxSystemExtension = QFileInfo::exists(mozillaSystem) || QFileInfo::exists(mozillaSystem + ".xpi") ||
                                        QFileInfo::exists(mozillaLib) || QFileInfo::exists(mozillaLib + ".xpi");

    for (const KnownBrowser& b : knownBrowsers()) {
        bool installed = false;
        for (const char* program : b.programs) installed = installed || QFileInfo(sys + program).isExecutable();
        if (!installed) continue;
        site::BrowserSetupRow row;
        row.key = b.key;
        row.name = b.name;
        row.firefox = b.firefox;
        row.extensionsPage = b.extensionsPage;
        const ManifestFolder* own = userFolder(folders, b.userBrowser);
        const QString ownManifest = own ? own->folder + "/" + kHostName + ".json" : QString();
        QStringList candidates;
        if (!ownManifest.isEmpty()) candidates << ownManifest;
        for (const char* folder : b.systemManifests) candidates << sys + folder + "/" + kHostName + ".json";
        for (const QString& c : candidates) {
            if (manifestWorks(c)) {
                row.hostManifest = true;
                row.manifestPath = c.toStdString();
                break;
            }
        }
        if (!row.hostManifest) row.manifestPath = ownManifest.toStdString();

        // Only Debian's chromium loads the package's folder, and only Firefox ESR (Debian's build)
        // enables unsigned add-ons of the system folder; Mozilla's Firefox needs a signed one.
        if (row.key == "chromium" && chromiumSystemExtension)
            row.extension = site::ExtensionPlace::SystemWide;
        else if (row.key == "firefox-esr" && firefoxSystemExtension)
            row.extension = site::ExtensionPlace::SystemWide;
        else if (b.firefox ? inFirefoxProfile(places.home) : (own && inChromiumProfile(own->browserFolder)))
            row.extension = site::ExtensionPlace::Profile;
        facts.rows.push_back(std::move(row));
    }
    return facts;
}

std::string linkBrowserForUser(const SetupPlaces& places, const std::string& key, const QString& programPath) {
    const KnownBrowser* browser = nullptr;
    for (const KnownBrowser& b : knownBrowsers())
        if (key == b.key) browser = &b;
    if (!browser) return "Tessaly does not know that browser.";
    const auto folders = userManifestFolders(places.home, places.configHome);
    const ManifestFolder* own = userFolder(folders, browser->userBrowser);
    if (!own) return "Tessaly cannot write a host manifest for " + std::string(browser->name) + ".";
    try {
        const QStringList lines = installHostManifests({*own}, programPath, true);
        return std::string(browser->name) + " can now start Tessaly: " +
               (lines.isEmpty() ? QString() : lines.first().section(": ", 1)).toStdString() + ".";
    } catch (const Failure& failure) {
        return failure.description();
    }
}

}  // namespace tessaly::extension
