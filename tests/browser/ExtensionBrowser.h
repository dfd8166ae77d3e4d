#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real browser with the Tessaly extension, shown on the test's X display (Xvfb): Debian's
// Chromium with the unpacked Chromium build, or Firefox ESR with the add-on file in its profile.
// Everything lives under a temporary HOME: the profile, the native messaging host manifests
// (written with `tessaly --install-browser-link`) and Tessaly's own settings. Other sites than
// loopback are cut off. Stopped by its process id when the object goes, also on failure.

namespace tessaly::test {

enum class BrowserKind { Chromium, Firefox };

class ExtensionBrowser {
public:
    ExtensionBrowser(BrowserKind kind, const QString& home);
    ~ExtensionBrowser();

    // Starts the browser on `urls` (one tab each), with `env` added to its environment (it passes
    // it on to the programs it starts). Waits for its window; false when it did not come.
    bool start(const QStringList& urls, const QMap<QString, QString>& env);
    BrowserKind kind() const { return m_kind; }
    // Firefox only, before start: the profile holds a previous session of one window with `urls`
    // as its tabs, the first one shown, and the browser restores it at start as a person's
    // Firefox does: the other tabs are there, but not loaded until they are shown.
    void restoreSession(const QStringList& urls);
    // The browser's DevTools port (Chromium only; 0 for Firefox).
    quint16 devToolsPort() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }

    // Focuses the browser window and presses the extension's shortcut, Alt+Shift+Y, as a person
    // would.
    void pressShortcut();
    // The two steps of pressShortcut, for a benchmark that times only the second: focusPage
    // raises, clicks and focuses the window (false when none shows); sendShortcut presses the keys
    // and returns once the X server has them (the xdotool that sends them has ended). `atOnce`
    // sends the key events without xdotool's pause between them, so the shortcut's key comes at
    // the moment sendShortcut returns.
    bool focusPage();
    void sendShortcut(bool atOnce = false);
    // Shows the tab at `position` (1 to 8) as a person would, by keyboard: Ctrl+N in Chromium,
    // Alt+N in Firefox on Linux.
    void selectTab(int position);
    // The browser's window, as the X server numbers it in hexadecimal ("0x1a00003"); empty when
    // none shows.
    QString windowHex() const;
    // Right-clicks the point (x, y) of the window and picks the extension's entry of the menu that
    // opens, by keyboard: in Chromium the entries of extensions come last before the browser's own
    // "Inspect"; in Firefox the entry has an access key.
    void pickContextEntry(int x, int y);

    // Asks the browser to quit (SIGTERM, as the desktop does at logout) and waits for it.
    void quit();

private:
    bool startOnce(const QStringList& urls, const QMap<QString, QString>& env);
    QString windowId() const;

    BrowserKind m_kind;
    QString m_home;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_extraPrefs;
};

// Runs a program to its end (at most 20 s) and gives its output.
QString runToEnd(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

}  // namespace tessaly::test
