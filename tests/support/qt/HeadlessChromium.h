#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tessaly::test {

// A real headless Chromium (Debian's /usr/bin/chromium) with its own profile and a DevTools port
// it picks itself, for tests. Stopped by its process id when the object goes, also on failure.
class HeadlessChromium {
public:
    // Starts the browser on the first of `urls` (about:blank when empty; headless Chromium opens
    // only one address from its command line: open more tabs over the protocol). Waits at most
    // 30 s for its DevTools port; started() tells whether it came up. `extraArgs` go before the
    // addresses (--ignore-certificate-errors for a loopback https server, for instance). With
    // `profileDir`, the browser keeps its profile (and its DevToolsActivePort file) there.
    explicit HeadlessChromium(const QStringList& urls = {}, const QStringList& extraArgs = {},
                              const QString& profileDir = {});
    ~HeadlessChromium();

    bool started() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString userDataDir() const { return m_profileDir; }
    // Kills the browser at once (as a crash would).
    void kill();

private:
    QTemporaryDir m_profile;
    QString m_profileDir;
    QProcess m_process;
    quint16 m_port = 0;
};

}  // namespace tessaly::test
