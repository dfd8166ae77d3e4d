#include "extension/ExtensionBrowserHost.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>

#include "browser_host/BrowserTabTexts.h"
#include "extension/ExtensionFailure.h"
#include "extension/ExtensionTransport.h"
#include "images/PictureAnswer.h"
#include "shared/Failure.h"

namespace tessaly::extension {
namespace {

constexpr const char* kHtmlFilter = "Web page, single file (*.html)";
// How long what the browser told about its tabs is taken as current.
constexpr qint64 kFreshMs = 500;

std::string tabName(const TabInfo& t) { return t.title.isEmpty() ? t.url.toStdString() : t.title.toStdString(); }

// The extension's own words for a tab that is gone; anything else it says is about the page.
bool saysClosed(const ExtensionFailure& f) {
    return f.kind() == ExtensionFailure::Kind::Refused &&
           (f.description() == "closed" || f.description().find("No tab with id") != std::string::npos ||
            f.description().find("Invalid tab ID") != std::string::npos);
}

// A failure of a request about a tab's page, worded for a person; `doing` says what it was for.
Failure couldNot(const TabInfo& before, const std::string& doing, const Failure& f) {
    return Failure("The browser could not " + doing + " the page \"" + tabName(before) + "\": " + f.description());
}

// A file name for a saved page from its title: characters that files cannot carry become "_".
QString saveName(const QString& title, const QString& extension) {
    QString name = title.trimmed();
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = '_';
    if (name.isEmpty()) name = "page";
    return name.left(120) + extension;
}

// The next `pictures` request of the positions in `pending`: as many as stay well under what the
// browser takes from Tessaly in one message (an address too long for any request is left out).
struct PictureRequest {
    QJsonArray urls;
    std::vector<std::size_t> asked;
};
PictureRequest nextPictureRequest(const std::vector<std::string>& addresses, const std::vector<std::size_t>& pending) {
    PictureRequest r;
    qsizetype chars = 0;
    for (std::size_t i : pending) {
        const qsizetype size = static_cast<qsizetype>(addresses[i].size()) + 8;
        if (!r.asked.empty() && chars + size > static_cast<qsizetype>(kMaxOutgoingMessage / 2)) break;
        if (size > static_cast<qsizetype>(kMaxOutgoingMessage / 2)) continue;
        r.urls.push_back(QString::fromStdString(addresses[i]));
        r.asked.push_back(i);
        chars += size;
    }
    return r;
}

// Hands each picture of a `pictures` reply to `take`; returns what is still to ask for: the
// pictures the reply left for later, then those the request did not carry. Nothing is left when the
// reply carried no picture at all (the rest goes to the network).
template <class Take>
std::vector<std::size_t> takePictureReply(const QJsonArray& answers, const std::vector<std::size_t>& asked,
                                          const std::vector<std::size_t>& pending, Take take) {
    std::vector<std::size_t> later;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const QJsonValue v = answers.at(static_cast<qsizetype>(k));
        if (v.toString() == "later")
            later.push_back(asked[k]);
        else
            take(asked[k], v);
    }
    if (later.size() == asked.size()) return {};
    for (std::size_t i : pending)
        if (std::find(asked.begin(), asked.end(), i) == asked.end()) later.push_back(i);
    return later;
}

class Link {
public:
    Link(ExtensionTransport& transport, ExtensionOptions options, bool firefox)
        : m_transport(transport), m_options(options), m_firefox(firefox) {}

    QJsonValue call(const QString& op, const QJsonObject& params, int timeoutMs = 0) {
        return m_transport.call(op, params, timeoutMs > 0 ? timeoutMs : m_options.callTimeoutMs);
    }

    // The tab now; Failure when it has closed or the browser has gone.
    TabInfo tab(qint64 tabId) {
        try {
            return parseTab(call("tab", {{"tabId", tabId}}));
        } catch (const ExtensionFailure& f) {
            if (saysClosed(f)) throw Failure("The browser tab was closed.");
            throw;
        }
    }

