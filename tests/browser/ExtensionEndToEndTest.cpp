#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QMenu>
#include <QTextDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ExtensionBrowser.h"
#include "NativeRelay.h"
#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "extension/BrowserLink.h"
#include "extension/ExtensionBrowserHost.h"
#include "extension/ExtensionTransport.h"
#include "shared/Failure.h"
#include "startup/NormalizeAddress.h"
#include "startup/PageStart.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// The Tessaly extension in real browsers (Chromium and Firefox ESR, shown on Xvfb), started as a
// person starts it: the host manifests written by `tessaly --install-browser-link`, the keyboard
// shortcut pressed in the browser window, the image entry picked from the page's context menu.
// Then the extension's host inside this process (the manifest pointed at this test program, which
// relays the frames): its Web Page list, galleries equal to the DevTools host's, Save Page, a tool
// button's new window, pages that refuse scripts, and the browser quitting. One browser start
// serves all the cases of a browser.

namespace tessaly::test {
namespace {

constexpr const char* kRedPngSize = "277";  // bytes of tests/data/pages/red.png
// A title that would restyle any text shown as markup.
constexpr const char* kMarkupTitle = "<font size=7 color=red>FAKE</font>";

constexpr int kManyImages = 3000;
// Tabs still loading while the Web Page list is read through the extension.
constexpr int kLoadingTabs = 100;

// The bytes of the image many/N.png of the large page: a 1-pixel PNG followed by N % 500 bytes that
// the browser ignores, so each image has a size of its own.
QByteArray manyImage(int n) {
    static const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
    return png + QByteArray(n % 500, '\0');
}

QByteArray pageFor(const QByteArray& path, const QString& otherOrigin) {
    const QByteArray other = otherOrigin.toUtf8();
    if (path == "/many.html") {
        QByteArray body = "<title>many</title><body>";
        for (int i = 0; i < kManyImages; ++i) body += "<img src=\"many/" + QByteArray::number(i) + ".png\">";
        return body;
    }
    if (path == "/picture.html")
        return "<title>picture</title><body style=\"margin:0\"><img src=\"red.png?big\" width=\"900\" height=\"600\">";
    if (path == "/gallery0.html") return "<title>zero</title><p>no images</p>";
    if (path == "/gallery1.html") return "<title>one</title><img src=\"red.png\" width=\"40\" height=\"30\">";
    if (path == "/gallery5.html")
        return "<title>five</title>"
               "<img src=\"red.png?a\" width=\"10\" height=\"11\"><img src=\"red.png?b\" width=\"12\" height=\"13\">"
               "<img src=\"" + other + "/red.png\" width=\"14\" height=\"15\">"
               "<img src=\"missing.png\" width=\"16\" height=\"17\"><img src=\"red.png?c\" width=\"40\" height=\"30\">";
    // A page in a folder whose pictures and stylesheet are named relative to it.
    if (path == "/offline/page.html")
        return "<title>offline</title><link rel=\"stylesheet\" href=\"look.css\">"
               "<a href=\"img/p1.png\"><img src=\"img/p1.png\" width=\"40\" height=\"30\"></a>"
               "<div style=\"width:20px;height:20px;background-image:url('img/p2.png')\"></div><p class=\"box\">box</p>";
    if (path == "/fake.html") return QByteArray("<title>") + kMarkupTitle + "</title><p>a page that styles its title</p>";
    if (path == "/offline/look.css") return ".box { background: url(img/p3.png); }";
    return {};
}

// Reads a report file the program writes (see TESSALY_LINK_REPORT); empty while it is not there.
QString readReport(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool processAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

void stopProcess(qint64 pid) {
    if (pid <= 0) return;
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    pumpUntil([pid] { return !processAlive(pid); }, 5000);
}

// The window of the browser showing the page with key `pageKey`, or nullptr.
std::shared_ptr<BrowserWindow> windowShowing(BrowserHost& host, std::string pageKey) {
    std::shared_ptr<BrowserWindow> found;
    lookUpBrowserWindow(host, pageKey, found);
    return found;
}

// A gallery built by the preview window's logic over `host`: whether it was built, its text and
// the messages shown.
std::string galleryOf(BrowserHost& host, const std::string& pageKey) {
    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    ScriptedPrompts prompts;
    RecordingApp app;
    InstantPump pump;
    RecordingShell shell;
    PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
    std::string out;
    window.logic().runHandler([&] {
        window.logic().FindBrowserWindow(pageKey);
        out += window.logic().CreateImagePreview() ? "built\n" : "not built\n";
    });
    for (const std::string& m : prompts.messages()) out += "message: " + m + "\n";
    return out + state.PageHtml;
}

// The preview window over `host`, shown: its status line's text, and a screenshot of it.
QString shownStatus(BrowserHost& host, const QString& screenshot) {
    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    ScriptedPrompts prompts;
    RecordingApp app;
    InstantPump pump;
    RecordingShell shell;
    PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
    window.showAndLoad();
    pumpFor(800);
    window.grab().save(screenshotPath(screenshot));
    auto* status = window.findChild<QLabel*>("linkStatus");
    return status ? status->text() : QString();
}

// The text a tooltip shows (its markup read as Qt's tooltip reads it).
QString shownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

// The preview window linked to the tab with key `pageKey`: its status line and the Web Page
// menu show the page's title as it is, one line high, never as markup.
void expectTitleShownAsText(BrowserHost& host, const std::string& pageKey, const QString& screenshot) {
    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    ScriptedPrompts prompts;
    RecordingApp app;
    InstantPump pump;
    RecordingShell shell;
    PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
    window.showAndLoad();
    state.PageAddress = pageKey;
    window.logic().runHandler([&] { window.logic().FindBrowserWindow(pageKey); });
    ASSERT_TRUE(state.CurrentBrowser);
    emit window.webPageMenu()->aboutToShow();  // as the menu opens: the list and the status line
    pumpFor(500);
    window.grab().save(screenshotPath(screenshot));
    auto* status = window.findChild<QLabel*>("linkStatus");
    ASSERT_TRUE(status);
    // The line may be cut at its end; then its tooltip holds all of it.
    EXPECT_TRUE(status->text().contains("Page: <font size=")) << status->text().toStdString();
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_LT(status->sizeHint().height(), 2 * status->fontMetrics().height()) << "the line keeps its height";
    const QString whole = status->toolTip().isEmpty() ? status->text() : shownToolTip(status->toolTip());
    EXPECT_TRUE(whole.contains(QString("Page: ") + kMarkupTitle)) << whole.toStdString();
    // Many tabs make the menu a filtered list; few, one entry each.
    QList<std::pair<QString, QString>> entries;
    if (WebPageList* list = window.webPageList()) {
        for (int row = 0; row < list->list()->count(); ++row)
            entries.push_back({list->list()->item(row)->text(), list->list()->item(row)->toolTip()});
    } else {
        for (QAction* entry : window.webPageMenu()->actions()) entries.push_back({entry->text(), entry->toolTip()});
    }
    bool listed = false;
    for (const auto& [text, tip] : entries) {
        if (!text.contains("FAKE")) continue;
        listed = true;
        EXPECT_TRUE(text.startsWith(kMarkupTitle)) << text.toStdString();
        EXPECT_TRUE(shownToolTip(tip).startsWith(kMarkupTitle)) << tip.toStdString();
    }
    EXPECT_TRUE(listed) << "the page is in the Web Page menu";
}

class ExtensionEndToEnd : public ::testing::Test {
protected:
    void runScenario(BrowserKind kind);
    // Tessaly leaves the browser's process group to outlive it: the test stops every window it
    // caused, also when a check fails half way.
    void TearDown() override {
        for (qint64 pid : started) stopProcess(pid);
    }
    qint64 remember(qint64 pid) {
        started.push_back(pid);
        return pid;
    }
    std::vector<qint64> started;

    QTemporaryDir home;
    LoopbackHttpServer server{TESSALY_TEST_DATA "/pages"};
    LoopbackHttpServer other{TESSALY_TEST_DATA "/pages"};
    // Serves the tabs that stay loading: the head of each page at once, its end never while the
    // test runs.
    LoopbackHttpServer loading{TESSALY_TEST_DATA "/pages"};

    QString url(const char* path) const { return server.origin() + path; }
    std::string key(const char* path) const { return NormalizeAddress(url(path).toStdString()); }
};

void ExtensionEndToEnd::runScenario(BrowserKind kind) {
    const bool chromium = kind == BrowserKind::Chromium;
    const QString otherOrigin = other.origin();
    // Two tabs show /same.html; each load gets a title of its own ("same 1", "same 2"). The images
    // of the large page answer once only, as one-use addresses do: their sizes must come from the
    // page's own load, not from fetching them again.
    auto sameLoads = std::make_shared<int>(0);
    auto manyServed = std::make_shared<QSet<QByteArray>>();
    server.setHandler([otherOrigin, sameLoads, manyServed](const LoopbackHttpServer::Request& r,
                                                          LoopbackHttpServer::Reply& reply) {
        if (r.path == "/same.html") {
            reply.body = "<title>same " + QByteArray::number(++*sameLoads) + "</title><p>same address";
            return true;
        }
        if (r.path.startsWith("/many/")) {
            if (manyServed->contains(r.path)) {
                reply.status = 404;
                reply.body = "used";
                return true;
            }
            manyServed->insert(r.path);
            reply.contentType = "image/png";
            reply.headers.insert("Cache-Control", "no-store");
            reply.body = manyImage(r.path.mid(6).split('.').first().toInt());
            return true;
        }
        if (r.path.startsWith("/offline/img/")) {
            QFile png(TESSALY_TEST_DATA "/pages/red.png");
            png.open(QIODevice::ReadOnly);
            reply.body = png.readAll();
            reply.contentType = "image/png";
            return true;
        }
        reply.body = pageFor(r.path, otherOrigin);
        if (r.path.endsWith(".css")) reply.contentType = "text/css";
        return !reply.body.isEmpty();
    });

    // A hundred tabs whose pages are still loading when the Web Page list is asked for.
    loading.setHandler([](const LoopbackHttpServer::Request& r, LoopbackHttpServer::Reply& reply) {
        if (!r.path.startsWith("/loading/")) return false;
        reply.body = "<title>loading " + r.path.mid(9) + "</title><p>" + QByteArray(4000, ' ') + "</p>";
        reply.holdMs = 600000;
        return true;
    });
    QStringList loadingTabs;
    for (int i = 0; i < kLoadingTabs; ++i) loadingTabs << loading.origin() + "/loading/" + QString::number(i);

    // Firefox ESR keeps a fresh profile in the XDG configuration folder, as here, and reads the
    // manifest from ~/.mozilla all the same.
    // The link is installed as the README says: the program's own install command, for the
    // browsers this person has set up.
    QDir(home.path()).mkpath(chromium ? ".config/chromium" : ".config/mozilla/firefox");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_CONFIG_HOME");
    const QString installed = runToEnd(TESSALY_PROGRAM, {"--install-browser-link"}, env);
    const QString manifest = chromium ? home.filePath(".config/chromium/NativeMessagingHosts/org.tessaly.tessaly.json")
                                      : home.filePath(".mozilla/native-messaging-hosts/org.tessaly.tessaly.json");
    ASSERT_TRUE(installed.contains("wrote " + manifest)) << installed.toStdString();

    const QString report = home.filePath("report.txt");
    const QString relayPath = home.filePath("relay.sock");
    ExtensionBrowser browser(kind, home.path());
    // Chromium opens none of its own pages from its command line: chrome://version comes later.
    // Tabs 5 and 6 show the same address; tab 7 is a page of 3,000 images.
    // Tabs 8 and 9 are the page saved for offline use and the page with a markup title.
    QStringList tabs = {url("/picture.html"), url("/gallery0.html"), url("/gallery1.html"), url("/gallery5.html"),
                        url("/same.html"),    url("/same.html"),     url("/many.html"),     url("/offline/page.html"),
                        url("/fake.html")};
    // A page from a file, which Firefox keeps extensions out of.
    const QString localFile = QUrl::fromLocalFile(TESSALY_TEST_DATA "/pages/three-images.html").toString();
    // Firefox opens the loading tabs from its command line; Chromium gets them once it is up
    // (below), so that its start, and the extension's, stay as light as a person's.
    if (!chromium) tabs << loadingTabs << localFile << "about:robots";
    ASSERT_TRUE(browser.start(tabs, {{"TESSALY_LINK_REPORT", report},
                                     {"TESSALY_TEST_RELAY", relayPath},
                                     {"TESSALY_SITE_ROOT", "http://127.0.0.1:9"},
                                     {"TESSALY_ALBUM_DB", home.filePath("albums.db")},
                                     {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                                     {"QT_QPA_PLATFORM", "xcb"}}))
        << "the browser window did not show";
    ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo("/red.png?c").isEmpty() && !other.requestsTo("/red.png").isEmpty() &&
                                       !server.requestsTo("/red.png?big").isEmpty() &&
                                       server.requestsTo("/many/").size() >= kManyImages; }, 90000));
    if (chromium) {
        auto link = devtools::DevToolsLink::connect(
            devtools::parseDevToolsEndpoint(QString::number(browser.devToolsPort()), "test"), 5000);
        for (const QString& tab : loadingTabs)
            link->call({"Target.createTarget", {{"url", tab}, {"background", true}}, {}}, 5000);
        link->call({"Target.createTarget", {{"url", "chrome://version/"}, {"background", true}}, {}}, 5000);
    }
    pumpFor(1500);  // the extension's background starts with the browser

