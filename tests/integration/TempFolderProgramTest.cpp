/*
 * Runs the built program as a child process with its temporary, configuration and data folders
 * redirected into fresh temporary directories. It then checks how the program handles Tessaly-*
 * folders marked by an owner file that holds a process id. makeOwnedFolder writes such markers and
 * foldersOf finds the ones for a given id, which is also how the program's own folder is
 * recognised. The whole run is repeated for SIGTERM, SIGINT and SIGHUP.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <unistd.h>

#include "support/GuiHelpers.h"

namespace tessaly {
namespace {

// Makes TMP/NAME with an owner file naming `pid`.
void makeOwnedFolder(const QString& tmp, const QString& name, qint64 pid) {
    ASSERT_TRUE(QDir(tmp).mkpath(name));
    QFile owner(tmp + "/" + name + "/owner");
    ASSERT_TRUE(owner.open(QIODevice::WriteOnly));
    // The id is written as decimal text followed by a newline; foldersOf trims the newline before
    // parsing it.
    owner.write(QByteArray::number(pid) + "\n");
}

// The Tessaly-* folders in `tmp` whose owner file names `pid`.
QStringList foldersOf(const QString& tmp, qint64 pid) {
    QStringList out;
    for (const QString& name : QDir(tmp).entryList({"Tessaly-*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile owner(tmp + "/" + name + "/owner");
        // A folder without an owner file fails the open and is skipped; owner text that is not a
        // number parses as 0.
        if (owner.open(QIODevice::ReadOnly) && owner.readAll().trimmed().toLongLong() == pid) out << name;
    }
    return out;
}

// The program's temporary folder is gone after SIGTERM, SIGINT or SIGHUP, as at a normal end;
// at its start the program removes folders whose owner has ended and leaves the others.
TEST(TempFolderProgram, ASignalRemovesTheTemporaryFolderAndAStartRemovesStaleOnes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home, tmp;
        ASSERT_TRUE(home.isValid() && tmp.isValid());
        QProcess ended;
        // A `true` process that has already finished supplies the id of an owner that has ended,
        // for the stale folder.
        ended.start("true", QStringList{});
        ASSERT_TRUE(ended.waitForStarted(10000));
        const qint64 endedPid = ended.processId();
        ASSERT_TRUE(ended.waitForFinished(10000));
        makeOwnedFolder(tmp.path(), "Tessaly-crashed", endedPid);
        makeOwnedFolder(tmp.path(), "Tessaly-running", ::getpid());
        ASSERT_TRUE(QDir(tmp.path()).mkpath("Tessaly-unknown"));

        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        // TMPDIR points the program at the test's folder, and the XDG paths keep its settings and
        // data out of the user's own.
        env.insert("TMPDIR", tmp.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
        p.setProcessEnvironment(env);
        p.start(TESSALY_PROGRAM, {"http://host/page.html", "IV"});
        ASSERT_TRUE(p.waitForStarted(10000));
        // The program's folder is recognised by an owner file naming the child's id; up to 30
        // seconds are allowed for it to appear.
        const bool made = test::pumpUntil([&] { return !foldersOf(tmp.path(), p.processId()).isEmpty(); }, 30000);
        EXPECT_TRUE(made);
        EXPECT_FALSE(QDir(tmp.path() + "/Tessaly-crashed").exists()) << "its owner has ended";
        EXPECT_TRUE(QDir(tmp.path() + "/Tessaly-running").exists()) << "its owner runs";
        EXPECT_TRUE(QDir(tmp.path() + "/Tessaly-unknown").exists()) << "no owner is known";

        // The folder names are taken while the program still runs: once it has ended, processId()
        // returns 0 and its folders could no longer be matched.
        const QStringList mine = foldersOf(tmp.path(), p.processId());
        ::kill(static_cast<pid_t>(p.processId()), signal);
        const bool ended2 = p.waitForFinished(30000);
        // A program that does not end on the signal is killed so that it does not outlive the run.
        if (!ended2) p.kill();
        EXPECT_TRUE(ended2) << "the signal ends the program";
        // NormalExit means the program caught the signal and ended by itself; a process ended by
        // the signal's default action would report CrashExit.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        for (const QString& name : mine) EXPECT_FALSE(QDir(tmp.path() + "/" + name).exists()) << name.toStdString();
    }
}

}  // namespace
}  // namespace tessaly