    // A request about one tab's page, its failures worded for a person; `doing` says what it
    // was for ("read", "save").
    QJsonValue callTab(const TabInfo& before, const QString& op, const std::string& doing, QJsonObject params,
                       int timeoutMs = 0) {
        params.insert("tabId", before.id);
        try {
            return call(op, params, timeoutMs);
        } catch (const ExtensionFailure& f) {
            using Kind = ExtensionFailure::Kind;
            if (f.kind() == Kind::ConnectionLost || f.kind() == Kind::BadMessage) throw;
            if (saysClosed(f)) throw Failure("The browser tab \"" + tabName(before) + "\" was closed.");
            if (f.kind() == Kind::TimedOut) {
                try {
                    tab(before.id);
                } catch (const Failure& gone) {
                    if (gone.description() == "The browser tab was closed.")
                        throw Failure("The browser tab \"" + tabName(before) + "\" was closed.");
                }
                throw Failure(notAnswering(before, f));
            }
            if (f.kind() == Kind::PageRefused && before.url.startsWith("file:")) throw localFileRefused(before, doing);
            if (f.kind() == Kind::PageRefused)
                throw Failure("The browser does not let Tessaly " + doing + " the page \"" + tabName(before) + "\" (" +
                              f.description() + "). Pages of the browser itself and of its add-on store cannot be read.");
            throw couldNot(before, doing, f);
        } catch (const Failure& f) {
            throw couldNot(before, doing, f);
        }
    }

    ExtensionTransport& transport() { return m_transport; }
    const ExtensionOptions& options() const { return m_options; }

private:
    // Why a tab did not answer, as far as the browser can tell: a message box only when the page
    // shows one (the extension sees the page open and close its dialogs), a tab still loading,
    // else the time that passed.
    std::string notAnswering(const TabInfo& before, const ExtensionFailure& f) {
        const std::string name = "The browser tab \"" + tabName(before) + "\"";
        QJsonObject state;
        try {
            state = call("tabState", {{"tabId", before.id}}, kTabStateTimeoutMs).toObject();
        } catch (const Failure&) {
            // The browser itself is busy: only the time can be told.
        }
        if (state.value("dialog").toBool())
            return name + " is showing a message box (such as an alert); close it and try again.";
        std::string why = f.description();
        const std::string prefix = "The browser ";
        if (why.rfind(prefix, 0) == 0) why = why.substr(prefix.size());
        if (!why.empty() && why.back() == '.') why.pop_back();
        if (state.value("status").toString() == "loading")
            return name + " is still loading and " + why + "; try again once it has loaded.";
        return name + " " + why + ".";
    }

    static constexpr int kTabStateTimeoutMs = 3000;

private:
    // A page from a file on this computer, which the browser keeps the extension out of: what
    // reads it instead is Tessaly's own browser, started for the file's address.
    Failure localFileRefused(const TabInfo& before, const std::string& doing) const {
        const std::string why =
            m_firefox ? "Firefox keeps extensions out of files on this computer"
                      : "The browser keeps extensions out of files on this computer unless \"Allow access to file URLs\" is "
                        "on in the details of the Tessaly extension";
        QString quoted = before.url;
        quoted.replace("'", "'\\''");
        return Failure(why + ", so Tessaly cannot " + doing + " the page \"" + tabName(before) +
                       "\" through the browser. Tessaly's own browser can: the command  tessaly --link-gallery '" +
                       quoted.toStdString() + "'  opens the page there and shows its image gallery.");
    }

    ExtensionTransport& m_transport;
    ExtensionOptions m_options;
    bool m_firefox;
};

class ExtensionDocument : public HtmlDocument {
public:
    ExtensionDocument(std::shared_ptr<Link> link, TabInfo tab) : m_link(std::move(link)), m_tab(std::move(tab)) {}

