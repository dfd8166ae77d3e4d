#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "integration/AlbumFixture.h"
#include "support/GuiHelpers.h"

namespace tessaly {
namespace {

// Starts the program for a page with its data folder in `home`; the caller stops it.
void start(QProcess& p, const QStringList& args, const QString& home, const QString& envDb = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
    env.remove("TESSALY_ALBUM_DB");
    if (!envDb.isEmpty()) env.insert("TESSALY_ALBUM_DB", envDb);
    p.setProcessEnvironment(env);
    p.start(TESSALY_PROGRAM, args);
    ASSERT_TRUE(p.waitForStarted(10000));
}

// The number of tables in the file, or -1 while it cannot be read.
int tableCount(const QString& path) {
    if (!QFile::exists(path)) return -1;
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", -1, &s, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            count = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
}

void stop(QProcess& p) {
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
}

TEST(AlbumDatabaseProgram, TheWindowOpensTheDatabaseWhereTheOptionOrEnvironmentSays) {
    struct Case {
        const char* what;
        QStringList args;
        bool env;
        QString expected;  // relative to the home folder
    } cases[] = {
        {"option", {"--album-db=@/chosen/albums.db", "http://host/page.html", "IV"}, false, "/chosen/albums.db"},
        {"environment", {"http://host/page.html", "IV"}, true, "/from-env.db"},
        {"data folder", {"http://host/page.html", "IV"}, false, "/data/Tessaly/albums.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        QStringList args = c.args;
        args.replaceInStrings("@", home.path());
        QProcess p;
        start(p, args, home.path(), c.env ? home.path() + "/from-env.db" : QString());
        const QString db = home.path() + c.expected;
        const bool made = test::pumpUntil([&] { return tableCount(db) == 3; }, 30000);
        stop(p);
        EXPECT_TRUE(made) << db.toStdString() << " holds " << tableCount(db) << " tables";
    }
}

TEST(AlbumDatabaseProgram, NoDatabaseIsMadeWithoutTheWindowAndAFailureIsToldOnStart) {
    QTemporaryDir home;
    QProcess quick;
    start(quick, {"http://host/page.html"}, home.path());
    ASSERT_TRUE(quick.waitForFinished(30000));
    EXPECT_FALSE(QFile::exists(home.path() + "/data/Tessaly/albums.db"));

    QFile blocker(home.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    QProcess p;
    start(p, {"--album-db=" + home.path() + "/file/albums.db", "http://host/page.html", "IV"}, home.path());
    QByteArray err;
    const bool told = test::pumpUntil(
        [&] {
            err += p.readAllStandardError();
            return err.contains("could not be opened");
        },
        30000);
    stop(p);
    EXPECT_TRUE(told) << err.toStdString();
    EXPECT_TRUE(err.contains(("tessaly: The album database " + home.path() + "/file/albums.db").toUtf8()));
}

}  // namespace
}  // namespace tessaly
