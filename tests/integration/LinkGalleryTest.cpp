#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

#include "GalleryFixture.h"
#include "LoopbackHttpServer.h"
#include "gallery/GalleryLog.h"
#include "support/GuiHelpers.h"

// The address gallery end to end: the built program, started in its link mode for a page on a
// loopback server, under the test's X display.

namespace tessaly {
namespace {

class LinkGallery : public ::testing::Test {
protected:
    QTemporaryDir resources;  // the program folder: stylesheet, pictures, and so the gallery log
    QTemporaryDir home;
    test::LoopbackHttpServer server;
    QProcess program;
    // Started as root with nothing said about the embedded browser's sandbox; its standard error
    // is kept for the test to read.
    bool asRootUntold = false;

    void SetUp() override {
        const QString from = QStringLiteral(TESSALY_TEST_DATA "/../../resources/ship");
        QDir().mkpath(resources.filePath("icons"));
        QFile::copy(from + "/ps.css", resources.filePath("ps.css"));
        for (const QString& name : QDir(from + "/icons").entryList(QDir::Files))
            QFile::copy(from + "/icons/" + name, resources.filePath("icons/" + name));
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    QString logPath() const { return resources.filePath(kGalleryLogName); }

    QByteArray log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void start(const QString& address, const QString& programPath = TESSALY_PROGRAM, QString resourceFolder = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSALY_RESOURCES", resourceFolder.isEmpty() ? resources.path() : resourceFolder);
        if (asRootUntold) env.remove("QTWEBENGINE_DISABLE_SANDBOX");
        env.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
        if (!asRootUntold) env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(asRootUntold ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        program.start(programPath, {"--link-gallery", address});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // Whether the program shows a top-level window with this title on the test's display.
    static bool windowShown(const QString& title) {
        QProcess xwininfo;
        xwininfo.start("xwininfo", {"-root", "-tree"});
        if (!xwininfo.waitForFinished(5000)) return false;
        return xwininfo.readAllStandardOutput().contains("\"" + title.toUtf8() + "\"");
    }
};

TEST_F(LinkGallery, TheLoggedPageIsTheGalleryOfTheAddress) {
    test::serveGalleryFixture(server);
    start(server.origin() + "/page.html");  // the IV marker may be left out
    ASSERT_TRUE(test::pumpUntil([&] { return log().endsWith("</HTML>\n"); }, 90000))
        << "no gallery in " << logPath().toStdString();
    test::pumpFor(500);
    const QByteArray page = log();
    EXPECT_TRUE(page.startsWith("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \r\n"));
    EXPECT_EQ(page.count("<!DOCTYPE"), 1) << "one record for one run";
    EXPECT_TRUE(page.contains("Showing 12 results."));
    EXPECT_TRUE(page.contains("href=\"" + resources.path().toUtf8() + "/ps.css\""));
    for (const char* picture : {"01", "02", "11"})
        EXPECT_TRUE(page.contains("src=\"" + server.origin().toUtf8() + "/img/" + picture + ".png\"")) << picture;
    EXPECT_EQ(program.state(), QProcess::Running) << "the window stays open, showing the gallery";
    EXPECT_FALSE(windowShown("Varrow")) << "no message for a page with images";
}

TEST_F(LinkGallery, APageWithoutImagesShowsTheMessageAndLeavesTheLogAlone) {
    {
        QFile earlier(logPath());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier record\n");
    }
    test::serveGalleryFixture(server,
                              "<!DOCTYPE html><html><body><h1>Words only</h1><p>No pictures.</p></body></html>");
    start(server.origin() + "/page.html IV");
    // "No Images are found." is a modal box titled "Varrow" that no one answers here; the program
    // is ended by its process id once the box is there.
    EXPECT_TRUE(test::pumpUntil([&] { return windowShown("Varrow"); }, 50000));
    EXPECT_TRUE(test::pumpUntil([&] { return !server.requestsTo("/page.html").isEmpty(); }, 1000));
    EXPECT_EQ(log(), QByteArray("an earlier record\n"));
    EXPECT_EQ(program.state(), QProcess::Running);
}

// Installed (the program in bin/ without its resources beside it, as `cmake --install` lays it
// out), the program writes the gallery log into the person's data folder even where it could
// write into its resource folder, as root can.
TEST_F(LinkGallery, AnInstalledProgramWritesTheLogInTheDataFolder) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.filePath("bin")));
    ASSERT_TRUE(QFile::copy(TESSALY_PROGRAM, prefix.filePath("bin/tessaly")));
    QFile(prefix.filePath("bin/tessaly")).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const QString share = prefix.filePath("share/tessaly");
    ASSERT_TRUE(QDir().mkpath(share + "/icons"));
    for (const QString& name : QDir(resources.path()).entryList(QDir::Files))
        QFile::copy(resources.filePath(name), share + "/" + name);

    test::serveGalleryFixture(server);
    // Its resource folder is the installed one, which this test can write to.
    start(server.origin() + "/page.html", prefix.filePath("bin/tessaly"), share);
    const QString inData = home.filePath("data/Tessaly/" + QString(kGalleryLogName));
    const auto logged = [&] {
        QFile file(inData);
        return file.open(QIODevice::ReadOnly) && file.readAll().endsWith("</HTML>\n");
    };
    EXPECT_TRUE(test::pumpUntil(logged, 90000)) << "no gallery log in " << inData.toStdString();
    EXPECT_FALSE(QFile::exists(share + "/" + kGalleryLogName)) << "nothing is written under the installation";
}

// Started as root without being told to, the program turns the embedded browser's sandbox off
// for its run and says so, instead of dying with the sandbox's error.
TEST_F(LinkGallery, AsRootTheEmbeddedBrowserRunsWithoutItsSandbox) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    test::serveGalleryFixture(server);
    asRootUntold = true;
    start(server.origin() + "/page.html");
    EXPECT_TRUE(test::pumpUntil([&] { return log().endsWith("</HTML>\n"); }, 90000)) << "no gallery was built";
    EXPECT_EQ(program.state(), QProcess::Running);
    const QByteArray err = program.readAllStandardError();
    EXPECT_TRUE(err.startsWith("tessaly: running as root, so the embedded browser's sandbox is off for this run.\n"))
        << err.toStdString();
}

}  // namespace
}  // namespace tessaly