    std::shared_ptr<ElementCollection> images() override { return collection("images", {}); }
    std::shared_ptr<ElementCollection> all() override { return collection("all", {}); }
    std::shared_ptr<ElementCollection> getElementsByTagName(const std::string& tag) override {
        return collection("tag", QString::fromStdString(tag));
    }
    void clear() override { throw Failure(kTabNotWritable); }
    void write(const std::string&) override { throw Failure(kTabNotWritable); }
    void close() override { throw Failure(kTabNotWritable); }

private:
    // One request reads the whole collection.
    std::shared_ptr<ElementCollection> collection(const QString& kind, const QString& tag) {
        auto link = m_link;
        auto tab = m_tab;
        return std::make_shared<SnapshotCollection>([link, tab, kind, tag] {
            return parseElementList(link->callTab(tab, "read", "read", {{"kind", kind}, {"tag", tag}}));
        });
    }

    std::shared_ptr<Link> m_link;
    TabInfo m_tab;
};

class ExtensionWindow : public BrowserWindow {
public:
    // `tab` as the browser has just told it.
    ExtensionWindow(std::shared_ptr<Link> link, TabInfo tab, QString product, Prompts& prompts)
        : m_link(std::move(link)), m_tab(std::move(tab)), m_product(std::move(product)), m_prompts(prompts) {
        m_read.start();
    }

    std::string FullName() override {
        const TabInfo t = current();
        return (m_product + "/" + (isWebPageTab(t) ? QString(kWebBrowserOwner) : QStringLiteral("extension"))).toStdString();
    }
    std::string LocationURL() override { return current().url.toStdString(); }
    std::string LocationName() override { return current().title.toStdString(); }
    // The tab as last asked for (when the window was taken from the collection, or since): no
    // round trip of its own. Each read of a collection goes to the tab as it is then, and fails
    // when it has closed.
    std::shared_ptr<HtmlDocument> Document() override {
        if (!isWebPageTab(m_tab)) throw Failure("This window of the browser shows no web page.");
        return std::make_shared<ExtensionDocument>(m_link, m_tab);
    }

    void ExecWB(int command, int option) override {
        if (command != OLECMDID_SAVEAS || option != OLECMDEXECOPT_PROMPTUSER) throw Failure(kTabCommandNotAvailable);
        const TabInfo t = current();
        const bool firefox = m_product.startsWith("Firefox");
        const auto path = m_prompts.saveFileName(kSavePageDialogTitle,
                                                 saveName(t.title, firefox ? ".html" : ".mhtml").toStdString(),
                                                 firefox ? kHtmlFilter : kMhtmlFileFilter);
        m_savedPath.clear();
        if (!path || path->empty()) return;
        const QJsonObject saved = m_link->callTab(t, "savePage", "save", {}, m_link->options().saveTimeoutMs).toObject();
        if (!saved.value("data").isString()) throw Failure("The browser gave no copy of the page to save.");
        QSaveFile file(QString::fromStdString(*path));
        if (!file.open(QIODevice::WriteOnly) || file.write(saved.value("data").toString().toUtf8()) < 0 || !file.commit())
            throw Failure("The page could not be saved to " + *path + ": " + file.errorString().toStdString());
        m_savedPath = *path;
    }
    std::string savedPath() override { return m_savedPath; }

    // Fetched by the extension with the browser's rights, in as many replies as their size needs.
    std::vector<PictureFile> pictures(const std::vector<std::string>& addresses, std::int64_t maxBytes) override {
        std::vector<PictureFile> out(addresses.size());
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            const QString a = QString::fromStdString(addresses[i]);
            if (a.startsWith("http://", Qt::CaseInsensitive) || a.startsWith("https://", Qt::CaseInsensitive))
                pending.push_back(i);
        }
        if (!isWebPageTab(m_tab)) return out;
        while (!pending.empty()) {
            const PictureRequest request = nextPictureRequest(addresses, pending);
            if (request.asked.empty()) break;
            const QJsonArray answers = m_link
                                           ->callTab(m_tab, "pictures", "fetch the pictures of",
                                                     {{"urls", request.urls}, {"maxBytes", static_cast<double>(maxBytes)}},
                                                     m_link->options().saveTimeoutMs)
                                           .toArray();
            pending = takePictureReply(answers, request.asked, pending, [&](std::size_t i, const QJsonValue& v) {
                out[i] = fetchedPicture(v, maxBytes);
            });
        }
        return out;
    }

