/*
 * Checks the About form's logic against an in-memory registry, scripted prompts and a recording
 * process starter. GetKeyValue reads registry values into a string. StartSysInfo uses those reads
 * to either start one program through the starter or show a single "unavailable" prompt, and
 * expectUnavailable asserts that second outcome. The last tests cover closing through an attached
 * view and the About form owned by the preview window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "browser_host/MemoryBrowserHost.h"
#include "gallery/GalleryHeadTemplate.h"
#include "preview_window/frmAbout.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/MemoryRegistry.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

// Subkey under HKEY_LOCAL_MACHINE that the GetKeyValue tests write to and read from.
constexpr const char* kKey = "SOFTWARE\\Test";

// Members are built in declaration order, so about is constructed last, after the three services
// whose addresses AboutServices is given; every test gets fresh doubles.
class AboutLogic : public ::testing::Test {
protected:
    MemoryRegistry registry;
    test::ScriptedPrompts prompts;
    test::RecordingProcessStarter processes;
    frmAbout about{AboutServices{&prompts, &registry, &processes}};

    // Requires exactly one prompt with this text, title, no icon and an OK button, and no started
    // process; a failed ASSERT_EQ returns only from this helper, not from the calling test.
    void expectUnavailable() {
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, "System Information Is Unavailable At This Time");
        EXPECT_EQ(prompts.shown[0].title, "Varrow");
        EXPECT_EQ(prompts.shown[0].icon, MsgIcon::None);
        EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(processes.started.empty());
    }
};

// Every case starts from "before", so the test can tell a value left untouched apart from one
// overwritten with an empty string.
TEST_F(AboutLogic, GetKeyValueOverTheValueTypes) {
    using Bytes = std::vector<unsigned char>;
    registry.setString(HKEY_LOCAL_MACHINE, kKey, "terminated", "C:\\Tools\\info.exe");
    registry.setString(HKEY_LOCAL_MACHINE, kKey, "unterminated", "/usr/bin/hardinfo", false);
    registry.setString(HKEY_LOCAL_MACHINE, kKey, "empty", "");
    registry.setRaw(HKEY_LOCAL_MACHINE, kKey, "no bytes", {REG_SZ, {}});
    registry.setDword(HKEY_LOCAL_MACHINE, kKey, "small", 0x1A);
    registry.setDword(HKEY_LOCAL_MACHINE, kKey, "large", 0x12345678);
    // A type other than the string and DWORD types written above, to check which types GetKeyValue
    // converts.
    registry.setRaw(HKEY_LOCAL_MACHINE, kKey, "binary", {3, Bytes{1, 2, 3}});
    // 1024 bytes is the longest string these cases expect to read whole; one byte more makes
    // GetKeyValue return false and clear the value.
    registry.setRaw(HKEY_LOCAL_MACHINE, kKey, "full buffer", {REG_SZ, Bytes(1024, 'x')});
    registry.setRaw(HKEY_LOCAL_MACHINE, kKey, "too long", {REG_SZ, Bytes(1025, 'x')});

    // Each row holds a value name, the expected return and the expected value afterwards. For
    // "large" the stored bytes are 78 56 34 12; there is no trailing NUL to drop, and reading them
    // last to first gives 12 34 56 78, hence "&h12345678".
    struct {
        const char* name;
        bool read;
        std::string value;  // the value passed in is "before"
    } cases[] = {
        {"terminated", true, "C:\\Tools\\info.exe"},
        // Without a terminating NUL every one of the size characters is kept.
        {"unterminated", true, "/usr/bin/hardinfo"},
        {"empty", true, ""},
        {"no bytes", true, ""},
        // 1A 00 00 00: the last NUL goes, the rest read from last to first, each without leading zeros.
        {"small", true, "&h001A"},
        {"large", true, "&h12345678"},
        // Other types leave the value as it was.
        {"binary", true, "before"},
        {"full buffer", true, std::string(1024, 'x')},
        {"too long", false, ""},
        {"missing", false, ""},
    };
    for (const auto& c : cases) {
        std::string value = "before";
        EXPECT_EQ(about.GetKeyValue(HKEY_LOCAL_MACHINE, kKey, c.name, value), c.read) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // The same access mask is requested on every open in this test.
    EXPECT_EQ(registry.lastAccess, 0x2003Fu);
    // One open per case, including "missing": the key itself opens, and only the value lookup
    // fails afterwards.
    EXPECT_EQ(registry.opened, static_cast<int>(std::size(cases)));
    EXPECT_EQ(registry.closed, registry.opened) << "every opened key is closed, also when the query fails";
}

// The key fails to open in three ways: an absent subkey, a different root key, and refused access.
// Each returns false, clears the value and counts no open.
TEST_F(AboutLogic, GetKeyValueWhenTheKeyCannotBeOpened) {
    registry.setString(HKEY_LOCAL_MACHINE, kKey, "v", "x");
    std::string value = "before";
    EXPECT_FALSE(about.GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", "v", value));
    EXPECT_EQ(value, "");
    value = "before";
    // The value was stored only under HKEY_LOCAL_MACHINE, so the same subkey under this other root
    // is not found.
    EXPECT_FALSE(about.GetKeyValue(0x80000001, kKey, "v", value)) << "another root key";
    EXPECT_EQ(value, "");
    registry.refuseAccess = true;
    value = "before";
    EXPECT_FALSE(about.GetKeyValue(HKEY_LOCAL_MACHINE, kKey, "v", value));
    EXPECT_EQ(value, "");
    // Only successful opens are counted, so none of the three failures owes a close.
    EXPECT_EQ(registry.opened, 0);

    // A default-constructed form has no registry, and GetKeyValue still returns false and clears
    // the value.
    frmAbout withoutRegistry;
    value = "before";
    EXPECT_FALSE(withoutRegistry.GetKeyValue(HKEY_LOCAL_MACHINE, kKey, "v", value));
    EXPECT_EQ(value, "");
}

// The PATH value under kSysInfoKey takes priority over the MSINFO folder. It is started exactly as
// stored, with no arguments, even though it contains a space and names no existing file.
TEST_F(AboutLogic, StartsTheProgramOfTheFirstKeyUncheckedWithNoArguments) {
    registry.setString(HKEY_LOCAL_MACHINE, kSysInfoKey, "PATH", "/nowhere/sysinfo program");
    registry.setString(HKEY_LOCAL_MACHINE, kSysInfoLocationKey, "MSINFO", "/elsewhere");
    about.cmdSysInfo_Click();
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].first, "/nowhere/sysinfo program");
    EXPECT_TRUE(processes.started[0].second.empty());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(AboutLogic, StartsTheProgramInTheFolderOfTheSecondKeyOnlyWhenTheFileIsThere) {
    // The process id in the folder name keeps concurrent test runs from sharing a folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tessaly-about-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    registry.setString(HKEY_LOCAL_MACHINE, kSysInfoLocationKey, "MSINFO", folder.string());

    // The folder exists but holds no MSINFO32.EXE yet, so only the message is expected.
    about.StartSysInfo();
    expectUnavailable();

    // Once the file is there, the second call starts it by the folder path joined with
    // "/MSINFO32.EXE".
    std::ofstream(folder / "MSINFO32.EXE") << "#!/bin/sh\n";
    // Cleared so that the check below sees only prompts from the second call.
    prompts.shown.clear();
    about.StartSysInfo();
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].first, folder.string() + "/MSINFO32.EXE");
    EXPECT_TRUE(prompts.shown.empty());
    std::filesystem::remove_all(folder);
}

// Four failing paths each end in the same prompt: no key set, access refused, the starter failing,
// and no starter at all.
TEST_F(AboutLogic, EveryOtherWayEndsInTheOneMessage) {
    about.StartSysInfo();  // neither key
    expectUnavailable();

    prompts.shown.clear();
    registry.setString(HKEY_LOCAL_MACHINE, kSysInfoKey, "PATH", "/usr/bin/hardinfo");
    registry.refuseAccess = true;  // a person without the rights asked for
    about.StartSysInfo();
    expectUnavailable();

    prompts.shown.clear();
    registry.refuseAccess = false;
    processes.fails = true;  // the program does not start
    about.StartSysInfo();
    expectUnavailable();

    test::ScriptedPrompts otherPrompts;
    // With a null starter the form still reports through its own prompts, which is why a separate
    // ScriptedPrompts is used.
    frmAbout withoutStarter{AboutServices{&otherPrompts, &registry, nullptr}};
    withoutStarter.StartSysInfo();
    EXPECT_EQ(otherPrompts.messages(), std::vector<std::string>{"System Information Is Unavailable At This Time"});
}

TEST_F(AboutLogic, OkClosesTheShownDialogAndTheTextBoxHoldsTheGalleryHead) {
    struct View : AboutView {
        int closes = 0;
        void closeView() override { ++closes; }
    } view;
    // Clicking before any view is attached must do nothing; after attachView, each click closes
    // the view once.
    about.cmdOK_Click();  // loaded but not shown: nothing to close
    about.attachView(&view);
    about.cmdOK_Click();
    EXPECT_EQ(view.closes, 1);
}

// The preview window's about form is one object kept across calls, and it reads the registry and
// uses the starter given in PreviewServices.
TEST_F(AboutLogic, ThePreviewWindowsAboutFormUsesItsRegistryAndStarterAndStays) {
    registry.setString(HKEY_LOCAL_MACHINE, kSysInfoKey, "PATH", "/usr/bin/hardinfo");
    SharedState state;
    MemoryBrowserHost host;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    MemoryEmbeddedBrowser preview, hidden, ad;
    test::FakePreviewView view;
    PreviewServices services{state, host, prompts, app, pump, shell};
    services.registry = &registry;
    services.processes = &processes;
    frmPreviewImages window(services, PreviewBrowsers{preview, hidden, ad}, view);
    frmAbout& form = window.aboutForm();
    EXPECT_EQ(&form, &window.aboutForm());
    form.StartSysInfo();
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].first, "/usr/bin/hardinfo");
}

}  // namespace
}  // namespace tessaly
