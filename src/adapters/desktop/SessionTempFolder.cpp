/*
 * Makes, reuses and removes one temporary folder per process, marked by an owner file that holds
 * the process id; it also sweeps folders whose owning process no longer runs, and turns
 * termination signals into a normal quit. sessionTempFolder and removeSessionTempFolder share the
 * path kept in folderPath. endOnSignals joins the signal handler to the event loop through a
 * socket pair: the handler writes a byte to one end, and a socket notifier on the other end drains
 * it, removes the folder and exits the application.
 */
#include "desktop/SessionTempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "logging/Logging.h"

namespace tessaly {
namespace {

constexpr const char* kPrefix = "Tessaly-";
constexpr const char* kOwnerFile = "owner";

QString& folderPath() {
    static QString path;
    return path;
}

int g_signalPipe[2] = {-1, -1};
std::atomic<bool> g_endRequested{false};

void onSignal(int signal) {
    // Only async-signal-safe work here: one byte into the pipe.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
    errno = saved;
}

}  // namespace

QString sessionTempFolder() {
    QString& path = folderPath();
    // A cached folder that has vanished since (removed on a signal, or from outside) is made anew
    // rather than answered.
    if (!path.isEmpty() && QFileInfo::exists(path)) return path;
    QTemporaryDir dir(QDir::tempPath() + "/" + kPrefix + "XXXXXX");
    // When no folder can be made, the shared temp root is answered and nothing is cached, so the
    // next call tries again.
    if (!dir.isValid()) return QDir::tempPath();
    dir.setAutoRemove(false);
    QFile owner(dir.filePath(kOwnerFile));
    if (owner.open(QIODevice::WriteOnly)) owner.write(QByteArray::number(static_cast<qint64>(::getpid())) + "\n");
    // Read before path is set, so the exit handler is registered once even when a vanished folder
    // is remade.
    const bool first = path.isEmpty();
    path = dir.path();
    if (first) std::atexit(removeSessionTempFolder);
    return path;
}

void removeSessionTempFolder() {
    QString& path = folderPath();
    if (path.isEmpty()) return;
    QDir(path).removeRecursively();
}

int removeStaleTempFolders(const QString& tempRoot) {
    int removed = 0;
    const QFileInfoList folders =
        QDir(tempRoot).entryInfoList({QString(kPrefix) + "*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        if (folder.ownerId() != ::geteuid()) continue;
        QFile owner(folder.filePath() + "/" + kOwnerFile);
        if (!owner.open(QIODevice::ReadOnly)) continue;
        bool ok = false;
        const qint64 pid = owner.readAll().trimmed().toLongLong(&ok);
        owner.close();
        // Unreadable or non-numeric content, a zero or negative id, or this process's own id leave
        // the folder as it is.
        if (!ok || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only probes. Only ESRCH (no such process) counts as gone; EPERM means a process
        // with that id runs under another user.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still runs (or not ours to ask)
        if (QDir(folder.filePath()).removeRecursively()) {
            ++removed;
            qCInfo(lcApp).noquote() << "removed the temporary folder" << folder.filePath() << "left by process" << pid;
        }
    }
    return removed;
}

void endOnSignals() {
    // A second call does nothing once the pair exists.
    if (g_signalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        // Drains every byte, so several signals arriving together lead to one exit.
        while (::read(g_signalPipe[1], bytes, sizeof bytes) > 0) {
        }
        g_endRequested = true;
        qCInfo(lcApp) << "ending on a signal";
        removeSessionTempFolder();
        // Every event loop ends, the modal ones too, and the program ends through its normal path.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool endRequestedBySignal() { return g_endRequested; }

}  // namespace tessaly