    // The same without waiting: each reply's pictures are handed over as it comes, and the ones it
    // left for later are asked for next.
    void askPictures(const std::vector<std::string>& addresses, std::int64_t maxBytes, PictureGiven given,
                     std::function<void()> done) override {
        auto ask = std::make_shared<PictureAsk>();
        ask->link = m_link;
        ask->tab = m_tab;
        ask->addresses = addresses;
        ask->maxBytes = maxBytes;
        ask->given = std::move(given);
        ask->done = std::move(done);
        if (isWebPageTab(m_tab))
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                const QString a = QString::fromStdString(addresses[i]);
                if (a.startsWith("http://", Qt::CaseInsensitive) || a.startsWith("https://", Qt::CaseInsensitive))
                    ask->pending.push_back(i);
            }
        PictureAsk::next(ask);
    }

private:
    struct PictureAsk {
        std::shared_ptr<Link> link;
        TabInfo tab;
        std::vector<std::string> addresses;
        std::int64_t maxBytes = 0;
        PictureGiven given;
        std::function<void()> done;
        std::vector<std::size_t> pending;

        static void next(const std::shared_ptr<PictureAsk>& ask) {
            const PictureRequest request = nextPictureRequest(ask->addresses, ask->pending);
            if (request.asked.empty()) {
                ask->done();
                return;
            }
            const QJsonObject params{
                {"tabId", ask->tab.id}, {"urls", request.urls}, {"maxBytes", static_cast<double>(ask->maxBytes)}};
            ask->link->transport().post(
                "pictures", params, ask->link->options().saveTimeoutMs, [ask, asked = request.asked](const Reply& reply) {
                    if (!reply.ok) {
                        ask->done();
                        return;
                    }
                    ask->pending = takePictureReply(reply.result.toArray(), asked, ask->pending,
                                                    [&](std::size_t i, const QJsonValue& v) {
                                                        ask->given(i, fetchedPicture(v, ask->maxBytes));
                                                    });
                    next(ask);
                });
        }
    };

    // The tab now: what the browser told less than kFreshMs ago, else asked again (one round trip
    // serves the owner, address and title read together).
    TabInfo current() {
        if (m_read.elapsed() >= kFreshMs) {
            m_tab = m_link->tab(m_tab.id);
            m_read.restart();
        }
        return m_tab;
    }

    std::shared_ptr<Link> m_link;
    TabInfo m_tab;
    QElapsedTimer m_read;
    QString m_product;
    Prompts& m_prompts;
    std::string m_savedPath;
};

// The tabs as they were when the collection was made. Item answers nullptr for a tab that has
// closed since, and fails when the browser has gone.
class ExtensionShellWindows : public ShellWindows {
public:
    ExtensionShellWindows(std::shared_ptr<Link> link, std::vector<TabInfo> tabs, QString product, Prompts& prompts)
        : m_link(std::move(link)), m_tabs(std::move(tabs)), m_product(std::move(product)), m_prompts(prompts) {
        m_read.start();
    }

    std::int32_t Count() override { return static_cast<std::int32_t>(m_tabs.size()); }
    std::shared_ptr<BrowserWindow> Item(std::int32_t i) override {
        if (i < 0 || i >= Count()) throw Failure("There is no browser window at position " + std::to_string(i) + ".");
        try {
            // A list just read is taken as it is: the Web Page list of a hundred tabs is one
            // request, not four hundred.
            if (m_read.elapsed() < kFreshMs) return std::make_shared<ExtensionWindow>(m_link, m_tabs[i], m_product, m_prompts);
            return std::make_shared<ExtensionWindow>(m_link, m_link->tab(m_tabs[i].id), m_product, m_prompts);
        } catch (const Failure& f) {
            if (f.description() == "The browser tab was closed.") return nullptr;
            throw;
        }
    }

private:
    std::shared_ptr<Link> m_link;
    std::vector<TabInfo> m_tabs;
    QElapsedTimer m_read;
    QString m_product;
    Prompts& m_prompts;
};

