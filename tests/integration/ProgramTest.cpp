/*
 * Runs the built Tessaly program as a child process and checks its exit status, standard streams
 * and written files. The cases cover command lines that are no page launch, help, the version and
 * bad options. runProgram gives each run a private config and data folder inside a temporary
 * directory. This keeps the settings written in one case from reaching another, and lets a test
 * check exactly what the program created.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace tessaly {
namespace {

// Runs the built program with a private settings folder; returns its exit code (-1 when it did
// not end within the bound, in which case it is killed). Without `display` it gets none: a
// program that opened a window would abort.
int runProgram(const QStringList& args, const QString& configHome, QByteArray* out = nullptr, QByteArray* err = nullptr,
               bool display = true) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    // Settings and data both go under configHome, so the temporary directory holds everything the
    // program writes.
    env.insert("XDG_CONFIG_HOME", configHome);
    env.insert("XDG_DATA_HOME", configHome + "/data");
    env.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
    // With the display variables gone and xcb forced, Qt cannot connect if the program tries to
    // open a window, so a passing case proves that it opened none.
    if (!display) {
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    p.setProcessEnvironment(env);
    p.start(TESSALY_PROGRAM, args);
    // On timeout the child is killed and reaped before -1 is returned, so no process outlives the
    // test.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    // The streams are read only after the process has finished, so they hold all of its output.
    if (out) *out = p.readAllStandardOutput();
    if (err) *err = p.readAllStandardError();
    return p.exitCode();
}

// A bare address (no " IV") ends at once with one line on how Tessaly is started for a page.
TEST(Program, ACommandLineThatIsNoLaunchSaysHowTessalyIsStartedEndsWithStatus2AndStillWritesTheSettingsEntry) {
    // Three refused forms: a lone address, a lowercase marker as a separate argument, and an extra
    // empty argument after IV.
    for (const QStringList& args : {QStringList{"https://example.org/"}, QStringList{"http://host/page.html", "iv"},
                                    QStringList{"http://host/page.html", "IV", ""}}) {
        QTemporaryDir config;
        QByteArray err;
        EXPECT_EQ(runProgram(args, config.path(), nullptr, &err), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(err.contains("tessaly: Tessaly is started for a page as tessaly 'ADDRESS IV' (the page's address, "
                                 "a blank and IV), by the browser's Tessaly button or from a shell; tessaly alone "
                                 "opens its start window.\n"))
            << args.join(' ').toStdString() << ": " << err.toStdString();
        // Standard error holds exactly one tagged line.
        EXPECT_EQ(err.count("tessaly: "), 1) << err.toStdString();
        // Even a refused command line leaves a settings file whose site URL is TESSALY_SITE_ROOT
        // plus /Quillet.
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

TEST(Program, VersionAndWrongOptionsNeedNoDisplayAndWriteNothing) {
    const struct {
        QStringList args;
        int exitCode;
        QByteArray out;  // expected standard output, exactly
        QByteArray err;  // expected within standard error
    } cases[] = {
        {{"--version"}, 0, "tessaly " TESSALY_VERSION "\n", ""},
        {{"--bogus", "http://host/page.html IV"}, 2, "", "tessaly: Unknown option 'bogus'."},
        {{"--album-db"}, 2, "", "tessaly: Missing value after '--album-db'."},
        {{"--list-pages=1"}, 2, "", "tessaly: Unexpected value after '--list-pages'."},
    };
    for (const auto& c : cases) {
        QTemporaryDir config;
        QByteArray out, err;
        const std::string args = c.args.join(' ').toStdString();
        // Run without a display, so none of these paths may open a window.
        EXPECT_EQ(runProgram(c.args, config.path(), &out, &err, false), c.exitCode) << args << ": " << err.toStdString();
        EXPECT_EQ(out, c.out) << args;
        EXPECT_TRUE(err.contains(c.err)) << args << ": " << err.toStdString();
        // Every refused option also prints the usage.
        if (c.exitCode == 2) {
            EXPECT_TRUE(err.contains("Usage: tessaly [OPTIONS]")) << args;
        }
        // The config folder must stay entirely empty, hidden entries included, unlike the refused
        // launches above, which write settings.
        EXPECT_TRUE(QDir(config.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << args << ": nothing is written";
    }
}

}  // namespace
}  // namespace tessaly
