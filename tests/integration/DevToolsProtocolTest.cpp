/*
 * Checks the helpers that build and read DevTools protocol messages and that choose the debugging
 * endpoint, by feeding them fixed JSON and text and comparing the results. Built commands are
 * parsed back into QJsonObject, so comparisons ignore key order and spacing. Incoming text is
 * sorted into replies, events or invalid input. Target lists, evaluation results, element rows and
 * resource trees are each read from literal answers. Endpoint texts are parsed, ranked and
 * resolved, and the last step writes an active-port file into a temporary folder.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "devtools/DevToolsEndpoint.h"
#include "devtools/DevToolsProtocol.h"
#include "shared/Failure.h"

// The DevTools messages and the endpoint setting, against canned text: no browser needed.

namespace tessaly::devtools {
namespace {

// Turns a JSON literal into an object for expectations; malformed text or a non-object top level
// gives an empty object rather than throwing, so a typo in an expected literal shows up as a
// mismatch.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// An empty params object and an empty session id leave those keys out of the command entirely;
// they do not appear as empty values.
TEST(DevToolsProtocol, CommandsCarryIdMethodParamsAndSessionOnlyWhenGiven) {
    const QJsonObject withSession = QJsonDocument::fromJson(
        buildCommand(7, {"Runtime.evaluate", {{"expression", "1+1"}}, "S1"})).object();
    EXPECT_EQ(withSession, object(R"({"id":7,"method":"Runtime.evaluate","params":{"expression":"1+1"},"sessionId":"S1"})"));
    const QJsonObject bare = QJsonDocument::fromJson(buildCommand(8, {"Target.getTargets", {}, {}})).object();
    EXPECT_EQ(bare, object(R"({"id":8,"method":"Target.getTargets"})"));
}

TEST(DevToolsProtocol, RepliesEventsAndErrorsAreToldApart) {
    // A reply is recognised by its id, and it keeps both its result object and the session it came
    // from.
    const Incoming reply = parseMessage(R"({"id":3,"result":{"targetId":"T"},"sessionId":"S"})");
    EXPECT_EQ(reply.kind, Incoming::Kind::Reply);
    EXPECT_EQ(reply.id, 3);
    EXPECT_FALSE(reply.failed);
    EXPECT_EQ(reply.result.value("targetId").toString(), "T");
    EXPECT_EQ(reply.sessionId, "S");

    // An error answer is still a reply to its id but is marked failed; the expected text joins
    // message and data as "message (data)", and the numeric code does not appear in it.
    const Incoming error = parseMessage(R"({"id":4,"error":{"code":-32602,"message":"No target with given id found","data":"x"}})");
    EXPECT_TRUE(error.failed);
    EXPECT_EQ(error.errorMessage, "No target with given id found (x)");

    const Incoming event = parseMessage(R"({"method":"Target.targetDestroyed","params":{"targetId":"T"}})");
    EXPECT_EQ(event.kind, Incoming::Kind::Event);
    EXPECT_EQ(event.method, "Target.targetDestroyed");
    EXPECT_EQ(event.params.value("targetId").toString(), "T");

    // Each junk input fails for a different reason: empty text, text that is not JSON, a JSON
    // array, and an object with neither id nor method; the input itself is streamed so a failure
    // names it.
    for (const char* junk : {"", "not json", "[1,2]", R"({"neither":1})"})
        EXPECT_EQ(parseMessage(junk).kind, Incoming::Kind::Invalid) << junk;
}

TEST(DevToolsProtocol, OnlyTabsThePersonBrowsesInAreWebPages) {
    // Ten targets, one for each kind the filter must judge; the tab-type entry repeats page 1's
    // URL to show that the URL alone does not make a web page.
    const std::vector<TargetInfo> targets = parseTargetList(object(R"({"targetInfos":[
        {"targetId":"1","type":"page","url":"http://127.0.0.1/a.html","title":"A"},
        {"targetId":"2","type":"page","url":"file:///tmp/b.html","title":"B"},
        {"targetId":"3","type":"page","url":"about:blank","title":""},
        {"targetId":"4","type":"page","url":"devtools://devtools/bundled/inspector.html","title":"DevTools"},
        {"targetId":"5","type":"page","url":"chrome-extension://abc/popup.html","title":"Ext"},
        {"targetId":"6","type":"browser_ui","url":"chrome://omnibox-popup.top-chrome/","title":"Omnibox Popup"},
        {"targetId":"7","type":"service_worker","url":"http://127.0.0.1/sw.js","title":""},
        {"targetId":"8","type":"iframe","url":"http://other/frame.html","title":""},
        {"targetId":"9","type":"tab","url":"http://127.0.0.1/a.html","title":"A"},
        {"targetId":"10","type":"background_page","url":"chrome-extension://abc/bg.html","title":""}]})"));
    // Parsing keeps every target in order, whatever its type; the filtering happens only in
    // isWebPageTarget.
    ASSERT_EQ(targets.size(), 10u);
    EXPECT_EQ(targets[0].id, "1");
    EXPECT_EQ(targets[0].url, "http://127.0.0.1/a.html");
    EXPECT_EQ(targets[0].title, "A");
    // Indexed like targets: only the first three, the http, file and about:blank pages, count as
    // web pages, and the index is streamed so a mismatch points at its entry.
    const bool expected[] = {true, true, true, false, false, false, false, false, false, false};
    for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(isWebPageTarget(targets[i]), expected[i]) << i;
}

TEST(DevToolsProtocol, VersionAnswerNamesTheBrowserSocket) {
    // The socket URL is taken from webSocketDebuggerUrl. An answer without that key and text that
    // is not JSON both throw Failure rather than yielding an empty URL.
    EXPECT_EQ(browserSocketUrl(R"({"Browser":"Chrome/156","webSocketDebuggerUrl":"ws://127.0.0.1:9222/devtools/browser/x"})"),
              "ws://127.0.0.1:9222/devtools/browser/x");
    EXPECT_THROW(browserSocketUrl(R"({"Browser":"Chrome/156"})"), Failure);
    EXPECT_THROW(browserSocketUrl("<html>"), Failure);
}

TEST(DevToolsProtocol, EvaluationGivesTheValueOrTheScriptsException) {
    // Evaluation asks for the result by value, so a string result arrives directly as the value
    // text.
    EXPECT_EQ(evaluateParams("1").value("returnByValue").toBool(), true);
    EXPECT_EQ(evaluationValue(object(R"({"result":{"type":"string","value":"[]"}})")).toString(), "[]");
    try {
        // When exceptionDetails is present, the call throws, and the description of the script's
        // exception is carried in the failure text.
        evaluationValue(object(R"({"result":{"type":"object"},"exceptionDetails":{"text":"Uncaught",
            "exception":{"description":"TypeError: x is not a function"}}})"));
        // Reached only if evaluationValue returned normally.
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_NE(f.description().find("TypeError: x is not a function"), std::string::npos);
    }
}

TEST(DevToolsProtocol, ElementRowsAreReadAndMalformedOnesRefused) {
    // Rows are [src, fileSize, height, width], so height is third and width fourth; the size stays
    // a string, and an empty one means unknown.
    const auto values = parseElementValues(R"([["http://h/a.png","1234",10,20],["","",0,0]])");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].src, "http://h/a.png");
    EXPECT_EQ(values[0].fileSize, "1234");
    EXPECT_EQ(values[0].height, 10);
    EXPECT_EQ(values[0].width, 20);
    EXPECT_EQ(values[1].fileSize, "");
    EXPECT_TRUE(parseElementValues("[]").empty());
    // An empty array gives no rows, but empty text, an object, a row of three fields instead of
    // four, and JSON null are all refused.
    for (const char* bad : {"", "{}", R"([["a","1",2]])", "null"}) EXPECT_THROW(parseElementValues(bad), Failure) << bad;
}

TEST(DevToolsProtocol, ResourceTreeSizesFillOnlyWhatThePageCouldNotTell) {
    // The walk includes child frames and keeps only Image resources that did not fail and have an
    // image MIME type: cross.png (900) and the child's in-frame.gif (42) remain, missing.png drops
    // for text/html, failed.png for its flag, and script.js for its type.
    const auto sizes = imageContentSizes(object(R"({"frameTree":{
        "frame":{"id":"F"},
        "resources":[
          {"url":"http://other/cross.png","type":"Image","mimeType":"image/png","contentSize":900},
          {"url":"http://h/missing.png","type":"Image","mimeType":"text/html","contentSize":120},
          {"url":"http://h/failed.png","type":"Image","mimeType":"image/png","contentSize":50,"failed":true},
          {"url":"http://h/script.js","type":"Script","mimeType":"text/javascript","contentSize":77}],
        "childFrames":[{"frame":{"id":"C"},"resources":[
          {"url":"http://third/in-frame.gif","type":"Image","mimeType":"image/gif","contentSize":42}]}]}})"));
    EXPECT_EQ(sizes, (std::map<QString, qint64>{{"http://other/cross.png", 900}, {"http://third/in-frame.gif", 42}}));

    // One row for each case fillMissingSizes meets: a size already known, a missing size the map
    // has, a missing size the map lacks, a data URL, and an empty source.
    std::vector<ElementValues> values = {{"http://h/same.png", "100", 1, 1},
                                         {"http://other/cross.png", "", 1, 1},
                                         {"http://h/missing.png", "", 0, 0},
                                         {"data:image/gif;base64,R0lG", "", 1, 1},
                                         {"", "", 0, 0}};
    // A single row with a real source and no size is enough to make the resource tree worth asking
    // for.
    EXPECT_TRUE(needsResourceSizes(values));
    // Only row 1 gains a size (900). Row 0 keeps its own 100, row 2's URL was filtered out of the
    // map, and the data URL and empty source get nothing, so the returned count is 1.
    EXPECT_EQ(fillMissingSizes(values, sizes), 1);
    EXPECT_EQ(values[0].fileSize, "100");
    EXPECT_EQ(values[1].fileSize, "900");
    EXPECT_EQ(values[2].fileSize, "");
    // Nothing qualifies here: the data URL and empty source are skipped, and the only http row
    // already has a size.
    EXPECT_FALSE(needsResourceSizes({{"data:x", "", 0, 0}, {"", "", 0, 0}, {"http://h/a.png", "5", 0, 0}}));
}

TEST(DevToolsProtocol, PicturesOfTheTreeKeepTheirFrameAndContentIsDecoded) {
    // Each kept picture records its frame id, size and MIME type. Of the five resources only p.png
    // (MAIN) and q.svg (CHILD) remain: broken.png has a non-image type, cut.png was canceled and
    // s.css is a stylesheet.
    const auto pictures = pictureResources(object(R"({"frameTree":{
        "frame":{"id":"MAIN"},
        "resources":[
          {"url":"http://a/p.png","type":"Image","mimeType":"image/png","contentSize":120},
          {"url":"http://a/broken.png","type":"Image","mimeType":"text/html","contentSize":40},
          {"url":"http://a/cut.png","type":"Image","mimeType":"image/png","contentSize":9,"canceled":true},
          {"url":"http://a/s.css","type":"Stylesheet","mimeType":"text/css","contentSize":9}],
        "childFrames":[{"frame":{"id":"CHILD"},"resources":[
          {"url":"http://b/q.svg","type":"Image","mimeType":"image/svg+xml","contentSize":30}]}]}})"));
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures.at("http://a/p.png").frameId, "MAIN");
    EXPECT_EQ(pictures.at("http://a/p.png").size, 120);
    EXPECT_EQ(pictures.at("http://b/q.svg").frameId, "CHILD");
    EXPECT_EQ(pictures.at("http://b/q.svg").mimeType, "image/svg+xml");
    // base64Encoded decides whether content is decoded from base64 or taken as its raw text bytes,
    // as the SVG case shows.
    EXPECT_EQ(resourceContentBytes(object(R"({"content":"iVBORw==","base64Encoded":true})")), QByteArray("\x89PNG"));
    EXPECT_EQ(resourceContentBytes(object(R"({"content":"<svg/>","base64Encoded":false})")), QByteArray("<svg/>"));
}

TEST(DevToolsProtocol, SaveNamesComeFromTheTitle) {
    // The ':' and '/' in the title become '_', the rest of the title is kept, and .mhtml is
    // appended.
    EXPECT_EQ(suggestedSaveName("My page: a/b"), "My page_ a_b.mhtml");
    // A title of only spaces falls back to the name page.
    EXPECT_EQ(suggestedSaveName("  "), "page.mhtml");
}

TEST(DevToolsEndpoint, ConfiguredTextsAreReadAndNonLoopbackRefused) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        bool usable;
    } cases[] = {
        {"9333", "127.0.0.1", 9333, true},
        {"127.0.0.1:9444", "127.0.0.1", 9444, true},
        {"localhost:9000", "localhost", 9000, true},
        {"127.0.0.2:9222", "127.0.0.2", 9222, true},
        {"[::1]:9222", "::1", 9222, true},
        {"192.168.1.5:9222", "192.168.1.5", 9222, false},
        {"example.com:9222", "example.com", 9222, false},
        {"0.0.0.0:9222", "0.0.0.0", 9222, false},
        {"127.0.0.1", "127.0.0.1", 9222, false},
        {"not a port", "127.0.0.1", 9222, false},
        {"70000", "127.0.0.1", 9222, false},
    };
    for (const Case& c : cases) {
        const DevToolsEndpoint e = parseDevToolsEndpoint(c.text, "test");
        // The refusal text is printed with a failing case; host and port are only compared for
        // usable cases.
        EXPECT_EQ(e.usable(), c.usable) << c.text << ": " << e.refusal.toStdString();
        if (c.usable) {
            EXPECT_EQ(e.host, c.host) << c.text;
            EXPECT_EQ(e.port, c.port) << c.text;
        }
    }
    // The refusal text for a non-loopback host contains the word loopback.
    EXPECT_NE(parseDevToolsEndpoint("192.168.1.5:9222", "test").refusal.indexOf("loopback"), -1);
}

TEST(DevToolsEndpoint, OptionBeatsEnvironmentBeatsSettingBeatsDefault) {
    EXPECT_EQ(chooseDevToolsEndpoint("1111", "2222", "3333").port, 1111);
    EXPECT_EQ(chooseDevToolsEndpoint("", "2222", "3333").port, 2222);
    EXPECT_EQ(chooseDevToolsEndpoint(" ", "", "3333").port, 3333);
    const DevToolsEndpoint fallback = chooseDevToolsEndpoint("", "", "");
    EXPECT_EQ(fallback.label(), "127.0.0.1:9222");
    EXPECT_TRUE(fallback.usable());
}

TEST(DevToolsEndpoint, AnActivePortFileNamesPortAndSocket) {
    QTemporaryDir dir;
    const QString path = dir.filePath("DevToolsActivePort");
    // A path given as the environment text is kept as an active-port file rather than read as
    // host:port, and it is only read when the endpoint is resolved.
    const DevToolsEndpoint e = chooseDevToolsEndpoint("", path, "");
    EXPECT_EQ(e.activePortFile, path);
    EXPECT_THROW(resolveDevToolsEndpoint(e), Failure);  // no browser wrote it yet
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("41234\n/devtools/browser/abc-def\n");
    f.close();
    const ResolvedEndpoint r = resolveDevToolsEndpoint(e);
    EXPECT_EQ(r.port, 41234);
    EXPECT_EQ(r.socketUrl.toString(), "ws://127.0.0.1:41234/devtools/browser/abc-def");
    // A non-loopback endpoint is refused again at resolving time, so it throws instead of
    // connecting.
    EXPECT_THROW(resolveDevToolsEndpoint(parseDevToolsEndpoint("10.0.0.1:9222", "test")), Failure);
}

}  // namespace
}  // namespace tessaly::devtools