// A new window of the linked browser; the desktop's default browser once the browser has gone.
class ExtensionBrowserApplication : public BrowserApplication {
public:
    ExtensionBrowserApplication(std::shared_ptr<Link> link, ShellOpener& shell) : m_link(std::move(link)), m_shell(shell) {}

    void setVisible(bool) override {}

    void Navigate(const std::string& address) override {
        const QString url = QString::fromStdString(address);
        if (m_link->transport().isOpen()) {
            try {
                if (m_tabId >= 0) {
                    m_link->call("navigate", {{"tabId", m_tabId}, {"url", url}});
                    return;
                }
                const QJsonObject r = m_link->call("newWindow", {{"url", url}}).toObject();
                m_tabId = r.value("tabId").isDouble() ? static_cast<qint64>(r.value("tabId").toDouble()) : -1;
                return;
            } catch (const Failure&) {
                // The browser cannot open it (it quit meanwhile, the window was closed): the
                // desktop's default browser opens the address instead.
            }
        }
        m_tabId = -1;
        if (!m_shell.open(address)) throw Failure("No browser could be opened for " + address + ".");
    }

private:
    std::shared_ptr<Link> m_link;
    ShellOpener& m_shell;
    qint64 m_tabId = -1;
};

}  // namespace

ExtensionBrowserHost::ExtensionBrowserHost(ExtensionTransport& transport, QString browser, Prompts& prompts,
                                           ShellOpener& shell, ExtensionOptions options)
    : m_transport(transport), m_browser(std::move(browser)), m_prompts(prompts), m_shell(shell), m_options(options) {}

ExtensionBrowserHost::~ExtensionBrowserHost() = default;

std::shared_ptr<ShellWindows> ExtensionBrowserHost::createShellWindows() {
    auto link = std::make_shared<Link>(m_transport, m_options, m_browser.startsWith("Firefox"));
    m_transport.handlePending();
    // A browser that has quit has no windows open: the lookup finds none and the status line says why.
    if (!m_transport.isOpen()) return std::make_shared<ExtensionShellWindows>(link, std::vector<TabInfo>{}, m_browser, m_prompts);
    std::vector<TabInfo> tabs = parseTabList(link->call("windows", {}));
    return std::make_shared<ExtensionShellWindows>(link, std::move(tabs), m_browser, m_prompts);
}

std::shared_ptr<BrowserApplication> ExtensionBrowserHost::createBrowserApplication() {
    return std::make_shared<ExtensionBrowserApplication>(std::make_shared<Link>(m_transport, m_options, m_browser.startsWith("Firefox")), m_shell);
}

std::shared_ptr<BrowserWindow> ExtensionBrowserHost::windowOfTab(std::int64_t tabId) {
    m_transport.handlePending();
    if (!m_transport.isOpen()) return nullptr;
    auto link = std::make_shared<Link>(m_transport, m_options, m_browser.startsWith("Firefox"));
    try {
        return std::make_shared<ExtensionWindow>(link, link->tab(tabId), m_browser, m_prompts);
    } catch (const Failure& f) {
        if (f.description() == "The browser tab was closed.") return nullptr;
        throw;
    }
}

std::string ExtensionBrowserHost::describeLink() {
    m_transport.handlePending();
    if (m_transport.isOpen()) return "Linked to " + m_browser.toStdString() + " through the Tessaly extension.";
    // One short line: why it closed is in the messages of the requests it fails.
    return "Not linked to a browser: the link to " + m_browser.toStdString() + " has closed.";
}

}  // namespace tessaly::extension
