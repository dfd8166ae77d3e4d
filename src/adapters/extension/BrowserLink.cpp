#include "extension/BrowserLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "extension/HostManifestTemplates.h"
#include "shared/Failure.h"

namespace tessaly::extension {

std::optional<NativeLaunch> detectNativeLaunch(const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    const QString first = QString::fromStdString(args[0]);
    if (first.startsWith("chrome-extension://") && first.endsWith('/') &&
        (args.size() == 1 || (args.size() == 2 && args[1].rfind("--parent-window=", 0) == 0))) {
        return NativeLaunch{NativeLaunch::Family::Chromium, first, first == kChromiumExtensionOrigin};
    }
    if (args.size() == 2 && first.endsWith(".json") && QDir::isAbsolutePath(first)) {
        const QString id = QString::fromStdString(args[1]);
        if (id.contains('@') || (id.startsWith('{') && id.endsWith('}')))
            return NativeLaunch{NativeLaunch::Family::Firefox, id, id == kFirefoxExtensionId};
    }
    return std::nullopt;
}

QByteArray hostManifest(NativeLaunch::Family family, const QString& programPath) {
    QString text = QString::fromUtf8(family == NativeLaunch::Family::Firefox ? kFirefoxHostManifest : kChromiumHostManifest);
    // The path as a JSON string's content (quotes and backslashes escaped).
    QByteArray quoted = QJsonDocument(QJsonArray{programPath}).toJson(QJsonDocument::Compact);
    quoted = quoted.mid(2, quoted.size() - 4);
    text.replace("@TESSALY_HOST_PROGRAM@", QString::fromUtf8(quoted));
    return text.toUtf8();
}

std::vector<ManifestFolder> userManifestFolders(const QString& home, const QString& configHome) {
    using F = NativeLaunch::Family;
    std::vector<ManifestFolder> out;
    const struct {
        const char* browser;
        const char* folder;
    } chromiumFamily[] = {
        {"Chromium", "chromium"},
        {"Google Chrome", "google-chrome"},
        {"Brave", "BraveSoftware/Brave-Browser"},
        {"Microsoft Edge", "microsoft-edge"},
        {"Vivaldi", "vivaldi"},
    };
    for (const auto& b : chromiumFamily) {
        const QString browserFolder = configHome + "/" + b.folder;
        out.push_back({b.browser, browserFolder, browserFolder + "/NativeMessagingHosts", F::Chromium});
    }
    // Firefox keeps its profiles in ~/.mozilla or, made fresh by newer versions (Firefox ESR 153),
    // in the XDG configuration folder (~/.config/mozilla/firefox). Either way Firefox ESR 153 reads
    // the per-user manifests from ~/.mozilla/native-messaging-hosts (measured: a manifest only in
    // ~/.config/mozilla/native-messaging-hosts is not found; that folder alone does not move the
    // profiles back to ~/.mozilla). A Firefox found in the XDG folder also gets the manifest there,
    // for versions that look there.
    const QString legacy = home + "/.mozilla/native-messaging-hosts";
    out.push_back({"Firefox", home + "/.mozilla", legacy, F::Firefox});
    out.push_back({"Firefox", configHome + "/mozilla", legacy, F::Firefox});
    out.push_back({"Firefox", configHome + "/mozilla", configHome + "/mozilla/native-messaging-hosts", F::Firefox});
    return out;
}

QStringList installHostManifests(const std::vector<ManifestFolder>& folders, const QString& programPath, bool everywhere) {
    QStringList lines;
    // A browser with more than one place is named once: where it was written, or every place
    // that was looked in.
    QStringList written, writtenPaths;
    std::vector<std::pair<QString, QStringList>> missing;
    for (const ManifestFolder& f : folders) {
        if (!everywhere && !QFileInfo(f.browserFolder).isDir()) {
            auto it = std::find_if(missing.begin(), missing.end(), [&](const auto& m) { return m.first == f.browser; });
            if (it == missing.end()) it = missing.insert(missing.end(), {f.browser, {}});
            if (!it->second.contains("no " + f.browserFolder)) it->second << "no " + f.browserFolder;
            continue;
        }
        const QString path = f.folder + "/" + kHostName + ".json";
        if (writtenPaths.contains(path)) continue;
        if (!QDir().mkpath(f.folder))
            throw Failure("The folder " + f.folder.toStdString() + " could not be made.");
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(hostManifest(f.family, programPath)) < 0 || !file.commit())
            throw Failure("The browser link for " + f.browser.toStdString() + " could not be written to " +
                          path.toStdString() + ": " + file.errorString().toStdString());
        lines << QStringLiteral("%1: wrote %2").arg(f.browser, path);
        written << f.browser;
        writtenPaths << path;
    }
    for (const auto& [browser, places] : missing)
        if (!written.contains(browser))
            lines << QStringLiteral("%1: not set up for this user (%2), skipped").arg(browser, places.join(", "));
    return lines;
}

QStringList uninstallHostManifests(const std::vector<ManifestFolder>& folders) {
    QStringList lines;
    for (const ManifestFolder& f : folders) {
        const QString path = f.folder + "/" + kHostName + ".json";
        if (!QFileInfo::exists(path)) continue;
        if (!QFile::remove(path))
            throw Failure("The browser link for " + f.browser.toStdString() + " could not be removed: " + path.toStdString());
        lines << QStringLiteral("%1: removed %2").arg(f.browser, path);
    }
    return lines;
}

void detachFromBrowser() {
    const pid_t child = ::fork();
    if (child < 0) return;  // cannot fork: run on in the browser's group
    if (child == 0) {
        ::setsid();
        return;
    }
    // The parent keeps nothing of the link: the child alone reads and writes it.
    ::close(0);
    ::close(1);
    // Ended by the browser, the parent goes quietly and the child stays.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) std::_Exit(1);
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

bool parentIsFirefoxEsr() {
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(::getppid())).symLinkTarget();
    return QFileInfo(exe).fileName().contains("esr", Qt::CaseInsensitive) ||
           exe.contains("firefox-esr", Qt::CaseInsensitive);
}

}  // namespace tessaly::extension
