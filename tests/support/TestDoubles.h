#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browser_host/MemoryBrowserHost.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/AppControl.h"
#include "shared/ProcessStarter.h"
#include "shared/Prompts.h"
#include "shared/SettingsStore.h"
#include "shared/ShellOpener.h"
#include "shared/WaitPump.h"

namespace tessaly::test {

// Prompts whose answers the test queues; every box shown is recorded.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        std::string kind;  // "message", "input" or "save"
        std::string text;
        std::string title;
        MsgIcon icon = MsgIcon::None;
        MsgButtons buttons = MsgButtons::Ok;
        std::string defaultText;
    };
    std::vector<Shown> shown;
    std::deque<MsgAnswer> answers;                      // for message boxes; Ok (or Yes) when empty
    std::deque<std::string> inputs;                     // for input boxes; empty text when none is left
    std::deque<std::optional<std::string>> savePaths;  // for save dialogs; cancelled when none is left

    MsgAnswer messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                         MsgButtons buttons) override;
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::optional<std::string> saveFileName(const std::string& title, const std::string& suggestedName,
                                            const std::string& filter) override;

    std::vector<std::string> messages() const;
};

class MemorySettings : public SettingsStore {
public:
    std::map<std::string, std::string> values;  // "application/section/key" -> value
    int writes = 0;
    bool failWrites = false;
    void saveSetting(const std::string& application, const std::string& section, const std::string& key,
                     const std::string& value) override;
    std::optional<std::string> getSetting(const std::string& application, const std::string& section,
                                          const std::string& key) override;
};

class RecordingShell : public ShellOpener {
public:
    std::vector<std::string> opened;
    bool open(const std::string& target) override {
        opened.push_back(target);
        return true;
    }
};

// A pump that returns at once and counts how long the program would have slept.
class InstantPump : public WaitPump {
public:
    long long sleptMs = 0;
    int calls = 0;
    void sleepAndPump(std::chrono::milliseconds d) override {
        sleptMs += d.count();
        ++calls;
    }
};

class RecordingApp : public AppControl {
public:
    std::vector<int> pointers;
    int ended = 0;
    void setMousePointer(int p) override { pointers.push_back(p); }
    void endProgram() override { ++ended; }
};

// A window view that closes by running the unload step, as the real widget's close event does.
class FakePreviewView : public PreviewView {
public:
    frmPreviewImages* window = nullptr;
    int closes = 0;
    std::vector<std::string> pages;
    std::vector<std::string> titles;
    int currentPage = -1;
    std::string status;
    std::string action;
    void closeView() override {
        ++closes;
        if (window) window->Form_Unload();
    }
    void setPageList(const std::vector<PageListEntry>& p, int current) override {
        pages.clear();
        titles.clear();
        for (const auto& e : p) {
            pages.push_back(e.text);
            titles.push_back(e.title);
        }
        currentPage = current;
    }
    void setLinkStatus(const std::string& s) override { status = s; }
    void setActionStatus(const std::string& s) override { action = s; }
};

// Records the programs it is asked to start; `fails` makes every start fail.
class RecordingProcessStarter : public ProcessStarter {
public:
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    bool fails = false;
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
        if (fails) return false;
        started.emplace_back(program, arguments);
        return true;
    }
};

// The outside parts of the preview window, in memory. Test fixtures derive from it to reach
// them by name (state, host, prompts, app, pump, shell).
struct PreviewParts {
    SharedState state;
    MemoryBrowserHost host;
    ScriptedPrompts prompts;
    RecordingApp app;
    InstantPump pump;
    RecordingShell shell;

    PreviewServices services() { return PreviewServices{state, host, prompts, app, pump, shell}; }
};

// The same with the window's logic over three in-memory embedded browsers and a fake widget.
struct PreviewLogicParts : PreviewParts {
    MemoryEmbeddedBrowser preview, hidden, ad;
    FakePreviewView view;
    std::unique_ptr<frmPreviewImages> window;

    void makeWindow(const PreviewServices& withServices) {
        window = std::make_unique<frmPreviewImages>(withServices, PreviewBrowsers{preview, hidden, ad}, view);
        view.window = window.get();
    }
    void makeWindow() { makeWindow(services()); }
};

}  // namespace tessaly::test