    // The shortcut in the browser window starts Tessaly for the tab in view, linked to it.
    qint64 windowPid = 0;
    {
        SCOPED_TRACE("keyboard shortcut");
        for (int attempt = 0; attempt < 4 && readReport(report + ".pid").isEmpty(); ++attempt) {
            browser.pressShortcut();
            pumpUntil([&] { return !readReport(report + ".pid").isEmpty(); }, 15000);
        }
        ASSERT_EQ(readReport(report), "found " + url("/picture.html") + "\n");
        windowPid = remember(readReport(report + ".pid").trimmed().toLongLong());
        EXPECT_TRUE(processAlive(windowPid));
        const QString status = readReport(report + ".status");
        EXPECT_TRUE(status.startsWith(chromium ? "Linked to Chromium " : "Linked to Firefox ESR ")) << status.toStdString();
        EXPECT_TRUE(status.endsWith(" through the Tessaly extension.\n")) << status.toStdString();
        const QString pages = readReport(report + ".pages");
        for (const char* p : {"/picture.html", "/gallery0.html", "/gallery1.html", "/gallery5.html"})
            EXPECT_TRUE(pages.contains(QString::fromStdString(key(p)) + "\n")) << pages.toStdString();
    }

    // Pressed again for the same tab: the open window comes to the front, no second window opens,
    // and the program the browser started for the second press ends at once.
    {
        SCOPED_TRACE("pressed twice");
        QFile::remove(report + ".pid");
        QFile::remove(report + ".raised");
        for (int attempt = 0; attempt < 4 && readReport(report + ".raised").isEmpty(); ++attempt) {
            browser.pressShortcut();
            pumpUntil([&] { return !readReport(report + ".raised").isEmpty(); }, 15000);
        }
        EXPECT_EQ(readReport(report + ".raised"), "raised\n");
        // The second program writes its number once the window's answer has reached it.
        pumpUntil([&] { return !readReport(report + ".handed").isEmpty(); }, 10000);
        const qint64 second = readReport(report + ".handed").trimmed().toLongLong();
        EXPECT_GT(second, 0);
        EXPECT_TRUE(pumpUntil([&] { return !processAlive(second); }, 10000)) << "the second program ended";
        pumpFor(1500);
        EXPECT_TRUE(readReport(report + ".pid").isEmpty()) << "no second window";
        EXPECT_TRUE(processAlive(windowPid));
        // In front of the browser: the X server stacks top-level windows bottom first.
        const QStringList stack = runToEnd("xwininfo", {"-root", "-children"}).split('\n');
        int browserAt = -1, tessalyAt = -1;
        for (int i = 0; i < stack.size(); ++i) {
            if (stack[i].trimmed().startsWith(browser.windowHex() + " ")) browserAt = i;
            if (stack[i].contains("\"Tessaly\"")) tessalyAt = i;
        }
        EXPECT_GE(browserAt, 0);
        EXPECT_GT(tessalyAt, browserAt) << runToEnd("xwininfo", {"-root", "-children"}).toStdString();
    }

