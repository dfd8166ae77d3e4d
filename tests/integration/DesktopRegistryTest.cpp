/*
 * Tests the About window's System Info through DesktopRegistry, which reads an INI file in a
 * temporary directory and searches a list of program directories, and its program start through
 * QtProcessStarter. Each test gets a fresh directory with an empty bin folder, writes shell
 * scripts that leave a marker file beside themselves when run, and checks either the value read or
 * the marker appearing. Reads go through frmAbout::GetKeyValue with no process starter; starts go
 * through StartSysInfo, and failures are seen as messages recorded by ScriptedPrompts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "desktop/DesktopRegistry.h"
#include "desktop/QtProcessStarter.h"
#include "preview_window/frmAbout.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

// The About window's System Info over the desktop registry and a real process start.
class DesktopRegistryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString iniFile;
    QString binDir;
    test::ScriptedPrompts prompts;
    QtProcessStarter processes;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        iniFile = dir.filePath("registry.ini");
        binDir = dir.filePath("bin");
        QDir().mkpath(binDir);
    }

    // An executable script that writes `marker` beside itself when it runs.
    QString writeProgram(const QString& path, const QString& marker = "started") {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // "$(dirname "$0")" puts the marker in the script's own folder, wherever the script is
        // started from.
        f.write(QString("#!/bin/sh\necho ran > \"$(dirname \"$0\")/%1\"\n").arg(marker).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    void writeIni(const QString& text) {
        QFile f(iniFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    std::string read(DesktopRegistry& registry, const char* key, const char* name, bool* ok = nullptr) {
        frmAbout about{AboutServices{&prompts, &registry, nullptr}};
        // Starting from "before" makes an expected "" prove that GetKeyValue itself cleared the
        // value on a failed read.
        std::string value = "before";
        const bool read = about.GetKeyValue(HKEY_LOCAL_MACHINE, key, name, value);
        if (ok) *ok = read;
        return value;
    }
};

TEST_F(DesktopRegistryTest, TheSystemInfoProgramIsTheFirstOneFoundOnThePath) {
    DesktopRegistry registry(iniFile, {binDir});
    bool ok = true;
    EXPECT_EQ(read(registry, kSysInfoKey, kSysInfoValue, &ok), "");
    EXPECT_FALSE(ok) << "no program, no file: the key does not exist";

    const QString kinfocenter = writeProgram(binDir + "/kinfocenter");
    // bin is the only search folder; a program found there is reported by its full path.
    EXPECT_EQ(read(registry, kSysInfoKey, kSysInfoValue), kinfocenter.toStdString());
    const QString hardinfo = writeProgram(binDir + "/hardinfo");
    // Once both files exist, hardinfo is the answer, so the choice follows a fixed order of
    // preference, not the order in which the files appeared.
    EXPECT_EQ(read(registry, kSysInfoKey, kSysInfoValue), hardinfo.toStdString());
    EXPECT_EQ(read(registry, kSysInfoLocationKey, kSysInfoLocationValue, &ok), "");
    EXPECT_FALSE(ok);

    // The file wins, and names match in any letter case.
    writeIni("; tools\n[hkey_local_machine\\software\\microsoft\\shared tools\\msinfo]\npath = /opt/info/run\n");
    EXPECT_EQ(read(registry, kSysInfoKey, kSysInfoValue), "/opt/info/run");
    EXPECT_EQ(read(registry, kSysInfoKey, "Other", &ok), "");
    EXPECT_FALSE(ok);
}

TEST_F(DesktopRegistryTest, SystemInfoStartsTheProgramTheFileNamesAsOneArgumentlessProcess) {
    // The folder name holds a space and ";", so starting the program through a shell would split
    // the path.
    const QString programDir = dir.filePath("sys info; rm -rf x");  // no shell ever sees this path
    QDir().mkpath(programDir);
    const QString program = writeProgram(programDir + "/info tool");
    writeIni("[SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\nPATH=" + program + "\n");
    DesktopRegistry registry(iniFile, {binDir});
    frmAbout about{AboutServices{&prompts, &registry, &processes}};
    about.StartSysInfo();
    EXPECT_TRUE(test::pumpUntil([&] { return QFile::exists(programDir + "/started"); }, 10000));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(DesktopRegistryTest, TheSecondKeyNamesAFolderWithTheProgramFile) {
    const QString folder = dir.filePath("tools");
    QDir().mkpath(folder);
    writeIni("[SOFTWARE\\Microsoft\\Shared Tools Location]\nMSINFO=" + folder + "\n");
    DesktopRegistry registry(iniFile, {binDir});
    frmAbout about{AboutServices{&prompts, &registry, &processes}};

    // The folder holds no MSINFO32.EXE yet, so the start fails with the message.
    about.StartSysInfo();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{kSysInfoUnavailable});

    writeProgram(folder + "/MSINFO32.EXE");
    prompts.shown.clear();
    about.StartSysInfo();
    EXPECT_TRUE(test::pumpUntil([&] { return QFile::exists(folder + "/started"); }, 10000));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(DesktopRegistryTest, AProgramThatCannotStartGivesTheMessage) {
    // A PATH entry naming a file that does not exist gives the same message as having no program
    // at all.
    writeIni("[SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\nPATH=" + dir.filePath("missing") + "\n");
    DesktopRegistry registry(iniFile, {binDir});
    frmAbout about{AboutServices{&prompts, &registry, &processes}};
    about.StartSysInfo();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{kSysInfoUnavailable});
}

}  // namespace
}  // namespace tessaly
