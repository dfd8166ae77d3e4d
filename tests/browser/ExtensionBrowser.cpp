/*
 * Drives a real Chromium or Firefox ESR under a temporary home for the end-to-end tests. start
 * writes the profile (Firefox's user.js and add-on file, or Chromium's flags), launches the
 * browser in a session of its own, and waits for its X window, found through xdotool; for Chromium
 * it then reads the DevTools port from the profile. The input methods look the window up again on
 * each call, click, focus and type through xdotool, and pause with pumpFor so the X server and the
 * browser catch up. restoreSession must run before start, because it fills m_extraPrefs, which
 * startOnce appends to user.js.
 */
#include "ExtensionBrowser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <signal.h>
#include <unistd.h>

#include "support/GuiHelpers.h"

namespace tessaly::test {

namespace {

// Firefox's preferences for a test profile: the unsigned add-on is enabled without a question,
// and nothing reaches past loopback (a proxy that does not exist takes every other address). Every
// tab of one loopback server starts its load at once: a tab queued behind Firefox's six
// connections to a server is reported as about:blank until its load starts.
const char* kFirefoxPrefs = R"(user_pref("xpinstall.signatures.required", false);
user_pref("extensions.autoDisableScopes", 0);
user_pref("extensions.enabledScopes", 15);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("extensions.blocklist.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.region.update.enabled", false);
user_pref("browser.region.network.url", "");
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.search.update", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("media.gmp-manager.url", "");
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.no_proxies_on", "127.0.0.1, localhost");
user_pref("ui.context_menus.after_mouseup", true);
user_pref("network.http.max-persistent-connections-per-server", 255);
)";

// Blocks for up to 10 s and gives the tool's trimmed standard output; callers read an empty result
// as "nothing found".
QString xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

// Allows 20 s before killing, then 5 s more to reap; standard output comes first and standard
// error after it, not interleaved.
QString runToEnd(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(20000)) p.kill();
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

ExtensionBrowser::ExtensionBrowser(BrowserKind kind, const QString& home) : m_kind(kind), m_home(home) {}

// A negative pid makes kill signal the whole process group that setsid created in startOnce, so
// the browser's helper processes go too; the QProcess kill then covers the browser itself.
ExtensionBrowser::~ExtensionBrowser() {
    if (m_process.state() != QProcess::NotRunning) {
        const qint64 group = m_process.processId();
        if (group > 0) ::kill(static_cast<pid_t>(-group), SIGKILL);
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void ExtensionBrowser::restoreSession(const QStringList& urls) {
    QJsonArray tabs;
    for (const QString& url : urls) {
        // One tab with a single history entry; the tab's index of 1 points at that entry, counting
        // from one.
        const QJsonObject entry{{"url", url}, {"title", url}, {"triggeringPrincipal_base64", "{\"3\":{}}"}};
        tabs.append(QJsonObject{{"entries", QJsonArray{entry}}, {"index", 1}, {"hidden", false}});
    }
    const QJsonObject window{{"tabs", tabs}, {"selected", 1}, {"_closedTabs", QJsonArray{}}};
    const QJsonObject session{{"version", QJsonArray{"sessionrestore", 1}},
                              {"windows", QJsonArray{window}},
                              {"selectedWindow", 1},
                              {"_closedWindows", QJsonArray{}},
                              {"session", QJsonObject{{"lastUpdate", 0}, {"startTime", 0}, {"recentCrashes", 0}}},
                              {"global", QJsonObject{}}};
    const QByteArray json = QJsonDocument(session).toJson(QJsonDocument::Compact);
    // Firefox's session file: its own header, the length, and one LZ4 block of literals only.
    QByteArray file("mozLz40\0", 8);
    // The decompressed length follows the header as four bytes, lowest first, as the shift loop
    // writes them.
    const quint32 size = static_cast<quint32>(json.size());
    for (int shift = 0; shift < 32; shift += 8) file += static_cast<char>((size >> shift) & 0xff);
    // The LZ4 token: the high nibble holds the literal count capped at 15, and the low nibble is 0
    // because no match follows. A 300-byte JSON gives token 0xF0, then 285 as one 255 byte and a
    // 30; a 10-byte JSON gives 0xA0 and no length bytes; exactly 15 gives 0xF0 and then a 0.
    file += static_cast<char>(std::min<qsizetype>(json.size(), 15) << 4);
    if (json.size() >= 15) {
        qsizetype rest = json.size() - 15;
        for (; rest >= 255; rest -= 255) file += static_cast<char>(255);
        file += static_cast<char>(rest);
    }
    file += json;
    const QString profile = m_home + "/profile";
    QDir().mkpath(profile);
    QFile out(profile + "/sessionstore.jsonlz4");
    if (out.open(QIODevice::WriteOnly)) out.write(file);
    // These are written into user.js by startOnce after the fixed prefs. Page 3 makes Firefox
    // restore the previous session at start, and restore_on_demand keeps the tabs that are not
    // shown unloaded.
    m_extraPrefs = "user_pref(\"browser.startup.page\", 3);\n"
                   "user_pref(\"browser.sessionstore.restore_on_demand\", true);\n";
}

bool ExtensionBrowser::start(const QStringList& urls, const QMap<QString, QString>& env) {
    // A browser has been seen to end by itself right after its start on a loaded machine: it gets
    // one more try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (startOnce(urls, env)) return true;
        if (m_process.state() != QProcess::NotRunning) return false;  // running, but no window
    }
    return false;
}

bool ExtensionBrowser::startOnce(const QStringList& urls, const QMap<QString, QString>& env) {
    // HOME points at the temporary home, and XDG_CONFIG_HOME is removed so configuration paths
    // derive from HOME. The caller's variables are inserted last, so they override both.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("HOME", m_home);
    e.remove("XDG_CONFIG_HOME");
    for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
    m_process.setProcessEnvironment(e);
    // The browser's errors reach the test's own stderr, while its standard output is discarded.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Its own process group, so that stopping it also stops its helper processes.
    m_process.setChildProcessModifier([] { ::setsid(); });
    // Chromium writes DevToolsActivePort into this folder, and it is read back below.
    const QString profile = m_kind == BrowserKind::Chromium ? m_home + "/.config/chromium" : m_home + "/profile";
    if (m_kind == BrowserKind::Chromium) {
        QStringList args = {"--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                            "--no-default-browser-check", "--disable-background-networking",
                            "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                            "--password-store=basic", "--disable-search-engine-choice-screen",
                            "--disable-features=DisableLoadExtensionCommandLineSwitch",
                            "--load-extension=" TESSALY_EXTENSION_DIR "/chromium", "--remote-debugging-address=127.0.0.1",
                            "--remote-debugging-port=0", "--window-position=0,0", "--window-size=1000,760",
                            "--user-data-dir=" + profile};
        // A debugging port of 0 lets Chromium choose one; it writes the number as the first line
        // of DevToolsActivePort.
        m_process.start("/usr/bin/chromium", args + urls);
    } else {
        // QFile::copy does not overwrite, so on the second attempt the add-on file from the first
        // stays. A failure to open user.js returns false with no process running, so start tries
        // again.
        QDir().mkpath(profile + "/extensions");
        QFile::copy(TESSALY_EXTENSION_DIR "/tessaly.xpi", profile + "/extensions/tessaly@tessaly.org.xpi");
        QFile prefs(profile + "/user.js");
        if (!prefs.open(QIODevice::WriteOnly)) return false;
        prefs.write(kFirefoxPrefs);
        prefs.write(m_extraPrefs);
        prefs.close();
        m_process.start("/usr/bin/firefox-esr", QStringList{"--profile", profile, "--no-remote", "-width", "1000",
                                                           "-height", "760"} + urls);
    }
    if (!m_process.waitForStarted(10000)) return false;
    // The wait also ends when the process exits. That is why the window is looked up again, which
    // separates a shown window from a browser that ended.
    const bool shown = pumpUntil([this] { return m_process.state() != QProcess::Running || !windowId().isEmpty(); }, 90000);
    if (!shown || windowId().isEmpty()) return false;
    if (m_kind == BrowserKind::Chromium) {
        // Polls for up to 30 s and ignores whether the wait succeeded: if the file never holds a
        // port, start still returns true and devToolsPort() gives 0.
        pumpUntil([&] {
            QFile f(profile + "/DevToolsActivePort");
            if (!f.open(QIODevice::ReadOnly)) return false;
            m_port = f.readLine().trimmed().toUShort();
            return m_port != 0;
        }, 30000);
    }
    return true;
}

// Matches visible windows by class for Chromium or class name for Firefox, and takes the last id
// listed when several match; the result is empty when none does.
QString ExtensionBrowser::windowId() const {
    const QString pid = QString::number(m_process.processId());
    const QStringList ids =
        xdotool(m_kind == BrowserKind::Chromium ? QStringList{"search", "--onlyvisible", "--class", "chromium"}
                                                : QStringList{"search", "--onlyvisible", "--classname", "Navigator"})
            .split('\n', Qt::SkipEmptyParts);
    return ids.isEmpty() ? QString() : ids.last();
}

void ExtensionBrowser::pressShortcut() {
    if (focusPage()) sendShortcut();
}

bool ExtensionBrowser::focusPage() {
    const QString w = windowId();
    if (w.isEmpty()) return false;
    // Without a window manager the keyboard reaches the browser's page once it was clicked: the
    // click goes to the page's empty lower part.
    xdotool({"windowraise", w});
    xdotool({"mousemove", "--window", w, "500", "720"});
    xdotool({"click", "1"});
    xdotool({"windowfocus", w});
    // Lets the X server deliver the click and focus before keys are sent.
    pumpFor(200);
    return true;
}

// With --delay 0 the key events go out back to back, instead of with xdotool's usual pause between
// them.
void ExtensionBrowser::sendShortcut(bool atOnce) {
    if (atOnce)
        xdotool({"key", "--clearmodifiers", "--delay", "0", "alt+shift+y"});
    else
        xdotool({"key", "--clearmodifiers", "alt+shift+y"});
}

// It clicks and focuses the same way as focusPage, so the keyboard reaches the browser before the
// tab key is sent.
void ExtensionBrowser::selectTab(int position) {
    const QString w = windowId();
    if (w.isEmpty()) return;
    xdotool({"windowraise", w});
    xdotool({"mousemove", "--window", w, "500", "720"});
    xdotool({"click", "1"});
    xdotool({"windowfocus", w});
    pumpFor(200);
    // The window's name is its active tab's title: the switch has happened once it changes. A
    // loaded machine can take longer than a fixed pause; a tab that was active already leaves the
    // name as it was, so the wait is bounded.
    const QString before = xdotool({"getwindowname", w});
    // For example, position 6 sends ctrl+6 to Chromium and alt+6 to Firefox.
    xdotool({"key", "--clearmodifiers", QString(m_kind == BrowserKind::Chromium ? "ctrl+%1" : "alt+%1").arg(position)});
    // After a fixed half second, the name is polled in 100 ms steps until it changes or 5 s pass.
    pumpFor(500);
    const QDeadlineTimer deadline(5000);
    while (xdotool({"getwindowname", w}) == before && !deadline.hasExpired()) pumpFor(100);
}

QString ExtensionBrowser::windowHex() const {
    const QString w = windowId();
    // xdotool prints ids in decimal, so 27262979 becomes "0x1a00003", which matches how xwininfo
    // lists windows.
    return w.isEmpty() ? QString() : "0x" + QString::number(w.toULongLong(), 16);
}

void ExtensionBrowser::pickContextEntry(int x, int y) {
    const QString w = windowId();
    if (w.isEmpty()) return;
    xdotool({"windowraise", w});
    xdotool({"windowfocus", w});
    // The coordinates are relative to the window's top-left corner, not to the screen.
    xdotool({"mousemove", "--window", w, QString::number(x), QString::number(y)});
    pumpFor(200);
    xdotool({"click", "3"});
    // Gives the context menu time to open before keys are sent to it.
    pumpFor(1200);
    if (m_kind == BrowserKind::Firefox) {
        // The entry's access key.
        xdotool({"key", "p"});
        return;
    }
    // From the end of the menu: the browser's own last entry ("Inspect"), then ours.
    xdotool({"key", "Up"});
    pumpFor(150);
    xdotool({"key", "Up"});
    pumpFor(150);
    xdotool({"key", "Return"});
}

// The SIGTERM goes only to the browser's own pid, not to its group, and the wait lasts up to 20 s.
// If the browser is still running afterwards, the destructor kills the whole group.
void ExtensionBrowser::quit() {
    if (m_process.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    pumpUntil([this] { return m_process.state() == QProcess::NotRunning; }, 20000);
}

}  // namespace tessaly::test
