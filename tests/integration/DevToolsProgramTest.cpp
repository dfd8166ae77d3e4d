/*
 * Runs the built program as a separate process against a real headless Chromium, a port where
 * nothing listens, or a server that answers slowly. The tests check its page list, the tab it
 * links to when started for a page, its single window per page, and its preview window's status
 * line. Each run points TESSALY_SITE_ROOT at a loopback address and disables the web engine
 * sandbox. Results are read from the exit code, the output streams, or a report file named by
 * TESSALY_LINK_REPORT. Events are pumped while waiting because the page servers run on the test's
 * own thread.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <QThread>

#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "startup/NormalizeAddress.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// The built program linked to a real headless Chromium: its page list, its start for a page
// open in that browser, and the status line of its window.

namespace tessaly::devtools {
namespace {

// Port 0 lets the system pick a free port, which is released again when the server closes.
quint16 deadPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

struct ProgramRun {
    // Stays at -1, with crashed false, when the program did not start or was killed after its time
    // ran out.
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Runs the program, pumping events meanwhile (the page server lives on this thread), at most
// `ms`; a program still running then is killed by its process id.
ProgramRun runProgram(const QStringList& args, const QMap<QString, QString>& env = {}, int ms = 30000) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
    e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The caller's variables are applied after this, so a test that names a browser through
    // TESSALY_DEVTOOLS sets it again.
    e.remove("TESSALY_DEVTOOLS");
    for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    p.start(TESSALY_PROGRAM, args);
    ProgramRun r;
    // A program that never started returns the default run, with empty output.
    if (!p.waitForStarted(10000)) return r;
    // Pumping instead of blocking keeps the loopback servers on this thread answering the program.
    const bool finished = test::pumpUntil([&] { return p.state() == QProcess::NotRunning; }, ms);
    if (!finished) {
        p.kill();
        p.waitForFinished(10000);
    } else {
        r.exitCode = p.exitCode();
        r.crashed = p.exitStatus() == QProcess::CrashExit;
    }
    // Both streams are read only after the program has ended or been killed.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class TessalyWithBrowser : public ::testing::Test {
protected:
    static inline test::LoopbackHttpServer* server = nullptr;
    // A secure page, with a throwaway certificate the browser is told to accept.
    static inline test::LoopbackHttpServer* secure = nullptr;
    static inline std::unique_ptr<test::HeadlessChromium> chromium;

    static void SetUpTestSuite() {
        // Every path gets a page titled with that path, and every request is answered.
        const auto titled = [](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
            reply.body = "<title>" + r.path + "</title><p>page</p>";
            return true;
        };
        server = new test::LoopbackHttpServer();
        server->setHandler(titled);
        // A server over TLS; the browser below is told to ignore certificate errors so this tab
        // loads.
        secure = new test::LoopbackHttpServer({}, test::LoopbackHttpServer::Scheme::Https);
        secure->setHandler(titled);
        chromium = std::make_unique<test::HeadlessChromium>(QStringList{server->origin() + "/first.html"},
                                                            QStringList{"--ignore-certificate-errors"});
        if (!chromium->started()) return;
        // The endpoint is given as a bare port number.
        auto link = DevToolsLink::connect(parseDevToolsEndpoint(QString::number(chromium->port()), "test"), 5000);
        link->call({"Target.createTarget", {{"url", server->origin() + "/my%20page.html"}}, {}}, 5000);
        link->call({"Target.createTarget", {{"url", secure->origin() + "/secure.html"}}, {}}, 5000);
        // Waiting for each server to see its request makes sure both created tabs exist before any
        // test lists them.
        test::pumpUntil([] { return !server->requestsTo("/my%20page.html").isEmpty(); }, 20000);
        test::pumpUntil([] { return !secure->requestsTo("/secure.html").isEmpty(); }, 20000);
    }
    static void TearDownTestSuite() {
        // The browser goes first, then the servers it loaded from.
        chromium.reset();
        delete server;
        delete secure;
    }
    void SetUp() override {
        // Every test needs the secure tab, so a server without TLS fails each one here.
        ASSERT_TRUE(secure->listening()) << "no TLS for the secure page (is openssl installed?)";
        ASSERT_TRUE(chromium->started());
    }

    QString option() const { return "--devtools=127.0.0.1:" + QString::number(chromium->port()); }
};

TEST_F(TessalyWithBrowser, ListPagesPrintsTheWebPageListAndEnds) {
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    DevToolsBrowserHost host(parseDevToolsEndpoint(QString::number(chromium->port()), "test"), prompts, shell);
    QString expected;
    // The expected output is the in-process page list, one key per line, and the program must
    // print exactly that.
    for (const std::string& page : listBrowserPages(host)) expected += QString::fromStdString(page) + "\n";
    const QString port = QString::number(server->port());
    EXPECT_TRUE(expected.contains("127.0.0.1:" + port + "/first.html\n")) << expected.toStdString();
    EXPECT_TRUE(expected.contains("127.0.0.1:" + port + "/my page.html\n")) << expected.toStdString();
    // The list keeps the browser's tab order, in which the secure tab may come first.
    EXPECT_TRUE(("\n" + expected).contains("\n127.0.0.1:" + QString::number(secure->port()) + "/secure.html\n"))
        << "a secure page is listed without its scheme, as a plain one is: " << expected.toStdString();

    const ProgramRun run = runProgram({option(), "--list-pages"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, expected);
    // The environment variable names the browser as well.
    const ProgramRun byEnvironment = runProgram({"--list-pages"}, {{"TESSALY_DEVTOOLS", QString::number(chromium->port())}});
    EXPECT_EQ(byEnvironment.out, expected);
}

TEST(TessalyWithoutBrowser, ListPagesSaysWhyAndFails) {
    const QString port = QString::number(deadPort());
    const ProgramRun run = runProgram({"--list-pages"}, {{"TESSALY_DEVTOOLS", "127.0.0.1:" + port}});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    // With nothing listening, standard error names the address and the command that starts a
    // browser on that port, and standard output stays empty.
    EXPECT_TRUE(run.err.contains("cannot reach your browser at 127.0.0.1:" + port)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("--remote-debugging-port=" + port)) << run.err.toStdString();

    // A non-loopback address fails with a message about loopback.
    const ProgramRun remote = runProgram({"--devtools=192.0.2.7:9222", "--list-pages"});
    EXPECT_NE(remote.exitCode, 0);
    EXPECT_TRUE(remote.err.contains("loopback")) << remote.err.toStdString();
}

// A browser that answers slowly: the wait lasts long enough for the busy pointer, which a
// program without a window (--list-pages) must not try to show.
TEST(TessalyWithoutBrowser, ListPagesOutlivesABrowserThatAnswersSlowly) {
    test::LoopbackHttpServer slow;
    // Each request waits 2000 ms and then gets a 404, so the program waits and then fails.
    slow.setHandler([](const test::LoopbackHttpServer::Request&, test::LoopbackHttpServer::Reply& reply) {
        QThread::msleep(2000);
        reply.status = 404;
        reply.body = "not here";
        return true;
    });
    const ProgramRun run = runProgram({"--list-pages"}, {{"TESSALY_DEVTOOLS", "127.0.0.1:" + QString::number(slow.port())}});
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    // A failure ends with exit code 2 and a message starting "tessaly: " rather than a crash; the
    // log shows that the version was asked for.
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("tessaly: ")) << run.err.toStdString();
    EXPECT_FALSE(slow.requestsTo("/json/version").isEmpty());
}

TEST(TessalyWithoutBrowser, StartedForAPageTheWindowStillOpensLinkedToNone) {
    QTemporaryDir dir;
    const QString report = dir.filePath("link.txt");
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
    e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    e.insert("TESSALY_LINK_REPORT", report);
    e.insert("TESSALY_DEVTOOLS", QString::number(deadPort()));
    p.setProcessEnvironment(e);
    // The address and IV passed together as a single argument.
    p.start(TESSALY_PROGRAM, {"http://127.0.0.1:9/page.html IV"});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Up to 60000 ms for the window to write its report; the process state is read before it is
    // killed.
    const bool reported = test::pumpUntil([&] { return QFileInfo(report).size() > 0; }, 60000);
    const bool stillRunning = p.state() == QProcess::Running;  // the window is open, not a failure box
    p.kill();
    p.waitForFinished(10000);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(stillRunning);
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // With no browser to link to, the report says "none".
    EXPECT_EQ(f.readAll().toStdString(), "none\n");
}

// A second start for a page whose window is open brings that window to the front and ends at
// once; a start for another page opens a window of its own.
TEST(TessalyWithoutBrowser, ASecondStartForTheSamePageBringsItsWindowToTheFront) {
    QTemporaryDir dir;
    const QString report = dir.filePath("link.txt");
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
    e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    e.insert("TESSALY_LINK_REPORT", report);
    e.insert("TESSALY_DEVTOOLS", QString::number(deadPort()));
    QProcess first, other;
    // Both programs get the same environment, including the same report file.
    for (QProcess* p : {&first, &other}) p->setProcessEnvironment(e);
    first.start(TESSALY_PROGRAM, {"http://127.0.0.1:9/same.html IV"});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(test::pumpUntil([&] { return QFileInfo(report).size() > 0; }, 60000));
    // The window answers on a socket only this user may use, in a folder only this user may enter.
    const QDir sockets(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/tessaly");
    // Exactly one page socket exists while the first window is open.
    const QStringList found = sockets.entryList({"page-*"}, QDir::System);
    ASSERT_EQ(found.size(), 1) << sockets.entryList(QDir::AllEntries | QDir::System).join(' ').toStdString();
    // 0x0077 covers the group and other bits of Qt's permission flags, so only the owner may
    // enter.
    EXPECT_EQ(QFileInfo(sockets.path()).permissions() & 0x0077, 0) << "no one else may enter the folder";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(sockets.filePath(found[0])).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // 0600: read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QProcess second;
    second.setProcessEnvironment(e);
    // Here the address and IV are two arguments, yet they count as the same page as the first
    // run's single argument.
    second.start(TESSALY_PROGRAM, {"http://127.0.0.1:9/same.html", "IV"});
    const bool ended = second.waitForFinished(30000);
    // The open window marks that it was raised in a file named after the report with ".raised"
    // appended.
    const bool raised = test::pumpUntil([&] { return QFileInfo(report + ".raised").size() > 0; }, 20000);

    // The report is removed so that a new non-empty one can only come from the other page's
    // window.
    QFile::remove(report);
    other.start(TESSALY_PROGRAM, {"http://127.0.0.1:9/other.html IV"});
    ASSERT_TRUE(other.waitForStarted(10000));
    const bool otherOpened = test::pumpUntil([&] { return QFileInfo(report).size() > 0; }, 60000);
    const bool otherRunning = other.state() == QProcess::Running;
    const bool firstRunning = first.state() == QProcess::Running;
    // Every process is killed before any assertion, so none outlives a test that stops early.
    for (QProcess* p : {&first, &other, &second}) {
        p->kill();
        p->waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "the second program ends at once";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("already open; it was brought to the front"));
    EXPECT_TRUE(raised);
    EXPECT_TRUE(firstRunning);
    EXPECT_TRUE(otherOpened) << "another page gets its own window";
    EXPECT_TRUE(otherRunning);
}

TEST_F(TessalyWithBrowser, StartedForAnOpenPageItLinksToItsTab) {
    const QString first = server->origin() + "/first.html";
    const QString spaced = server->origin() + "/my%20page.html";
    const QString secured = secure->origin() + "/secure.html";
    const struct {
        QString commandLine;
        QString expected;
    } cases[] = {
        {first + " IV", "found " + first + "\n"},
        {secured + " IV", "found " + secured + "\n"},
        // The address as a browser passes it on, "%20" for a blank.
        {spaced + " IV", "found " + spaced + "\n"},
        {server->origin() + "/elsewhere.html IV", "none\n"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString report = dir.filePath("link.txt");
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
        e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        e.insert("TESSALY_LINK_REPORT", report);
        p.setProcessEnvironment(e);
        // The option links the program to the fixture's browser, and the address is passed with IV
        // in one argument.
        p.start(TESSALY_PROGRAM, {option(), c.commandLine});
        ASSERT_TRUE(p.waitForStarted(10000));
        const bool reported =
            test::pumpUntil([&] { return QFile::exists(report) && QFileInfo(report).size() > 0; }, 60000);
        // Each program is killed once it has reported, and the next case starts afresh.
        p.kill();
        p.waitForFinished(10000);
        ASSERT_TRUE(reported) << c.commandLine.toStdString();
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()).toStdString(), c.expected.toStdString()) << c.commandLine.toStdString();
    }
}

// The status line of the preview window says which browser it is linked to, or how to link one.
TEST_F(TessalyWithBrowser, ThePreviewWindowsStatusLineNamesTheLink) {
    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    struct Case {
        QString endpoint;
        const char* expected;
        const char* screenshot;
    } cases[] = {
        {QString::number(chromium->port()), "Linked to ", "preview-linked"},
        {QString::number(deadPort()), "Not linked to a browser (none at 127.0.0.1:", "preview-not-linked"},
    };
    for (const Case& c : cases) {
        // A fresh host for each case, one linked to the fixture's browser and one to a dead port.
        DevToolsBrowserHost host(parseDevToolsEndpoint(c.endpoint, "test"), prompts, shell);
        PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
        window.showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The status text is looked up by the object name "linkStatus".
        auto* status = window.findChild<QLabel*>("linkStatus");
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->text().startsWith(c.expected)) << status->text().toStdString();
        // The window is given 800 ms of events before it is grabbed for the screenshot.
        test::pumpFor(800);
        window.grab().save(test::screenshotPath(c.screenshot));
    }
}

}  // namespace
}  // namespace tessaly::devtools
