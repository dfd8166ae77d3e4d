/*
 * Exercises the native-messaging side of the program: frame encoding, the incremental FrameReader,
 * and parsing of start requests, replies, tab lists and element rows. An ExtensionTransport is
 * also driven over two real pipes, where the test writes what the browser would send and reads
 * back what the program wrote. Calls on the transport wait for a reply carrying the request's id,
 * so each pipe test schedules its browser answers on QTimer callbacks that fire while the call
 * waits. The last groups check launch-argument detection, the generated host manifests, and the
 * install and uninstall commands run as a child process against a temporary HOME.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "extension/BrowserLink.h"
#include "extension/ExtensionBrowserHost.h"
#include "extension/ExtensionProtocol.h"
#include "extension/ExtensionTransport.h"
#include "shared/Failure.h"
#include "support/TestDoubles.h"

// The native messaging link with canned frames: the frame format, the transport over a real pipe
// (cut frames, lengths over the limit, bad JSON, replies nobody waits for, a browser that goes),
// the launch arguments browsers pass, and the host manifests the install command writes.

namespace tessaly::extension {
namespace {

// Builds a frame by hand, independently of encodeFrame: a 4-byte length copied in the machine's
// byte order, then the JSON unchanged. For {"a":1} that is length 7 followed by 7 bytes, 11 in
// all.
QByteArray frameOf(const QByteArray& json) {
    const quint32 n = static_cast<quint32>(json.size());
    QByteArray out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    return out + json;
}

// Only a length prefix with no body, used to announce a size, such as one past the incoming limit,
// without sending it.
QByteArray lengthOnly(quint32 n) {
    QByteArray out(4, '\0');
    std::memcpy(out.data(), &n, 4);
    return out;
}

TEST(ExtensionFrames, FramesCarryALengthInTheMachinesOrderThenTheJson) {
    // The JSON comes out compact with its keys sorted, as QJsonObject keeps them, and the prefix
    // counts only the JSON bytes, not its own four.
    const QByteArray frame = encodeFrame({{"id", 7}, {"op", "windows"}});
    quint32 n = 0;
    std::memcpy(&n, frame.constData(), 4);
    EXPECT_EQ(n, static_cast<quint32>(frame.size() - 4));
    EXPECT_EQ(frame.mid(4), QByteArray(R"({"id":7,"op":"windows"})"));

    FrameReader reader;
    // Two 11-byte frames back to back, 22 bytes in all, fed in three pieces of 3, 5 and 14 bytes.
    const QByteArray two = frameOf(R"({"a":1})") + frameOf(R"({"b":2})");
    reader.feed(two.left(3));  // not even a whole length
    EXPECT_FALSE(reader.next());
    reader.feed(two.mid(3, 5));  // a frame cut short
    EXPECT_FALSE(reader.next());
    // After 8 bytes the first length is known and 4 of its 7 body bytes are buffered, which counts
    // as a partial frame even though next() gives nothing.
    EXPECT_TRUE(reader.hasPartialFrame());
    // The rest completes both frames, which come out in order; once they are drained, no partial
    // frame remains.
    reader.feed(two.mid(8));
    EXPECT_EQ(reader.next().value(), QByteArray(R"({"a":1})"));
    EXPECT_EQ(reader.next().value(), QByteArray(R"({"b":2})"));
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.hasPartialFrame());

    FrameReader huge;
    // A length one past kMaxIncomingMessage is refused as soon as it is read, before any body
    // arrives, and the failure text contains "at most".
    huge.feed(lengthOnly(kMaxIncomingMessage + 1));
    try {
        huge.next();
        FAIL() << "a length over the limit is refused";
    } catch (const Failure& f) {
        EXPECT_NE(f.description().find("at most"), std::string::npos) << f.description();
    }
}

TEST(ExtensionMessages, StartRequestsRepliesTabsAndElements) {
    const StartRequest s = parseStartRequest(
        R"({"type":"start","url":" http://h//p.html ","action":"gallery","tabId":4,"browser":"Firefox","version":"128.5.0"})");
    // The start is one typed value: no marker to take apart.
    EXPECT_EQ(s.page.address, "http://h//p.html");
    EXPECT_EQ(s.page.pageKey, "p.html");
    EXPECT_EQ(s.page.action, PageStart::Action::Gallery);
    EXPECT_EQ(s.page.tabId, std::optional<std::int64_t>(4));
    // Without action or tabId, the start defaults to the window action and no tab.
    const StartRequest plain = parseStartRequest(R"({"type":"start","url":"http://h/p.html"})");
    EXPECT_EQ(plain.page.action, PageStart::Action::Window);
    EXPECT_FALSE(plain.page.tabId);
    // The label joins browser and version, inserting ESR only when the second argument is true.
    EXPECT_EQ(browserLabel(s, true), "Firefox ESR 128.5.0");
    EXPECT_EQ(browserLabel(s, false), "Firefox 128.5.0");

    // The bad starts are text that is not JSON, a JSON array, a start without url, a url given
    // only inside commandLine, and a reply-shaped object; each failure must say why.
    const struct {
        const char* payload;
        const char* says;
    } badStarts[] = {
        {"not json", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"type":"start"})", "which page"},
        {R"({"type":"start","commandLine":"http://h/p.html IV"})", "which page"},
        {R"({"id":1,"ok":true})", "which page"},
    };
    for (const auto& c : badStarts) {
        try {
            parseStartRequest(c.payload);
            ADD_FAILURE() << c.payload;
        } catch (const Failure& f) {
            EXPECT_NE(f.description().find(c.says), std::string::npos) << c.payload << ": " << f.description();
        }
    }

    // The result stays raw JSON in the reply until parseTabList reads it as tabs.
    const Reply ok = parseReply(R"({"id":3,"ok":true,"result":[{"id":1,"windowId":2,"url":"http://h/","title":"T"}]})");
    EXPECT_TRUE(ok.ok);
    const auto tabs = parseTabList(ok.result);
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].url, "http://h/");
    // A refusal that carries no error text still gets a non-empty message.
    const Reply refused = parseReply(R"({"id":4,"ok":false})");
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
    // A reply without an id cannot be routed, so it is refused.
    EXPECT_THROW(parseReply(R"({"ok":true})"), Failure);
    // A progress note reuses the request's id and carries done and total in place of ok.
    const Reply progress = parseReply(R"({"id":5,"progress":250,"total":3000})");
    EXPECT_TRUE(progress.progress);
    EXPECT_EQ(progress.done, 250);
    EXPECT_EQ(progress.total, 3000);

    // about:blank counts as a web page, while pages under either browser's extension scheme do
    // not.
    EXPECT_TRUE(isWebPageTab({1, 1, "https://example.test/", ""}));
    EXPECT_TRUE(isWebPageTab({1, 1, "about:blank", ""}));
    EXPECT_FALSE(isWebPageTab({1, 1, "chrome-extension://x/page.html", ""}));
    EXPECT_FALSE(isWebPageTab({1, 1, "moz-extension://x/page.html", ""}));

    // Rows have the same [src, size, height, width] shape, so width is the fourth value; a short
    // row and a value that is not an array both throw.
    const auto values = parseElementList(QJsonDocument::fromJson(R"([["http://h/a.png","277",30,40]])").array());
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].fileSize, "277");
    EXPECT_EQ(values[0].width, 40);
    EXPECT_THROW(parseElementList(QJsonDocument::fromJson(R"([["a", 1, 2]])").array()), Failure);
    EXPECT_THROW(parseElementList(QJsonValue("x")), Failure);
}

// A transport over two real pipes: the test plays the browser's side.
class PipeLink : public ::testing::Test {
protected:
    // The program reads m_toTessaly[0] and writes m_fromTessaly[1], while the test holds the other
    // ends. The test's read end is made non-blocking so that requests() returns at once when
    // nothing has been written.
    void SetUp() override {
        ASSERT_EQ(::pipe(m_toTessaly), 0);
        ASSERT_EQ(::pipe(m_fromTessaly), 0);
        ::fcntl(m_fromTessaly[0], F_SETFL, ::fcntl(m_fromTessaly[0], F_GETFL) | O_NONBLOCK);
        transport = std::make_unique<ExtensionTransport>(m_toTessaly[0], m_fromTessaly[1]);
        // onClosed is counted so tests can check it fires exactly once when the link ends.
        transport->onClosed = [this] { ++closedCalls; };
    }
    void TearDown() override {
        // The transport goes first, before the descriptors it uses are closed. Ends already closed
        // by browserQuits hold -1 and are skipped.
        transport.reset();
        for (int fd : {m_toTessaly[0], m_toTessaly[1], m_fromTessaly[0], m_fromTessaly[1]})
            if (fd >= 0) ::close(fd);
    }
    // A short write is reported as a test failure, so a frame is not silently half sent.
    void browserSends(const QByteArray& bytes) { ASSERT_EQ(::write(m_toTessaly[1], bytes.constData(), bytes.size()), bytes.size()); }
    // Closing the write end gives the program end-of-file on its input; storing -1 keeps TearDown
    // from closing it a second time.
    void browserQuits() {
        ::close(m_toTessaly[1]);
        m_toTessaly[1] = -1;
    }
    // The requests Tessaly has written so far.
    QList<QJsonObject> requests() {
        // One non-blocking read of whatever is waiting, up to the buffer size. Bytes go into
        // m_received, so a request split across reads is completed on a later call, and each whole
        // frame collected so far is returned once.
        char buffer[65536];
        const ssize_t n = ::read(m_fromTessaly[0], buffer, sizeof buffer);
        if (n > 0) m_received.feed(QByteArray(buffer, n));
        QList<QJsonObject> out;
        while (auto f = m_received.next()) out << QJsonDocument::fromJson(*f).object();
        return out;
    }
    // Answers the next request Tessaly sends, as soon as it is sent, with `reply` (its id filled in).
    void answerNextWith(QJsonObject reply, int delayMs = 0) {
        // The reply is copied into the timer callback and takes the id of the last request read.
        // If the program has not written its request by the time the timer fires, nothing is sent.
        QTimer::singleShot(delayMs, [this, reply]() mutable {
            const auto r = requests();
            if (r.isEmpty()) return;
            reply.insert("id", r.last().value("id"));
            browserSends(encodeFrame(reply));
        });
    }

    std::unique_ptr<ExtensionTransport> transport;
    int closedCalls = 0;

private:
    // Each pipe is held as {read end, write end}; -1 marks an end that is already closed.
    int m_toTessaly[2] = {-1, -1};
    int m_fromTessaly[2] = {-1, -1};
    // Carries partial frames from one requests() call to the next.
    FrameReader m_received;
};

TEST_F(PipeLink, TheStartRequestThenRepliesRoutedByNumber) {
    // The start frame is already in the pipe when readStart runs.
    browserSends(frameOf(R"({"type":"start","url":"http://127.0.0.1/a.html","action":"window","tabId":9})"));
    EXPECT_EQ(transport->readStart(2000).page.address, "http://127.0.0.1/a.html");

    // The answer goes out 20 ms later while call() waits, and its result array becomes the call's
    // value.
    answerNextWith({{"ok", true}, {"result", QJsonArray{1, 2}}}, 20);
    EXPECT_EQ(transport->call("windows", {}, 3000).toArray(), (QJsonArray{1, 2}));

    // The extension's own failure comes back as the message, as a refusal.
    answerNextWith({{"ok", false}, {"error", "Cannot access a chrome:// URL"}}, 20);
    try {
        transport->call("read", {{"tabId", 9}}, 3000);
        FAIL();
    } catch (const ExtensionFailure& f) {
        EXPECT_EQ(f.kind(), ExtensionFailure::Kind::Refused);
        EXPECT_EQ(f.description(), "Cannot access a chrome:// URL");
    }
    // The browser keeping the extension out of a page is a case of its own.
    answerNextWith({{"ok", false}, {"error", "Missing host permission for the tab"}, {"refused", true}}, 20);
    try {
        transport->call("read", {{"tabId", 9}}, 3000);
        FAIL();
    } catch (const ExtensionFailure& f) {
        EXPECT_EQ(f.kind(), ExtensionFailure::Kind::PageRefused);
    }
    // Neither kind of refusal closes the link.
    EXPECT_TRUE(transport->isOpen());
}

TEST_F(PipeLink, AReplyNobodyWaitsForIsPassedOverAndBadJsonFailsTheWaitingRequest) {
    // An empty url is accepted at the start; only the replies that follow matter here.
    browserSends(frameOf(R"({"type":"start","url":""})"));
    transport->readStart(2000);

    // A reply with a number Tessaly never used, then the real one.
    QTimer::singleShot(20, [this] {
        // Id 999 is sent first, so the call must pass over the stray and keep waiting for its own
        // id.
        const auto r = requests();
        ASSERT_FALSE(r.isEmpty());
        browserSends(frameOf(R"({"id":999,"ok":true,"result":"stray"})"));
        browserSends(encodeFrame({{"id", r.last().value("id")}, {"ok", true}, {"result", "mine"}}));
    });
    EXPECT_EQ(transport->call("tab", {}, 3000).toString(), "mine");

    // A message that is not JSON cannot be matched: the waiting request fails at once, with why.
    QTimer::singleShot(20, [this] { browserSends(frameOf("{not json")); });
    // The clock shows the bad frame ends the 8-second wait well before its limit.
    QElapsedTimer clock;
    clock.start();
    try {
        transport->call("tab", {}, 8000);
        FAIL();
    } catch (const ExtensionFailure& f) {
        EXPECT_EQ(f.kind(), ExtensionFailure::Kind::BadMessage);
        EXPECT_NE(f.description().find("not JSON"), std::string::npos) << f.description();
    }
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(transport->isOpen()) << "the next message starts where the length said";
}

// The extension's lines on standard error, caught while a test runs.
QStringList g_extensionLines;
// Keeps only lines logged under the tessaly.extension category; it is installed just for the flood
// test and the previous handler is put back afterwards.
void catchExtensionLines(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QString(context.category) == "tessaly.extension") g_extensionLines << message;
}

// A flood of replies that no request waits for is counted: one line says how many came, not one
// line each.
TEST_F(PipeLink, AThousandRepliesNobodyWaitsForGiveOneSummaryLine) {
    browserSends(frameOf(R"({"type":"start","url":""})"));
    transport->readStart(2000);
    g_extensionLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(catchExtensionLines);
    QByteArray flood;
    // Ids 5001 to 6000 are 1000 replies no request asked for, written to the pipe in a single
    // write.
    for (int id = 5001; id <= 6000; ++id) flood += encodeFrame({{"id", id}, {"ok", true}, {"result", "late"}});
    browserSends(flood);
    // handlePending reads what is waiting without any call in progress; while the link is open the
    // strays are only counted, so no line is logged.
    transport->handlePending();
    QCoreApplication::processEvents();
    const QStringList whileOpen = g_extensionLines;
    // Closing the browser's side ends the link, and only then is the one summary written, with the
    // count and the first and last ids.
    browserQuits();
    transport->handlePending();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(whileOpen.isEmpty()) << whileOpen.join("\n").toStdString();
    ASSERT_EQ(g_extensionLines.size(), 1) << g_extensionLines.join("\n").toStdString();
    EXPECT_EQ(g_extensionLines[0].toStdString(),
              "the browser extension sent 1000 replies that nobody waits for (request numbers 5001 to 6000)");
}

TEST_F(PipeLink, NoReplyInTimeIsATimeOut) {
    browserSends(frameOf(R"({"type":"start","url":""})"));
    transport->readStart(2000);
    try {
        // No answer within 300 ms gives TimedOut, and the link stays open for later calls.
        transport->call("tab", {}, 300);
        FAIL();
    } catch (const ExtensionFailure& f) {
        EXPECT_EQ(f.kind(), ExtensionFailure::Kind::TimedOut);
    }
    EXPECT_TRUE(transport->isOpen());
}

// A long request that keeps reporting progress is waited for past its time limit; the limit then
// counts from the last note.
TEST_F(PipeLink, ProgressNotesKeepALongRequestAlive) {
    browserSends(frameOf(R"({"type":"start","url":""})"));
    transport->readStart(2000);
    int notes = 0;
    QJsonValue id;
    QTimer ticker;
    // A note arrives every 400 ms against a 1500 ms limit. The exchange takes about 3.2 s, more
    // than twice the limit, so it succeeds only if each note restarts the wait.
    ticker.setInterval(400);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto r = requests();
        // Only the first tick finds the new request; later ticks find nothing new and reuse the id
        // already captured.
        if (!r.isEmpty()) id = r.last().value("id");
        // Ticks 1 to 7 send progress 100 to 700 of 800, and the eighth sends the result and stops
        // the ticker, so notes ends at 8.
        if (++notes < 8) {
            browserSends(encodeFrame({{"id", id}, {"progress", notes * 100}, {"total", 800}}));
        } else {
            browserSends(encodeFrame({{"id", id}, {"ok", true}, {"result", "all read"}}));
            ticker.stop();
        }
    });
    ticker.start();
    EXPECT_EQ(transport->call("read", {{"tabId", 1}}, 1500).toString(), "all read");
    EXPECT_EQ(notes, 8);
}

// When a tab does not answer, the message says a message box is open only when the extension saw
// the page open one, and that the tab is loading when it is.
TEST_F(PipeLink, ATabThatDoesNotAnswerIsDescribedAsTheBrowserSeesIt) {
    browserSends(frameOf(R"({"type":"start","url":""})"));
    transport->readStart(2000);
    // For each state, the failure text must contain says and must not contain never.
    const struct {
        QJsonObject state;
        const char* says;
        const char* never;
    } cases[] = {
        {{{"dialog", false}, {"status", "complete"}}, "did not answer within 1 seconds.", "message box"},
        {{{"dialog", true}, {"status", "complete"}}, "is showing a message box", "did not answer"},
        {{{"dialog", false}, {"status", "loading"}}, "is still loading", "message box"},
    };
    for (const auto& c : cases) {
        // The browser answers every request but the page read.
        QTimer responder;
        // A new responder for each case is destroyed, and so stopped, at the end of its iteration,
        // so an earlier case's state is not sent again.
        responder.setInterval(20);
        // Answers windows, tab and tabState with a single tab and the case's state; any other op,
        // including the page read, is skipped, so that read waits until its limit.
        QObject::connect(&responder, &QTimer::timeout, [&] {
            for (const QJsonObject& r : requests()) {
                const QString op = r.value("op").toString();
                QJsonObject reply{{"id", r.value("id")}, {"ok", true}};
                if (op == "windows")
                    reply.insert("result", QJsonArray{QJsonObject{{"id", 3}, {"windowId", 1}, {"url", "http://h/p.html"}, {"title", "P"}}});
                else if (op == "tab")
                    reply.insert("result", QJsonObject{{"id", 3}, {"windowId", 1}, {"url", "http://h/p.html"}, {"title", "P"}});
                else if (op == "tabState")
                    reply.insert("result", c.state);
                else
                    continue;
                browserSends(encodeFrame(reply));
            }
        });
        responder.start();
        test::ScriptedPrompts prompts;
        test::RecordingShell shell;
        // The first case's expected "within 1 seconds" matches the first option value, 1000 ms.
        ExtensionBrowserHost host(*transport, "Chromium 156", prompts, shell, ExtensionOptions{1000, 60000});
        try {
            // Counting images forces a read of the page through the first window's document, which
            // must fail.
            host.createShellWindows()->Item(0)->Document()->images()->length();
            ADD_FAILURE() << "the page was read";
        } catch (const Failure& f) {
            EXPECT_NE(f.description().find(c.says), std::string::npos) << f.description();
            EXPECT_EQ(f.description().find(c.never), std::string::npos) << f.description();
        }
    }
}

TEST_F(PipeLink, ALengthOverTheLimitClosesTheLink) {
    browserSends(frameOf(R"({"type":"start","url":""})"));
    transport->readStart(2000);
    // A length 10 past the limit and 4 body bytes arrive while a call waits. Unlike the bad JSON
    // case, the link closes: the call fails with ConnectionLost saying "at most", and onClosed
    // fires once.
    QTimer::singleShot(20, [this] { browserSends(lengthOnly(kMaxIncomingMessage + 10) + "xxxx"); });
    try {
        transport->call("tab", {}, 8000);
        FAIL();
    } catch (const ExtensionFailure& f) {
        EXPECT_EQ(f.kind(), ExtensionFailure::Kind::ConnectionLost);
        EXPECT_NE(f.description().find("at most"), std::string::npos) << f.description();
    }
    EXPECT_FALSE(transport->isOpen());
    EXPECT_EQ(closedCalls, 1);
}

TEST_F(PipeLink, ABrowserThatQuitsMidMessageEndsTheWaitWithAClearMessage) {
    browserSends(frameOf(R"({"type":"start","url":""})"));
    transport->readStart(2000);
    QTimer::singleShot(20, [this] {
        // Only the first 12 bytes go out, the 4-byte length and 8 body bytes, before the write end
        // closes, so end-of-file comes inside a frame.
        browserSends(frameOf(R"({"id":1,"ok":true,"result":"cut short"})").left(12));
        browserQuits();
    });
    try {
        transport->call("windows", {}, 8000);
        FAIL();
    } catch (const ExtensionFailure& f) {
        EXPECT_EQ(f.kind(), ExtensionFailure::Kind::ConnectionLost);
        EXPECT_NE(f.description().find("in the middle of a message"), std::string::npos) << f.description();
    }
    EXPECT_EQ(closedCalls, 1);
    // Afterwards the host has no windows and its status line says the browser has gone.
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    ExtensionBrowserHost host(*transport, "Chromium 156", prompts, shell);
    EXPECT_EQ(host.createShellWindows()->Count(), 0);
    EXPECT_EQ(host.describeLink(), "Not linked to a browser: the link to Chromium 156 has closed.");
}

TEST_F(PipeLink, NoStartRequestOrABrowserGoneBeforeItFailsTheStart) {
    try {
        // Nothing sent within 200 ms gives TimedOut; after the browser's side closes, the same
        // call gives ConnectionLost instead.
        transport->readStart(200);
        FAIL();
    } catch (const ExtensionFailure& f) {
        EXPECT_EQ(f.kind(), ExtensionFailure::Kind::TimedOut);
    }
    browserQuits();
    try {
        transport->readStart(2000);
        FAIL();
    } catch (const ExtensionFailure& f) {
        EXPECT_EQ(f.kind(), ExtensionFailure::Kind::ConnectionLost);
    }
}

// An extension origin as the first argument is a launch of the Chromium family, even with extra
// arguments after it; a manifest path followed by an extension id is a Firefox family launch.
// allowed holds only for the listed origin and id. A page address, a single argument joining path
// and text, and no arguments are not launches.
TEST(BrowserLaunch, TheArgumentsOfEachBrowserAreRecognized) {
    using F = NativeLaunch::Family;
    const struct {
        std::vector<std::string> args;
        bool launch;
        F family;
        bool allowed;
    } cases[] = {
        {{"chrome-extension://glfmddajgfockhalkhkppjgfocpbkkkj/"}, true, F::Chromium, true},
        {{"chrome-extension://glfmddajgfockhalkhkppjgfocpbkkkj/", "--parent-window=0"}, true, F::Chromium, true},
        {{"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, true, F::Chromium, false},
        {{"/home/a/.mozilla/native-messaging-hosts/org.tessaly.tessaly.json", "tessaly@tessaly.org"}, true, F::Firefox, true},
        {{"/home/a/.mozilla/native-messaging-hosts/org.tessaly.tessaly.json", "other@example.org"}, true, F::Firefox, false},
        {{"http://host/page.html", "IV"}, false, F::Chromium, false},
        {{"/tmp/x.json IV"}, false, F::Chromium, false},
        {{}, false, F::Chromium, false},
    };
    for (const auto& c : cases) {
        const auto launch = detectNativeLaunch(c.args);
        // The first argument, if any, is streamed with a failure, and the family and allowed
        // checks are skipped when no launch is expected.
        ASSERT_EQ(launch.has_value(), c.launch) << (c.args.empty() ? "" : c.args[0]);
        if (!launch) continue;
        EXPECT_EQ(launch->family, c.family) << c.args[0];
        EXPECT_EQ(launch->allowed, c.allowed) << c.args[0];
    }
}

TEST(BrowserLinkManifests, EachAllowsOnlyOurExtensionAndNamesTheProgram) {
    // A path with spaces, quotes and a backslash must come back unchanged after the manifest is
    // parsed.
    const QString program = R"(/opt/my "odd"\tessaly)";
    const QJsonObject chromium = QJsonDocument::fromJson(hostManifest(NativeLaunch::Family::Chromium, program)).object();
    EXPECT_EQ(chromium.value("name").toString(), kHostName);
    EXPECT_EQ(chromium.value("path").toString(), program);
    EXPECT_EQ(chromium.value("type").toString(), "stdio");
    // The Chromium manifest lists allowed origins and the Firefox manifest lists allowed extension
    // ids; each carries only its own key.
    EXPECT_EQ(chromium.value("allowed_origins").toArray(), QJsonArray{kChromiumExtensionOrigin});
    EXPECT_FALSE(chromium.contains("allowed_extensions"));
    const QJsonObject firefox = QJsonDocument::fromJson(hostManifest(NativeLaunch::Family::Firefox, program)).object();
    EXPECT_EQ(firefox.value("path").toString(), program);
    EXPECT_EQ(firefox.value("allowed_extensions").toArray(), QJsonArray{kFirefoxExtensionId});
    EXPECT_FALSE(firefox.contains("allowed_origins"));
}

// Runs the built program with HOME set to the test folder and XDG_CONFIG_HOME removed, so an
// inherited value cannot point outside that folder. It waits up to 20 s and returns standard
// output followed by standard error.
QString runTessaly(const QStringList& args, const QString& home, int* exitCode) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("HOME", home);
    e.remove("XDG_CONFIG_HOME");
    p.setProcessEnvironment(e);
    p.start(TESSALY_PROGRAM, args);
    p.waitForFinished(20000);
    *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

TEST(BrowserLinkInstall, TheProgramWritesManifestsWhereBrowsersAreSetUpAndRemovesThem) {
    QTemporaryDir home;
    // Only the chromium and .mozilla configuration folders exist, so a plain install writes those
    // two manifests and reports the google-chrome one as not set up.
    QDir(home.path()).mkpath(".config/chromium");
    QDir(home.path()).mkpath(".mozilla");
    const QString chromium = home.filePath(".config/chromium/NativeMessagingHosts/org.tessaly.tessaly.json");
    const QString firefox = home.filePath(".mozilla/native-messaging-hosts/org.tessaly.tessaly.json");
    const QString chrome = home.filePath(".config/google-chrome/NativeMessagingHosts/org.tessaly.tessaly.json");

    int code = -1;
    const QString out = runTessaly({"--install-browser-link"}, home.path(), &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Chromium: wrote " + chromium)) << out.toStdString();
    EXPECT_TRUE(out.contains("Firefox: wrote " + firefox)) << out.toStdString();
    EXPECT_TRUE(out.contains("Google Chrome: not set up")) << out.toStdString();
    EXPECT_FALSE(QFile::exists(chrome));
    QFile written(chromium);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The manifest names the program by its canonical path, with links resolved.
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).object().value("path").toString(),
              QFileInfo(TESSALY_PROGRAM).canonicalFilePath());

    // =all writes the manifest even for a browser whose folder is absent, creating the
    // google-chrome one.
    runTessaly({"--install-browser-link=all"}, home.path(), &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(chrome));
    // An unknown option value fails with a nonzero exit, and the output quotes the value.
    EXPECT_NE(runTessaly({"--install-browser-link=some"}, home.path(), &code).indexOf("not \"some\""), -1);
    EXPECT_NE(code, 0);

    // Uninstall removes every manifest written, including the one forced by =all.
    const QString removed = runTessaly({"--uninstall-browser-link"}, home.path(), &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(removed.contains("removed " + chromium)) << removed.toStdString();
    EXPECT_FALSE(QFile::exists(chromium));
    EXPECT_FALSE(QFile::exists(firefox));
    EXPECT_FALSE(QFile::exists(chrome));
    // The help text lists the install option.
    EXPECT_TRUE(runTessaly({"--help"}, home.path(), &code).contains("--install-browser-link"));
}

// Firefox keeps a fresh profile in the XDG configuration folder and then reads its manifests
// there; a profile in ~/.mozilla has them beside it.
TEST(BrowserLinkInstall, FirefoxIsFoundInEachPlaceItKeepsItsProfiles) {
    struct Case {
        const char* profiles;
        const char* manifest;  // where Firefox ESR 153 reads it
    };
    const Case cases[] = {
        {".config/mozilla/firefox", ".mozilla/native-messaging-hosts/org.tessaly.tessaly.json"},
        {".mozilla/firefox", ".mozilla/native-messaging-hosts/org.tessaly.tessaly.json"},
    };
    // Both profile places lead to the same manifest under .mozilla, and it is reported exactly
    // once, not once for each place found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profiles);
        QTemporaryDir home;
        QDir(home.path()).mkpath(c.profiles);
        int code = -1;
        const QString out = runTessaly({"--install-browser-link"}, home.path(), &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains("Firefox: wrote " + home.filePath(c.manifest))) << out.toStdString();
        EXPECT_FALSE(out.contains("Firefox: not set up")) << out.toStdString();
        EXPECT_TRUE(QFile::exists(home.filePath(c.manifest)));
        EXPECT_EQ(out.count("Firefox: wrote " + home.filePath(c.manifest)), 1) << out.toStdString();
    }
    QTemporaryDir none;
    int code = -1;
    // With neither place present, the Firefox family is reported as not set up once, naming the
    // missing .config/mozilla folder.
    const QString out = runTessaly({"--install-browser-link"}, none.path(), &code);
    EXPECT_EQ(out.count("Firefox: not set up"), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("no " + none.filePath(".config/mozilla"))) << out.toStdString();
}

TEST(BrowserLinkInstall, AFolderThatCannotBeWrittenIsAClearFailure) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(".mozilla");
    QFile blocker(home.filePath(".mozilla/native-messaging-hosts"));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    int code = -1;
    const QString out = runTessaly({"--install-browser-link"}, home.path(), &code);
    // A file where the manifest folder should be makes creating that folder fail, giving a nonzero
    // exit and "could not be made" in the output.
    EXPECT_NE(code, 0);
    EXPECT_TRUE(out.contains("could not be made")) << out.toStdString();
}

}  // namespace
}  // namespace tessaly::extension
