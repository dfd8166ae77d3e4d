#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The browser host: every browser operation the program relies on. Each call either delivers what
// its comment says or throws tessaly::Failure with a description a person can read (the browser is
// gone, a tab was closed, a call timed out). No call blocks without a bound.

namespace tessaly {

class HtmlElement {
public:
    virtual ~HtmlElement() = default;
    virtual std::string src() = 0;
    // The image file size in bytes, as decimal text; empty text when the host cannot tell.
    virtual std::string fileSize() = 0;
    virtual std::int32_t height() = 0;
    virtual std::int32_t width() = 0;
};

// A collection of a document's elements. Collections are live: length() reads the document as it
// is at the moment of the call, and item(i) gives the element at that position as length() saw it.
class ElementCollection {
public:
    virtual ~ElementCollection() = default;
    virtual std::int32_t length() = 0;
    // Throws Failure when i is outside 0..length()-1.
    virtual std::shared_ptr<HtmlElement> item(std::int32_t i) = 0;
    // The collection as it is now, read once: the result's length() and item() answer from that
    // one read, however often they are called. For work that needs the count and the elements to
    // agree (a gallery). The default keeps the length read now and reads items from this
    // collection, which must outlive the result; hosts that read a whole collection in one go
    // hand out that read.
    virtual std::shared_ptr<ElementCollection> snapshot();
};

class HtmlDocument {
public:
    virtual ~HtmlDocument() = default;
    virtual std::shared_ptr<ElementCollection> images() = 0;
    virtual std::shared_ptr<ElementCollection> all() = 0;
    virtual std::shared_ptr<ElementCollection> getElementsByTagName(const std::string& tag) = 0;
    // Replacing the shown page: clear() empties it, write() adds page text, close() shows it.
    virtual void clear() = 0;
    virtual void write(const std::string& text) = 0;
    virtual void close() = 0;
};

// Commands of BrowserWindow::ExecWB.
constexpr int OLECMDID_SAVEAS = 4;
constexpr int OLECMDEXECOPT_PROMPTUSER = 1;

// The file of one picture as the browser gives it.
struct PictureFile {
    enum class State {
        NotAvailable,  // the browser cannot give it: the caller fetches it itself
        Available,     // `bytes` hold the whole file, `mediaType` what the server called it
        TooLarge,      // larger than the limit asked for
    };
    State state = State::NotAvailable;
    std::string mediaType;
    std::string bytes;
};

// One open window (tab) of the person's browser, or another shell window.
class BrowserWindow {
public:
    virtual ~BrowserWindow() = default;
    // The owner program's path. Web browser windows contain "iexplore.exe" in it (any case); other
    // shell windows do not. Hosts map their own notion of "a real tab" onto that rule.
    virtual std::string FullName() = 0;
    virtual std::string LocationURL() = 0;
    virtual std::string LocationName() = 0;
    virtual std::shared_ptr<HtmlDocument> Document() = 0;
    // A lookup picked this window as the one to work with: a host may get ready for its first use
    // now, without waiting (the default does nothing).
    virtual void picked() {}
    // Runs a browser command on the window's page; OLECMDID_SAVEAS with OLECMDEXECOPT_PROMPTUSER
    // asks the person where to save the page and saves it there (nothing when they cancel).
    virtual void ExecWB(int command, int option) = 0;
    // Where the last save-as of this window put the page; empty when the person cancelled. Every
    // host answers it: Save Page tells the person from it whether the page was saved.
    virtual std::string savedPath() = 0;
    // The files of the pictures at `addresses` (http and https) as the browser has them: from
    // what it keeps of the page it shows, or fetched with the browser's own rights (its cookies,
    // its cache). One entry per address, in order; no file over `maxBytes` is handed out. Several
    // are asked for at once, so that a host can have them fetched side by side. The default
    // gives none: the caller fetches every picture itself.
    virtual std::vector<PictureFile> pictures(const std::vector<std::string>& addresses, std::int64_t maxBytes) {
        (void)maxBytes;
        return std::vector<PictureFile>(addresses.size());
    }
    // The same files without waiting for them, for a caller that must stay responsive meanwhile
    // (a page that shows them as they come): `given` is called with a picture's position in
    // `addresses` and its file (given or not) as soon as that is known, at most once for each
    // position; `done` once after the last (a position never given: the browser cannot give it,
    // also when the link fails meanwhile). Both are called on the caller's thread, and may be called before this
    // returns. The default asks pictures() and waits for it.
    using PictureGiven = std::function<void(std::size_t position, PictureFile file)>;
    virtual void askPictures(const std::vector<std::string>& addresses, std::int64_t maxBytes, PictureGiven given,
                             std::function<void()> done) {
        std::vector<PictureFile> files;
        try {
            files = pictures(addresses, maxBytes);
        } catch (const std::exception&) {
            files.clear();
        }
        for (std::size_t i = 0; i < files.size(); ++i) given(i, std::move(files[i]));
        done();
    }
};

// The shell-window collection, a snapshot of the open windows when it was created.
class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    virtual std::int32_t Count() = 0;
    // The window at position i (from 0), or nullptr when it has gone meanwhile.
    virtual std::shared_ptr<BrowserWindow> Item(std::int32_t i) = 0;
};

