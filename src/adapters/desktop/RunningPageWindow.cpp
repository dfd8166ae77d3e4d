#include "desktop/RunningPageWindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/Logging.h"

namespace tessaly {
namespace {

constexpr int kAnswerMs = 5000;

// The person's own folder for the sockets: XDG_RUNTIME_DIR/tessaly (Qt's runtime location, which
// falls back to a private folder under /tmp), made 0700 and refused when it belongs to someone
// else or others may enter it.
QString socketFolder(QString* detail) {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        if (detail) *detail = "no runtime folder";
        return {};
    }
    const QString folder = runtime + "/tessaly";
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        if (detail) *detail = folder + " is not a private folder of this user";
        return {};
    }
    return folder;
}

// Whether the other end of a local socket runs as this user.
bool peerIsThisUser(qintptr fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    return cred.uid == ::geteuid();
}

QByteArray startMessage(const PageStart& start) {
    QJsonObject o{{"type", "start"},
                  {"pageKey", QString::fromStdString(start.pageKey)},
                  {"action", start.action == PageStart::Action::Gallery ? "gallery" : "window"}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

RunningPageWindow::RunningPageWindow(QString identity) : m_identity(std::move(identity)) {}

RunningPageWindow::~RunningPageWindow() {
    if (m_server) m_server->close();  // removes the socket file
}

QString RunningPageWindow::pageIdentity(const PageStart& start, const QString& browser, const QString& launchMode) {
    QString identity = QString::fromStdString(start.pageKey);
    if (start.tabId) identity += "\ntab " + browser + " " + QString::number(*start.tabId);
    if (!launchMode.isEmpty()) identity += "\nmode " + launchMode;
    return identity;
}

std::optional<RunningPageWindow::Claim> RunningPageWindow::handOver(const PageStart& start) {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kAnswerMs)) return std::nullopt;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(lcApp) << "the program answering on" << m_path << "runs as another user; ignored";
        return Claim::Alone;
    }
    socket.write(startMessage(start));
    socket.flush();
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerMs)) return Claim::Alone;  // it does not answer: a window of our own
    }
    const QJsonObject reply = QJsonDocument::fromJson(socket.readLine()).object();
    return reply.value("answer").toString() == "shown" ? Claim::HandedOver : Claim::Alone;
}

RunningPageWindow::Claim RunningPageWindow::claim(const PageStart& start, QString* detail) {
    const QString folder = socketFolder(detail);
    if (folder.isEmpty()) return Claim::Alone;
    const QByteArray hash = QCryptographicHash::hash(m_identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    m_path = folder + "/page-" + QString::fromLatin1(hash);
    // Two starts at the same moment: one at a time looks and then listens, so one of them answers.
    QLockFile lock(m_path + ".lock");
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(kAnswerMs)) {
        if (detail) *detail = "the lock " + m_path + ".lock is held";
        return Claim::Alone;
    }
    if (const auto handed = handOver(start)) return *handed;
    // No one listens: a socket file left by a program that ended goes.
    QLocalServer::removeServer(m_path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        if (detail) *detail = m_server->errorString();
        m_server.reset();
        return Claim::Alone;
    }
    // Qt makes a user-only socket 0700; read and write are all a socket needs. The folder is
    // private already, so no one else could reach it meanwhile.
    ::chmod(QFile::encodeName(m_server->fullServerName()).constData(), 0600);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { answer(); });
    return Claim::Ours;
}

void RunningPageWindow::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            qCWarning(lcApp) << "a start from another user was refused";
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 4096) socket->abort();
                return;
            }
            const QJsonObject o = QJsonDocument::fromJson(socket->readLine()).object();
            socket->write(QByteArray(R"({"answer":"shown"})") + '\n');
            socket->flush();
            socket->disconnectFromServer();
            if (onStart) onStart(o.value("action").toString() == "gallery" ? PageStart::Action::Gallery : PageStart::Action::Window);
        });
    }
}

}  // namespace tessaly