    // The reference: the DevTools host, on this same Chromium, or on a headless Chromium with
    // the same pages for Firefox.
    std::unique_ptr<HeadlessChromium> reference;
    quint16 devToolsPort = browser.devToolsPort();
    if (!chromium) {
        reference = std::make_unique<HeadlessChromium>(QStringList{url("/picture.html")});
        ASSERT_TRUE(reference->started());
        auto link = devtools::DevToolsLink::connect(
            devtools::parseDevToolsEndpoint(QString::number(reference->port()), "test"), 5000);
        for (const char* p : {"/gallery0.html", "/gallery1.html", "/gallery5.html"})
            link->call({"Target.createTarget", {{"url", url(p)}}, {}}, 5000);
        pumpFor(2500);
        devToolsPort = reference->port();
    }
    ScriptedPrompts devToolsPrompts;
    RecordingShell devToolsShell;
    devtools::DevToolsBrowserHost devToolsHost(devtools::parseDevToolsEndpoint(QString::number(devToolsPort), "test"),
                                              devToolsPrompts, devToolsShell);

    // The image entry of the context menu starts Tessaly and builds the gallery at once.
    {
        SCOPED_TRACE("image context entry");
        QFile::remove(report + ".pid");
        for (int attempt = 0; attempt < 3 && readReport(report + ".gallery").isEmpty(); ++attempt) {
            browser.pickContextEntry(300, 400);
            pumpUntil([&] { return !readReport(report + ".gallery").isEmpty(); }, 15000);
        }
        const QString gallery = readReport(report + ".gallery");
        EXPECT_TRUE(gallery.contains(url("/red.png?big"))) << gallery.toStdString();
        const std::string expected = galleryOf(devToolsHost, key("/picture.html"));
        EXPECT_EQ("built\n" + gallery.toStdString(), expected);
        stopProcess(remember(readReport(report + ".pid").trimmed().toLongLong()));
    }

