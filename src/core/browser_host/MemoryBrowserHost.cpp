/*
 * Implements the in-memory host that a test drives. Windows, documents and the embedded browser
 * hold plain fields that the test sets. Each call records what it was asked (commands,
 * navigations, write counts), or throws Failure when the test has set a failure text or marked a
 * window gone. Documents hand out live collections that filter the element list by tag, and those
 * collections hand out element views that look up their element by position on every property
 * read. Views and collections hold the document by shared_ptr, so a document must already be owned
 * by a shared_ptr before images(), all() or getElementsByTagName() runs.
 */
#include "browser_host/MemoryBrowserHost.h"

#include <algorithm>
#include <cctype>

#include "shared/Failure.h"
#include "shared/Text.h"

namespace tessaly {
namespace {


// An element of the document, read when asked.
class MemoryElementView : public HtmlElement {
public:
    // A view keeps only the document and an index and copies no values, so each read sees the
    // element as the document holds it at that moment.
    MemoryElementView(std::shared_ptr<MemoryDocument> doc, std::size_t index) : m_doc(std::move(doc)), m_index(index) {}
    std::string src() override { return element().src; }
    std::string fileSize() override { return element().fileSize; }
    std::int32_t height() override { return element().height; }
    std::int32_t width() override { return element().width; }
    // Lets the collection point a reused view at another element instead of allocating a new view.
    void moveTo(std::size_t index) { m_index = index; }

private:
    // Each property read checks the document's failure text first and the index second, because
    // the test may have shrunk the element list after the view was handed out.
    const MemoryElement& element() const {
        m_doc->checkReadable();
        if (m_index >= m_doc->elements.size()) throw Failure("The element is no longer in the document.");
        return m_doc->elements[m_index];
    }

    std::shared_ptr<MemoryDocument> m_doc;
    std::size_t m_index;
};

// A live view: length() filters the document's elements as they are now, and item(i) gives the
// element at the position that filter found (filtering again when the document has changed size),
// so reading a large collection in order stays linear.
class MemoryCollection : public ElementCollection {
public:
    // The tag is lowercased once here, and each element's tag is lowercased on every refresh, so
    // matching ignores ASCII case; "*" matches every element.
    MemoryCollection(std::shared_ptr<MemoryDocument> doc, std::string tag) : m_doc(std::move(doc)), m_tag(text::lowerAscii(tag)) {}

    std::int32_t length() override {
        refresh();
        return static_cast<std::int32_t>(m_positions.size());
    }

    std::shared_ptr<HtmlElement> item(std::int32_t i) override {
        m_doc->checkReadable();
        // Positions are recomputed only when the element count differs from the last refresh, so a
        // change that keeps the count is not seen here; length() always refreshes.
        if (m_seenSize != m_doc->elements.size()) refresh();
        if (i < 0 || i >= static_cast<std::int32_t>(m_positions.size())) throw Failure("Element index out of range.");
        // The view handed out last is reused once its reader has let it go: reading a collection
        // in order then allocates nothing per element.
        if (m_last && m_last.use_count() == 1) {
            m_last->moveTo(m_positions[i]);
            return m_last;
        }
        m_last = std::make_shared<MemoryElementView>(m_doc, m_positions[i]);
        return m_last;
    }

private:
    void refresh() {
        m_doc->checkReadable();
        m_positions.clear();
        const auto& elements = m_doc->elements;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (m_tag == "*" || text::lowerAscii(elements[i].tag) == m_tag) m_positions.push_back(i);
        m_seenSize = elements.size();
    }

