/*
 * Starts the built program as a child process with its home and XDG directories moved into a
 * temporary folder, then checks which site it uses and what it serves from outside. Each test
 * reads the site address from the settings file the program writes and queries the program with a
 * raw HTTP request. It also inspects the process's listening sockets through /proc, and one test
 * swaps in a recording xdg-open. The fixture builds the environment in SetUp, and start() must
 * come after any test changes to env, because it applies env at launch.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/GuiHelpers.h"

// The built program and its site: served on loopback while its window is open, not at all when a
// remote site is named, and the start window's own site for an empty command line.

namespace tessaly {
namespace {

// The TCP addresses process `pid` listens on ("127.0.0.1:PORT"), read from /proc.
std::set<std::string> listeningAddresses(qint64 pid) {
    // First step: collect the inode of every socket the process holds, from links such as
    // "socket:[12345]", which gives "12345".
    std::set<QString> inodes;
    const QString fdDir = QString("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        // readlink returns -1 on failure and does not add a terminator, so n is clamped to zero
        // below and one byte is kept spare.
        const ssize_t n = ::readlink(QFile::encodeName(fdDir + "/" + fd).constData(), target, sizeof target - 1);
        const QString link = QString::fromLatin1(target, n > 0 ? n : 0);
        if (link.startsWith("socket:[")) inodes.insert(link.mid(8).chopped(1));
    }
    std::set<std::string> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // mid(1) skips the header row of each table.
        for (const QByteArray& line : file.readAll().split('\n').mid(1)) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // Column 3 is the socket state and column 9 is its inode; a row is kept only in the
            // listening state and only if it is one of pid's sockets.
            if (f.size() < 10 || f[3] != "0A" || !inodes.count(QString::fromLatin1(f[9]))) continue;
            const QList<QByteArray> local = f[1].split(':');
            bool ok = false;
            const quint16 port = local.value(1).toUShort(&ok, 16);
            QString address = QString::fromLatin1(local.value(0));
            if (address.size() == 8) {  // IPv4, little-endian
                const quint32 v = address.toUInt(nullptr, 16);
                address = QString("%1.%2.%3.%4").arg(v & 0xFF).arg((v >> 8) & 0xFF).arg((v >> 16) & 0xFF).arg(v >> 24);
            }
            out.insert((address + ":" + QString::number(port)).toStdString());
        }
    }
    return out;
}

class SiteProgram : public ::testing::Test {
protected:
    QTemporaryDir home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    // Points HOME and both XDG directories at the temporary folder, so the program's settings and
    // data never touch the real user's files.
    void SetUp() override {
        // The built-in site is the default: no remote site from the test run's environment.
        env.remove("TESSALY_SITE_ROOT");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("TESSALY_DEVTOOLS", "127.0.0.1:9");
        env.insert("TESSALY_ALBUM_DB", home.filePath("albums.db"));
        // QtWebEngine reads these variables, and they let the program's web view start in a
        // headless test environment.
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
    }
    void TearDown() override {
        // A program still running at the end of a test is killed and given up to 10 s to exit, so
        // none outlives its test.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    void start(const QStringList& args) {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(TESSALY_PROGRAM, args);
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // The settings entry's SiteBaseUrl, once the program has written it.
    QString siteBase() {
        QString url;
        // The program writes the file some time after it starts, so the file is reread on every
        // pass of the event loop for up to 30 s. If nothing is found, the result is empty.
        test::pumpUntil(
            [&] {
                QSettings settings(home.filePath("config/Quillet/Quillet.conf"), QSettings::IniFormat);
                url = settings.value("WebSite/Url").toString();
                return !url.isEmpty();
            },
            30000);
        return url;
    }
};

QByteArray httpGet(const QUrl& url) {
    QTcpSocket socket;
    socket.connectToHost(url.host(), url.port());
    // An empty result stands for a failed connection.
    if (!test::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000)) return {};
    // The request is sent by hand, with a Host header naming loopback and the URL's port.
    socket.write("GET " + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(url.port()) + "\r\n\r\n");
    QByteArray data;
    // Reading continues until "</html>" arrives or 10 s pass; whatever was received by then is
    // returned, even if partial.
    test::pumpUntil(
        [&] {
            data += socket.readAll();
            return data.contains("</html>");
        },
        10000);
    return data;
}

TEST_F(SiteProgram, ServesItsOwnSiteOnLoopbackWhileTheWindowIsOpen) {
    start({"http://shop.example/page.html?id=7", "IV"});
    const QString base = siteBase();
    ASSERT_TRUE(base.startsWith("http://127.0.0.1:")) << base.toStdString();
    ASSERT_TRUE(base.endsWith("/Quillet")) << base.toStdString();
    // chopped(8) drops "/Quillet", so the path left is "/" plus the token, which is 33 characters.
    const QUrl root(base.chopped(8));
    EXPECT_EQ(root.path().size(), 33) << "a token of 32 characters: " << root.path().toStdString();

    const QByteArray welcome = httpGet(QUrl(root.toString() + "/Quillet%20Winner%20Small.html"));
    EXPECT_TRUE(welcome.startsWith("HTTP/1.1 200")) << welcome.left(200).toStdString();
    EXPECT_TRUE(welcome.contains("Tessaly was started for <span class=\"address\">http://shop.example/page.html?id=7</span>"));

    // The single expected entry is the site's own loopback port, so any other listening socket
    // fails the test.
    EXPECT_EQ(listeningAddresses(program.processId()),
              std::set<std::string>{"127.0.0.1:" + std::to_string(root.port())})
        << "the site is the program's only listening port, and on loopback";
}

TEST_F(SiteProgram, ARemoteSiteNamedInTheSettingsIsUsedAndNothingIsServed) {
    // The remote root is written before start(), so the program finds it on its first read.
    QSettings settings(home.filePath("config/Tessaly/Tessaly.conf"), QSettings::IniFormat);
    settings.setValue("Site/Root", "http://127.0.0.1:9/");
    settings.sync();
    start({"http://shop.example/page.html", "IV"});
    EXPECT_EQ(siteBase(), "http://127.0.0.1:9/Quillet");
    // The program is given 1.5 s to open a server if it wrongly would, before the socket check.
    test::pumpFor(1500);
    ASSERT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(listeningAddresses(program.processId()).empty());
}

// With an empty command line (the desktop menu) the program opens its start window, served by its
// own site on loopback, and hands nothing to the default browser. A stand-in for the desktop's
// opener would record anything it was given.
TEST_F(SiteProgram, AnEmptyCommandLineOpensTheStartWindowAndNothingInTheDefaultBrowser) {
    QTemporaryDir bin;
    const QString opened = bin.filePath("opened.txt");
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes its first argument into opened.txt, so the file exists only if something
    // was handed to it.
    opener.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n").toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Prepending the folder makes the program find this script before any system xdg-open.
    env.insert("PATH", bin.path() + ":" + env.value("PATH"));

    start({});
    ASSERT_TRUE(test::pumpUntil([&] { return !listeningAddresses(program.processId()).empty(); }, 30000))
        << "the start window's site is served";
    const std::set<std::string> listening = listeningAddresses(program.processId());
    ASSERT_EQ(listening.size(), 1u);
    // rfind with position 0 is a prefix test: the only listener must be on 127.0.0.1.
    EXPECT_EQ(listening.begin()->rfind("127.0.0.1:", 0), 0u) << *listening.begin();
    test::pumpFor(1500);
    EXPECT_EQ(program.state(), QProcess::Running) << "the window stays open";
    EXPECT_FALSE(QFile::exists(opened)) << "nothing was handed to the default browser";
}


// The settings file holds the run's site address with its token: only its owner may read it,
// whether the program makes it or finds it left readable by an earlier version.
TEST_F(SiteProgram, TheSettingsFileIsReadableByItsOwnerOnly) {
    const QString path = home.filePath("config/Quillet/Quillet.conf");
    // Two runs. The first lets the program create the file. The second kills that run and empties
    // the file. It also sets the file to 0644 and restarts, so the program must narrow an existing
    // file.
    for (const bool leftReadable : {false, true}) {
        if (leftReadable) {
            program.kill();
            program.waitForFinished(10000);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.close();
            ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        start({"http://shop.example/page.html", "IV"});
        ASSERT_TRUE(siteBase().startsWith("http://127.0.0.1:")) << leftReadable;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Masking with 0777 keeps only the permission bits, and 0600 means read and write for the
        // owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << (leftReadable ? "an earlier file is narrowed" : "a new file");
    }
}

}  // namespace
}  // namespace tessaly