    // The button in the second of two tabs showing the same address links that second tab (its
    // title, checked against the browser's own list below).
    QString linkedTitle;
    {
        SCOPED_TRACE("second of two tabs with the same address");
        QFile::remove(report + ".pid");
        QFile::remove(report);
        browser.selectTab(6);
        for (int attempt = 0; attempt < 4 && readReport(report + ".pid").isEmpty(); ++attempt) {
            browser.pressShortcut();
            pumpUntil([&] { return !readReport(report + ".pid").isEmpty(); }, 15000);
        }
        EXPECT_EQ(readReport(report), "found " + url("/same.html") + "\n");
        linkedTitle = readReport(report + ".title").trimmed();
        stopProcess(remember(readReport(report + ".pid").trimmed().toLongLong()));
    }

    // The extension's host in this process: the manifest now names this test program, which
    // relays the browser's frames to the socket here.
    RelaySocket relay(relayPath);
    {
        QFile m(manifest);
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        m.write(extension::hostManifest(chromium ? extension::NativeLaunch::Family::Chromium
                                                 : extension::NativeLaunch::Family::Firefox,
                                        QCoreApplication::applicationFilePath()));
    }
    const int fd = relay.acceptPressing(browser);
    ASSERT_GE(fd, 0) << "the browser did not start the relay";
    extension::ExtensionTransport transport(fd, fd);
    const extension::StartRequest start = transport.readStart(10000);
    EXPECT_EQ(QString::fromStdString(start.page.address), url("/same.html"));
    EXPECT_EQ(start.page.action, PageStart::Action::Window);
    EXPECT_TRUE(start.page.tabId);
    ScriptedPrompts prompts;
    RecordingShell shell;
    extension::ExtensionBrowserHost host(transport, extension::browserLabel(start, !chromium), prompts, shell);