    std::shared_ptr<MemoryDocument> m_doc;
    std::string m_tag;
    std::vector<std::size_t> m_positions;
    std::shared_ptr<MemoryElementView> m_last;
    // Starts at the largest size_t, so an item() call that comes before any length() always
    // refreshes first.
    std::size_t m_seenSize = static_cast<std::size_t>(-1);
};

class MemoryShellWindows : public ShellWindows {
public:
    explicit MemoryShellWindows(std::vector<std::shared_ptr<MemoryBrowserWindow>> w) : m_windows(std::move(w)) {}
    std::int32_t Count() override { return static_cast<std::int32_t>(m_windows.size()); }
    std::shared_ptr<BrowserWindow> Item(std::int32_t i) override {
        // An index out of range gives nullptr here rather than throwing.
        if (i < 0 || i >= Count()) return nullptr;
        return m_windows[i];
    }

private:
    std::vector<std::shared_ptr<MemoryBrowserWindow>> m_windows;
};

}  // namespace

void MemoryDocument::checkReadable() const {
    // An empty failure text means the document can be read.
    if (!failure.empty()) throw Failure(failure);
}

std::shared_ptr<ElementCollection> MemoryDocument::images() {
    checkReadable();
    return std::make_shared<MemoryCollection>(shared_from_this(), "img");
}

std::shared_ptr<ElementCollection> MemoryDocument::all() {
    checkReadable();
    return std::make_shared<MemoryCollection>(shared_from_this(), "*");
}

std::shared_ptr<ElementCollection> MemoryDocument::getElementsByTagName(const std::string& tag) {
    checkReadable();
    return std::make_shared<MemoryCollection>(shared_from_this(), tag);
}

// clear() empties only the pending text. The shown text changes only on close(), which copies the
// pending text: clear, write("a"), write("b"), close leaves shownText "ab" and writes at 2.
void MemoryDocument::clear() {
    ++clears;
    pendingText.clear();
}

void MemoryDocument::write(const std::string& text) {
    ++writes;
    pendingText += text;
}

void MemoryDocument::close() {
    ++closes;
    shownText = pendingText;
}

std::string MemoryBrowserWindow::FullName() {
    if (gone) throw Failure("The browser window has been closed.");
    return fullName;
}

std::string MemoryBrowserWindow::LocationURL() {
    if (gone) throw Failure("The browser window has been closed.");
    return url;
}

std::string MemoryBrowserWindow::LocationName() {
    if (gone) throw Failure("The browser window has been closed.");
    return title;
}

std::shared_ptr<HtmlDocument> MemoryBrowserWindow::Document() {
    if (gone) throw Failure("The browser window has been closed.");
    return document;
}

void MemoryBrowserWindow::ExecWB(int command, int option) {
    if (gone) throw Failure("The browser window has been closed.");
    commands.emplace_back(command, option);
}

// A new window gets the default full name and an empty document, and its tab id is its position in
// `windows`, as windowOfTab reads it.
std::shared_ptr<MemoryBrowserWindow> MemoryBrowserHost::addWindow(const std::string& url, const std::string& title) {
    auto w = std::make_shared<MemoryBrowserWindow>();
    w->url = url;
    w->title = title;
    windows.push_back(w);
    return w;
}

std::shared_ptr<ShellWindows> MemoryBrowserHost::createShellWindows() {
    if (!failure.empty()) throw Failure(failure);
    // The collection copies the window list as it is now, so windows added later are not in it.
    return std::make_shared<MemoryShellWindows>(windows);
}

std::shared_ptr<BrowserApplication> MemoryBrowserHost::createBrowserApplication() {
    if (!failure.empty()) throw Failure(failure);
    auto app = std::make_shared<MemoryBrowserApplication>();
    // Each created application is kept in `created`, so a test can read its visibility and
    // navigations.
    created.push_back(app);
    return app;
}

void MemoryEmbeddedBrowser::Navigate(const std::string& address) {
    navigations.push_back(address);
    // Each Navigate restarts the count, so the next busyPolls calls to Busy() answer true and the
    // call after them answers false.
    m_busyLeft = busyPolls;
}

bool MemoryEmbeddedBrowser::Busy() {
    if (m_busyLeft > 0) {
        --m_busyLeft;
        return true;
    }
    return false;
}

}  // namespace tessaly
