/*
 * Starts a headless Chromium with its own profile folder and a DevTools port the browser chooses,
 * then polls the DevToolsActivePort file in that profile until the port appears. The browser runs
 * as the leader of a new session, so kill() and the destructor can stop its whole process group at
 * once.
 */
#include "HeadlessChromium.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace tessaly::test {

HeadlessChromium::HeadlessChromium(const QStringList& urls, const QStringList& extraArgs, const QString& profileDir)
    : m_profileDir(profileDir.isEmpty() ? m_profile.path() : profileDir) {
    QStringList args = {"--headless",
                        "--no-sandbox",
                        "--disable-gpu",
                        "--disable-quic",
                        "--no-first-run",
                        "--disable-background-networking",
                        "--disable-component-update",
                        "--disable-sync",
                        "--disable-dev-shm-usage",
                        "--remote-debugging-address=127.0.0.1",
                        "--remote-debugging-port=0",
                        "--user-data-dir=" + m_profileDir};
    args << extraArgs;
    args << (urls.isEmpty() ? QStringList{"about:blank"} : urls);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Its own process group, so that stopping it also stops the renderer and helper processes.
    m_process.setChildProcessModifier([] { ::setsid(); });
    m_process.start("/usr/bin/chromium", args);
    // If the process never starts, m_port stays 0 and started() reports false.
    if (!m_process.waitForStarted(10000)) return;
    QDeadlineTimer deadline(30000);
    const QString portFile = m_profileDir + "/DevToolsActivePort";
    // The loop ends early when the browser exits. A missing file, or a first line that does not
    // parse as a number, gives 0, so it is read again after 50 ms.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            const quint16 port = f.readLine().trimmed().toUShort();
            if (port != 0) {
                m_port = port;
                break;
            }
        }
        QThread::msleep(50);
    }
}

HeadlessChromium::~HeadlessChromium() { kill(); }

void HeadlessChromium::kill() {
    if (m_process.state() != QProcess::NotRunning) {
        const qint64 group = m_process.processId();
        // setsid in the child makes the group id equal the pid. Signalling the negative pid kills
        // the renderers and helpers, and the kill and wait that follow reap the main process.
        if (group > 0) ::kill(static_cast<pid_t>(-group), SIGKILL);
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

}  // namespace tessaly::test