    const QString name = chromium ? "chromium" : "firefox";
    {
        SCOPED_TRACE("status line");
        const QString status = shownStatus(host, "preview-linked-extension-" + name);
        EXPECT_TRUE(status.startsWith(chromium ? "Linked to Chromium " : "Linked to Firefox ESR ")) << status.toStdString();
        // The link, then the page the window works on (none here: no page was asked for).
        EXPECT_TRUE(status.endsWith(" through the Tessaly extension.  No page: pick one in the Web Page menu."))
            << status.toStdString();
    }
    {
        SCOPED_TRACE("a page title written as markup");
        expectTitleShownAsText(host, key("/fake.html"), "preview-markup-title-" + name);
    }
    {
        SCOPED_TRACE("Web Page list");
        const std::vector<std::string> pages = listBrowserPages(host);
        std::vector<std::string> expected = {key("/picture.html"), key("/gallery0.html"), key("/gallery1.html"),
                                             key("/gallery5.html"), key("/same.html"), key("/same.html"),
                                             key("/many.html"), key("/offline/page.html"), key("/fake.html")};
        for (const QString& tab : loadingTabs) expected.push_back(NormalizeAddress(tab.toStdString()));
        if (!chromium) expected.push_back(NormalizeAddress(localFile.toStdString()));
        expected.push_back(chromium ? "chrome://version/" : "about:robots");
        std::string all;
        auto windows = host.createShellWindows();
        for (int i = 0; i < windows->Count(); ++i)
            if (auto w = windows->Item(i)) all += w->FullName() + " " + w->LocationURL() + "\n";
        EXPECT_EQ(pages, expected) << all;
    }
    {
        SCOPED_TRACE("galleries equal the DevTools host's");
        for (const char* p : {"/gallery0.html", "/gallery1.html", "/gallery5.html"}) {
            const std::string mine = galleryOf(host, key(p));
            EXPECT_EQ(mine, galleryOf(devToolsHost, key(p))) << p;
            if (std::string(p) == "/gallery5.html") {
                EXPECT_NE(mine.find(otherOrigin.toStdString() + "/red.png"), std::string::npos);
            }
        }
        auto five = windowShowing(host, key("/gallery5.html"));
        ASSERT_TRUE(five);
        auto images = five->Document()->images();
        ASSERT_EQ(images->length(), 5);
        EXPECT_EQ(images->item(2)->fileSize(), kRedPngSize) << "cross-origin, read with the extension's rights";
        EXPECT_EQ(images->item(3)->fileSize(), "") << "broken";
        EXPECT_EQ(five->Document()->getElementsByTagName("img")->length(), 5);
        EXPECT_GT(five->Document()->all()->length(), 5);
    }
    {
        SCOPED_TRACE("the linked tab of two with the same address");
        std::vector<std::string> sameTitles;
        auto windows = host.createShellWindows();
        for (int i = 0; i < windows->Count(); ++i)
            if (auto w = windows->Item(i); w && NormalizeAddress(w->LocationURL()) == key("/same.html"))
                sameTitles.push_back(w->LocationName());
        ASSERT_EQ(sameTitles.size(), 2u);
        EXPECT_NE(sameTitles[0], sameTitles[1]);
        EXPECT_EQ(linkedTitle.toStdString(), sameTitles[1]) << "the tab the button was pressed in";
    }
    {
        SCOPED_TRACE("a page of 3,000 images");
        auto many = windowShowing(host, key("/many.html"));
        ASSERT_TRUE(many);
        auto images = many->Document()->images();
        ASSERT_EQ(images->length(), kManyImages);
        int wrong = 0;
        std::string firstWrong;
        for (int i = 0; i < kManyImages; ++i) {
            auto image = images->item(i);
            const int n = QString::fromStdString(image->src()).section('/', -1).section('.', 0, 0).toInt();
            if (image->fileSize() != std::to_string(manyImage(n).size()) && wrong++ == 0)
                firstWrong = image->src() + " has \"" + image->fileSize() + "\"";
        }
        EXPECT_EQ(wrong, 0) << firstWrong;
        EXPECT_EQ(server.requestsTo("/many/").size(), kManyImages) << "every image loaded once, by the page";
        const std::string gallery = galleryOf(host, key("/many.html"));
        EXPECT_EQ(gallery.rfind("built\n", 0), 0u) << gallery.substr(0, 300);
    }
    {
        SCOPED_TRACE("a page that refuses scripts");
        std::shared_ptr<ShellWindows> windows = host.createShellWindows();
        auto refusing = windows->Item(windows->Count() - 1);
        ASSERT_TRUE(refusing);
        try {
            refusing->Document()->images()->length();
            ADD_FAILURE() << "the browser's own page was read";
        } catch (const Failure& f) {
            EXPECT_NE(f.description().find("does not let Tessaly read the page"), std::string::npos) << f.description();
        }
    }
    if (!chromium) {
        SCOPED_TRACE("a page from a file");
        auto file = windowShowing(host, NormalizeAddress(localFile.toStdString()));
        ASSERT_TRUE(file);
        try {
            file->Document()->images()->length();
            ADD_FAILURE() << "Firefox let the extension read a file";
        } catch (const Failure& f) {
            EXPECT_EQ(f.description().rfind("Firefox keeps extensions out of files on this computer, so Tessaly cannot read "
                                            "the page", 0), 0u) << f.description();
            EXPECT_NE(f.description().find("tessaly --link-gallery '" + localFile.toStdString() + "'"), std::string::npos)
                << f.description();
        }
    }
    {
        SCOPED_TRACE("Save Page");
        const QString saved = home.filePath(chromium ? "saved.mhtml" : "saved.html");
        prompts.savePaths.push_back(saved.toStdString());
        auto five = windowShowing(host, key("/gallery5.html"));
        ASSERT_TRUE(five);
        // Through the window's button, which says where the page went.
        SharedState state;
        state.AppPath = TESSALY_RESOURCE_DIR;
        RecordingApp app;
        InstantPump pump;
        PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
        state.CurrentBrowser = five;
        window.logic().runHandler([&] { window.logic().cmdSavePage_Click(); });
        EXPECT_EQ(window.actionStatusText(), "Saved the page to " + saved + ".");
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        if (chromium) {
            EXPECT_TRUE(text.contains("MIME-Version")) << text.left(300).toStdString();
            EXPECT_TRUE(text.contains("image/png"));
        } else {
            // One HTML file with its images inside.
            EXPECT_TRUE(text.startsWith("<!DOCTYPE html>")) << text.left(300).toStdString();
            EXPECT_GE(text.count("src=\"data:image/png;base64,"), 4) << text.toStdString();
            EXPECT_FALSE(text.contains("<script"));
        }
    }
    if (!chromium) {
        SCOPED_TRACE("Save Page of a page with relative addresses");
        const QString saved = home.filePath("offline.html");
        prompts.savePaths.push_back(saved.toStdString());
        auto page = windowShowing(host, key("/offline/page.html"));
        ASSERT_TRUE(page);
        page->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_PROMPTUSER);
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Every picture inside the file, the link absolute: nothing points next to the saved file.
        EXPECT_FALSE(text.contains(QRegularExpression("(=\"|url\\(['\"]?)img/"))) << text.toStdString();
        EXPECT_EQ(text.count("src=\"data:image/png;base64,"), 1) << text.toStdString();
        EXPECT_EQ(text.count("data:image/png;base64,"), 3) << "image, style attribute and stylesheet: " << text.toStdString();
        EXPECT_TRUE(text.contains("href=\"" + url("/offline/img/p1.png") + "\"")) << text.toStdString();
    }
    {
        SCOPED_TRACE("a tool button opens a new browser window");
        SharedState state;
        state.AppPath = TESSALY_RESOURCE_DIR;
        RecordingApp app;
        InstantPump pump;
        PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
        state.PageAddress = key("/gallery1.html");
        const auto before = host.createShellWindows()->Count();
        window.logic().runHandler([&] { window.logic().cmdCheckDomain_Click(); });
        EXPECT_TRUE(prompts.messages().empty());
        EXPECT_TRUE(shell.opened.empty()) << "opened in the linked browser, not the default one";
        std::string seen;
        const bool found = pumpUntil([&] {
            std::shared_ptr<ShellWindows> windows = host.createShellWindows();
            if (windows->Count() != before + 1) return false;
            seen.clear();
            for (int i = 0; i < windows->Count(); ++i) {
                auto w = windows->Item(i);
                if (!w) continue;
                seen += w->LocationURL() + "\n";
                if (QString::fromStdString(w->LocationURL()).startsWith("http://127.0.0.1:9/")) return true;
            }
            return false;
        }, 15000);
        EXPECT_TRUE(found) << "a new tab on the composed address among:\n" << seen;
    }

