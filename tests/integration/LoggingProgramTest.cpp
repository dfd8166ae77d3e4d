#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

// The program's log messages: off at debug level unless QT_LOGGING_RULES switches a category on,
// and never in the way of the program's own output.

namespace tessaly {
namespace {

TEST(LoggingProgram, DebugMessagesAreOffUntilTheirCategoryIsSwitchedOn) {
    QTcpServer s;
    ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(s.serverPort());
    s.close();
    const QString asked = "tessaly.devtools: GET http://127.0.0.1:" + port + "/json/version failed:";
    struct Case {
        const char* rules;  // nullptr: QT_LOGGING_RULES unset
        bool devtoolsShown;
    };
    const Case cases[] = {
        {nullptr, false},
        {"tessaly.devtools.debug=true", true},
        {"tessaly.*.debug=true", true},
        {"tessaly.albums.debug=true", false},
        {"tessaly.*.debug=true;tessaly.devtools.debug=false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules ? c.rules : "(no rules)");
        QTemporaryDir home;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", home.path());
        e.insert("XDG_CONFIG_HOME", home.path() + "/config");
        e.insert("XDG_DATA_HOME", home.path() + "/data");
        e.insert("TESSALY_DEVTOOLS", "127.0.0.1:" + port);
        e.remove("QT_LOGGING_RULES");
        if (c.rules) e.insert("QT_LOGGING_RULES", c.rules);
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(TESSALY_PROGRAM, {"--list-pages"});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        // The message that ends the command is printed whatever the rules say.
        EXPECT_TRUE(err.contains("tessaly: ") && err.contains("127.0.0.1:" + port)) << err.toStdString();
        EXPECT_EQ(err.contains(asked), c.devtoolsShown) << err.toStdString();
        if (!c.rules) {
            EXPECT_FALSE(err.contains("tessaly.")) << err.toStdString();
        }
    }
}

}  // namespace
}  // namespace tessaly
