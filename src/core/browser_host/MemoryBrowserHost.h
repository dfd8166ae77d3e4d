#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser_host/BrowserHost.h"

// An in-memory browser host: windows, documents and embedded controls whose contents a test sets
// directly. Collections are live views of the document's element list.

namespace tessaly {

struct MemoryElement {
    std::string tag = "img";
    std::string src;
    std::string fileSize;
    std::int32_t height = 0;
    std::int32_t width = 0;
};

class MemoryDocument : public HtmlDocument, public std::enable_shared_from_this<MemoryDocument> {
public:
    std::vector<MemoryElement> elements;
    // When set, every read of the document throws Failure with this text.
    std::string failure;
    // What clear/write/close left: the shown page text, and how many times each ran.
    std::string shownText;
    std::string pendingText;
    int clears = 0, writes = 0, closes = 0;

    std::shared_ptr<ElementCollection> images() override;
    std::shared_ptr<ElementCollection> all() override;
    std::shared_ptr<ElementCollection> getElementsByTagName(const std::string& tag) override;
    void clear() override;
    void write(const std::string& text) override;
    void close() override;

    void checkReadable() const;
};

class MemoryBrowserWindow : public BrowserWindow {
public:
    static constexpr const char* kBrowserPath = "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE";
    std::string fullName = kBrowserPath;
    std::string url;
    std::string title;
    std::shared_ptr<MemoryDocument> document = std::make_shared<MemoryDocument>();
    // When true the window has gone: every property read throws Failure.
    bool gone = false;
    std::vector<std::pair<int, int>> commands;
    // What a save-as of the window answers as the saved path.
    std::string saveTo;

    std::string FullName() override;
    std::string LocationURL() override;
    std::string LocationName() override;
    std::shared_ptr<HtmlDocument> Document() override;
    void ExecWB(int command, int option) override;
    std::string savedPath() override { return commands.empty() ? std::string() : saveTo; }
};

class MemoryBrowserApplication : public BrowserApplication {
public:
    bool visible = false;
    std::vector<std::string> navigations;
    void setVisible(bool v) override { visible = v; }
    void Navigate(const std::string& address) override { navigations.push_back(address); }
};

class MemoryBrowserHost : public BrowserHost {
public:
    std::vector<std::shared_ptr<MemoryBrowserWindow>> windows;
    std::vector<std::shared_ptr<MemoryBrowserApplication>> created;
    // When set, creating a shell-window collection or a browser application throws this text.
    std::string failure;
    std::string link = "Linked to an in-memory browser.";
    // What listsTabsInBrowserOrder answers: `windows` stand for the browser's tabs in its order.
    bool browserOrder = false;

    std::shared_ptr<MemoryBrowserWindow> addWindow(const std::string& url, const std::string& title = {});
    std::shared_ptr<ShellWindows> createShellWindows() override;
    std::shared_ptr<BrowserApplication> createBrowserApplication() override;
    std::string describeLink() override { return link; }
    bool listsTabsInBrowserOrder() const override { return browserOrder; }
    // A window's tab id is its position in `windows`; nullptr for any other id.
    std::shared_ptr<BrowserWindow> windowOfTab(std::int64_t tabId) override {
        if (tabId < 0 || tabId >= static_cast<std::int64_t>(windows.size())) return nullptr;
        return windows[static_cast<std::size_t>(tabId)];
    }
};

class MemoryEmbeddedBrowser : public EmbeddedBrowser {
public:
    std::vector<std::string> navigations;
    // How many Busy() calls answer true after a Navigate.
    int busyPolls = 0;
    int readyState = 4;
    // What loadError() answers once a Navigate has finished.
    std::string failedLoad;
    std::shared_ptr<MemoryDocument> document = std::make_shared<MemoryDocument>();

    void Navigate(const std::string& address) override;
    bool Busy() override;
    int ReadyState() override { return readyState; }
    std::string loadError() override { return failedLoad; }
    std::shared_ptr<HtmlDocument> Document() override { return document; }

private:
    int m_busyLeft = 0;
};

}  // namespace tessaly