    // The browser quits: every Tessaly window stays open, linked to no browser, and says so.
    {
        SCOPED_TRACE("browser quits");
        browser.quit();
        EXPECT_TRUE(pumpUntil([&] { transport.handlePending(); return !transport.isOpen(); }, 10000));
        EXPECT_EQ(host.createShellWindows()->Count(), 0);
        EXPECT_EQ(host.describeLink().rfind("Not linked to a browser: ", 0), 0u) << host.describeLink();
        EXPECT_TRUE(shownStatus(host, "preview-extension-browser-gone-" + name).startsWith("Not linked to a browser: "));
        EXPECT_TRUE(pumpUntil([&] { return !readReport(report + ".closed").isEmpty(); }, 10000));
        EXPECT_TRUE(readReport(report + ".closed").startsWith("Not linked to a browser: "))
            << readReport(report + ".closed").toStdString();
        EXPECT_TRUE(processAlive(windowPid)) << "the Tessaly window stays open";
        stopProcess(windowPid);
    }
}

TEST_F(ExtensionEndToEnd, Chromium) { runScenario(BrowserKind::Chromium); }

TEST_F(ExtensionEndToEnd, FirefoxEsr) { runScenario(BrowserKind::Firefox); }

// Firefox restores a person's previous session without loading the tabs that are not shown. The
// gallery of such a tab is built all the same: the extension loads the tab first.
TEST_F(ExtensionEndToEnd, FirefoxEsrRestoredTabNotLoaded) {
    const QString otherOrigin = other.origin();
    server.setHandler([otherOrigin](const LoopbackHttpServer::Request& r, LoopbackHttpServer::Reply& reply) {
        reply.body = pageFor(r.path, otherOrigin);
        return !reply.body.isEmpty();
    });
    // The extension's host is this test program, reached through the relay it starts.
    const QString relayPath = home.filePath("relay.sock");
    ASSERT_TRUE(writeFirefoxHostManifest(home.path()));
    RelaySocket relay(relayPath);
    ExtensionBrowser browser(BrowserKind::Firefox, home.path());
    browser.restoreSession({url("/gallery1.html"), url("/gallery5.html")});
    ASSERT_TRUE(browser.start({}, {{"TESSALY_TEST_RELAY", relayPath}})) << "the browser window did not show";
    ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo("/gallery1.html").isEmpty(); }, 60000)) << "the shown tab loads";
    pumpFor(1500);  // the extension's background starts with the browser
    EXPECT_TRUE(server.requestsTo("/gallery5.html").isEmpty()) << "the other tab is restored without loading";

    const int fd = relay.acceptPressing(browser);
    ASSERT_GE(fd, 0) << "the browser did not start the relay";
    extension::ExtensionTransport transport(fd, fd);
    const extension::StartRequest start = transport.readStart(10000);
    EXPECT_EQ(QString::fromStdString(start.page.address), url("/gallery1.html"));
    ScriptedPrompts prompts;
    RecordingShell shell;
    extension::ExtensionBrowserHost host(transport, extension::browserLabel(start, true), prompts, shell);

    EXPECT_EQ(listBrowserPages(host), (std::vector<std::string>{key("/gallery1.html"), key("/gallery5.html")}));
    const std::string gallery = galleryOf(host, key("/gallery5.html"));
    EXPECT_EQ(gallery.rfind("built\n", 0), 0u) << gallery.substr(0, 300);
    EXPECT_NE(gallery.find(otherOrigin.toStdString() + "/red.png"), std::string::npos) << gallery.substr(0, 300);
    EXPECT_FALSE(server.requestsTo("/gallery5.html").isEmpty()) << "the tab was loaded for the gallery";
    browser.quit();
}

}  // namespace
}  // namespace tessaly::test
