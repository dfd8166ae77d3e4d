#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ExtensionBrowser.h"
#include "extension/BrowserLink.h"

// Started by a browser as its native messaging host (a test points the host manifest at its own
// program), a test program only relays: the browser's frames go unchanged to the socket named by
// TESSALY_TEST_RELAY and back, so the test runs the extension's host inside its own process.

namespace tessaly::test {

inline bool isNativeMessagingLaunch(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string first = argv[1];
    return first.rfind("chrome-extension://", 0) == 0 || (argc == 3 && first.size() > 5 && first.ends_with(".json"));
}

inline int relayNativeMessaging() {
    const char* path = std::getenv("TESSALY_TEST_RELAY");
    if (!path) return 1;
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    pollfd fds[2] = {{0, POLLIN, 0}, {s, POLLIN, 0}};
    char buffer[65536];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) return 1;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) return 0;
            const int to = i == 0 ? s : 1;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
                if (w <= 0) return 0;
                done += w;
            }
        }
    }
}

// Points Firefox with its home in `home` at this test program as the extension's native host.
inline bool writeFirefoxHostManifest(const QString& home) {
    const QString folder = home + "/.mozilla/native-messaging-hosts";
    QFile manifest(folder + "/org.tessaly.tessaly.json");
    return QDir().mkpath(folder) && manifest.open(QIODevice::WriteOnly) &&
           manifest.write(extension::hostManifest(extension::NativeLaunch::Family::Firefox,
                                                  QCoreApplication::applicationFilePath())) >= 0;
}

// The socket a relaying program connects to, on the test's side.
class RelaySocket {
public:
    explicit RelaySocket(const QString& path) : m_path(path) {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 4);
    }
    ~RelaySocket() {
        if (m_peer >= 0) ::close(m_peer);
        ::close(m_listen);
        QFile::remove(m_path);
    }
    RelaySocket(const RelaySocket&) = delete;
    RelaySocket& operator=(const RelaySocket&) = delete;

    // The relay's connection (a descriptor for reading and writing), waited for at most `ms`
    // while events run; -1 when none came.
    int accept(int ms) {
        QElapsedTimer clock;
        clock.start();
        while ((m_peer = ::accept(m_listen, nullptr, nullptr)) < 0 && clock.elapsed() < ms)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ::usleep(10000);
        }
        return m_peer;
    }

    // The relay `browser` starts once its shortcut is pressed, pressed again while none comes (at
    // most four times); -1 when none came.
    int acceptPressing(ExtensionBrowser& browser) {
        for (int attempt = 0; attempt < 4 && m_peer < 0; ++attempt) {
            browser.pressShortcut();
            accept(15000);
        }
        return m_peer;
    }

private:
    QString m_path;
    int m_listen = -1;
    int m_peer = -1;
};

}  // namespace tessaly::test
