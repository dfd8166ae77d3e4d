#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace tessaly {
namespace {

// Runs the built program with a private settings folder; returns its exit code (-1 when it did
// not end within the bound, in which case it is killed).
int runProgram(const QStringList& args, const QString& configHome, QByteArray* out = nullptr) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configHome);
    env.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
    p.setProcessEnvironment(env);
    p.start(TESSALY_PROGRAM, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitCode();
}

TEST(Program, ACommandLineThatIsNoLaunchEndsAtOnceAndStillWritesTheSettingsEntry) {
    for (const QStringList& args : {QStringList{"http://host/page.html", "iv"}, QStringList{"http://host/page.html"},
                                    QStringList{"http://host/page.html", "IV", ""}}) {
        QTemporaryDir config;
        EXPECT_EQ(runProgram(args, config.path()), 0) << args.join(' ').toStdString();
        QFile settings(config.path() + "/Quillet/Quillet.conf");
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << args.join(' ').toStdString();
        const QByteArray text = settings.readAll();
        EXPECT_TRUE(text.contains("[WebSite]")) << text.toStdString();
        EXPECT_TRUE(text.contains("Url=http://127.0.0.1:9/Quillet")) << text.toStdString();
    }
}

TEST(Program, HelpPrintsTheUsage) {
    QTemporaryDir config;
    QByteArray out;
    EXPECT_EQ(runProgram({"--help"}, config.path(), &out), 0);
    EXPECT_TRUE(out.contains("ADDRESS IV"));
}

}  // namespace
}  // namespace tessaly