// A new stand-alone browser window, created by BrowserHost::createBrowserApplication.
class BrowserApplication {
public:
    virtual ~BrowserApplication() = default;
    virtual void setVisible(bool visible) = 0;
    // Opens the address in the window; the window stays open after the object is released.
    virtual void Navigate(const std::string& address) = 0;
    // Where the last Navigate opened its address, for the person ("a new window of
    // Chrome/156.0.7000.0", "your default browser"); empty when the host cannot tell.
    virtual std::string openedIn() { return {}; }
};

// An embedded browser control inside one of the program's windows.
class EmbeddedBrowser {
public:
    virtual ~EmbeddedBrowser() = default;
    // Starts loading and returns at once.
    virtual void Navigate(const std::string& address) = 0;
    // True from Navigate until the page has finished loading.
    virtual bool Busy() = 0;
    // 4 once the document is complete; 0 to 3 before.
    virtual int ReadyState() = 0;
    // Why the page of the last Navigate did not load (the server did not answer, its certificate
    // is not trusted, there is no such file...), in words for a person; empty while it loads and
    // once it has loaded. The control then shows an error page of its own, not the page.
    virtual std::string loadError() = 0;
    virtual std::shared_ptr<HtmlDocument> Document() = 0;
    // The next page written into the control (a gallery, a slideshow) takes its pictures at
    // `addresses` from `window`, the browser tab they were read from, where that browser can give
    // them, and fetches the others itself; that holds until the control shows another page.
    // `bytes` gives each picture's file size where it is known (-1 where not, or empty: none
    // known), so that the control asks for no more at once than it means to hold. Without a
    // window every picture is fetched as usual. The default fetches them all itself.
    virtual void takePicturesFrom(std::shared_ptr<BrowserWindow> window, std::vector<std::string> addresses,
                                  std::vector<std::int64_t> bytes = {}) {
        (void)window;
        (void)addresses;
        (void)bytes;
    }
};

class BrowserHost {
public:
    virtual ~BrowserHost() = default;
    // A new snapshot of the open windows. Throws Failure when the host cannot be reached at all.
    virtual std::shared_ptr<ShellWindows> createShellWindows() = 0;
    // A new browser window. Throws Failure when none can be created.
    virtual std::shared_ptr<BrowserApplication> createBrowserApplication() = 0;
    // One line for the status bar: which browser the program is linked to, or how to link one.
    virtual std::string describeLink() = 0;
    // Calls `changed` whenever the link to the browser comes up or goes down by itself (the
    // browser quits, a connection opens), on the program's thread and outside every other call of
    // the host, so that `changed` may call the host. An empty function stops the calls. A host
    // whose link has no such events never calls it.
    virtual void watchLink(std::function<void()> changed) { (void)changed; }
    // The window of the browser tab `tabId`, an id the browser handed the program when it started
    // it for that tab. nullptr when the tab has closed, or when the host knows no tab ids (it is
    // then found by its address). Throws Failure when the host cannot be reached.
    virtual std::shared_ptr<BrowserWindow> windowOfTab(std::int64_t tabId) {
        (void)tabId;
        return nullptr;
    }
    // True when createShellWindows lists the tabs in the browser's own order (its windows in turn,
    // each window's tabs from left to right), an order the person knows; false when the order is
    // the host's own.
    virtual bool listsTabsInBrowserOrder() const { return false; }
};

}  // namespace tessaly
