#include "devtools/DevToolsBrowserHost.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include "browser_host/BrowserTabTexts.h"
#include "browser_host/DocumentScripts.h"
#include "browser_host/SnapshotCollection.h"
#include "desktop/WaitIndicator.h"
#include "devtools/DevToolsFailure.h"
#include "devtools/DevToolsLink.h"
#include "shared/Failure.h"

namespace tessaly::devtools {
namespace {


std::string tabName(const TargetInfo& t) {
    return t.title.isEmpty() ? t.url.toStdString() : t.title.toStdString();
}

// What a wait on a tab is called in the status line: its address without the scheme
// ("127.0.0.1:8080/page.html").
QString waitName(const TargetInfo& t) {
    const QUrl url(t.url);
    if (url.host().isEmpty()) return t.title.isEmpty() ? t.url : t.title;
    return url.authority() + url.path();
}

void throwIfTabClosed(DevToolsLink& link, const QString& targetId, const TargetInfo& before) {
    if (!link.target(targetId)) throw Failure("The browser tab \"" + tabName(before) + "\" was closed.");
}

// Runs the first `count` of `commands` on a tab, together, and words their failures for a
// person: a closed tab, a tab that does not answer (a modal alert() blocks every command to it).
std::vector<QJsonObject> callTab(DevToolsLink& link, const QString& targetId, std::vector<Command> commands,
                                 std::size_t count, int timeoutMs) {
    const std::optional<TargetInfo> before = link.target(targetId);
    if (!before) throw Failure("The browser tab was closed.");
    commands.resize(count);
    const WaitIndicator::Named waiting(waitName(*before));
    try {
        const QString session = link.session(targetId, timeoutMs);
        for (Command& c : commands) c.sessionId = session;
        return link.callAll(commands, timeoutMs);
    } catch (const Stopped&) {
        throw;
    } catch (const DevToolsFailure& failure) {
        if (failure.kind() == DevToolsFailure::Kind::ConnectionLost) throw;
        throwIfTabClosed(link, targetId, *before);
        if (failure.kind() == DevToolsFailure::Kind::TimedOut)
            throw Failure("The browser tab \"" + tabName(*before) + "\" did not answer within " +
                          std::to_string(timeoutMs / 1000) +
                          " seconds. It may be showing a message box (such as an alert); close it and try again.");
        throw;
    } catch (const Failure&) {
        throwIfTabClosed(link, targetId, *before);
        throw;
    }
}

QJsonObject callTab(DevToolsLink& link, const QString& targetId, const QString& method, const QJsonObject& params,
                    int timeoutMs) {
    return callTab(link, targetId, {{method, params, {}}}, 1, timeoutMs).front();
}

class DevToolsDocument : public HtmlDocument {
public:
    DevToolsDocument(std::shared_ptr<DevToolsLink> link, QString targetId, int timeoutMs)
        : m_link(std::move(link)), m_targetId(std::move(targetId)), m_timeoutMs(timeoutMs) {}

    std::shared_ptr<ElementCollection> images() override { return collection(CollectionKind::Images, {}); }
    std::shared_ptr<ElementCollection> all() override { return collection(CollectionKind::All, {}); }
    std::shared_ptr<ElementCollection> getElementsByTagName(const std::string& tag) override {
        return collection(CollectionKind::ByTagName, tag);
    }
    void clear() override { throw Failure(kTabNotWritable); }
    void write(const std::string&) override { throw Failure(kTabNotWritable); }
    void close() override { throw Failure(kTabNotWritable); }

private:
    std::shared_ptr<ElementCollection> collection(CollectionKind kind, const std::string& tag) {
        auto link = m_link;
        auto id = m_targetId;
        const int timeoutMs = m_timeoutMs;
        return std::make_shared<SnapshotCollection>(
            [link, id, kind, tag, timeoutMs] { return readElements(*link, id, kind, tag, timeoutMs); });
    }

    // One evaluation reads the whole collection. File sizes come, in this order of preference,
    // from the payload of a data: address, from the page's resource timing (decodedBodySize:
    // the bytes of the image file as received, after any transfer encoding), and, for images the
    // page may not time (cross-origin without Timing-Allow-Origin, or past the page's timing
    // buffer of 250 entries), from the browser's resource tree (contentSize, the same decoded
    // size, known also across origins). A broken image, or one neither source knows, has empty
    // text as its size. The first image read of a page asks for the resource tree in the same
    // breath as the evaluation, so a large gallery costs one round trip; later reads use what
    // that tree gave and ask again only for addresses it was not asked about.
    static std::vector<ElementValues> readElements(DevToolsLink& link, const QString& id, CollectionKind kind,
                                                   const std::string& tag, int timeoutMs) {
        const QString script = QString::fromStdString(elementReadScript(kind, tag));
        const bool treeAlongside = kind == CollectionKind::Images && !link.hasTreeSizes(id);
        std::vector<QJsonObject> replies;
        try {
            replies = callTab(link, id, {{"Runtime.evaluate", evaluateParams(script), {}},
                                         {"Page.getResourceTree", {}, {}}}, treeAlongside ? 2 : 1, timeoutMs);
        } catch (const DevToolsFailure& failure) {
            // A browser without the resource tree (it refuses the method): read without it.
            if (!treeAlongside || failure.kind() != DevToolsFailure::Kind::Refused) throw;
            replies = callTab(link, id, {{"Runtime.evaluate", evaluateParams(script), {}}}, 1, timeoutMs);
        }
        std::vector<ElementValues> values = parseElementValues(evaluationValue(replies[0]).toString());
        if (!needsResourceSizes(values)) return values;
        if (replies.size() > 1) rememberTree(link, id, values, replies[1]);
        DevToolsLink::TreeSizes& known = link.treeSizes(id);
        fillMissingSizes(values, known.sizes);
        bool askAgain = false;
        for (const ElementValues& v : values)
            if (v.fileSize.empty() && !v.src.empty() && v.src.rfind("data:", 0) != 0 &&
                !known.looked.count(QString::fromStdString(v.src)))
                askAgain = true;
        if (!askAgain) return values;
        try {
            rememberTree(link, id, values, callTab(link, id, {{"Page.getResourceTree", {}, {}}}, 1, timeoutMs)[0]);
            fillMissingSizes(values, link.treeSizes(id).sizes);
        } catch (const DevToolsFailure& failure) {
            // As above: those sizes stay unknown. A browser or tab that went away still fails the read.
            if (failure.kind() != DevToolsFailure::Kind::Refused) throw;
        }
        return values;
    }

    static void rememberTree(DevToolsLink& link, const QString& id, const std::vector<ElementValues>& values,
                             const QJsonObject& tree) {
        DevToolsLink::TreeSizes& known = link.treeSizes(id);
        known.sizes = imageContentSizes(tree);
        for (const ElementValues& v : values) known.looked.insert(QString::fromStdString(v.src));
    }

    std::shared_ptr<DevToolsLink> m_link;
    QString m_targetId;
    int m_timeoutMs;
};

class DevToolsWindow : public BrowserWindow {
public:
    DevToolsWindow(std::shared_ptr<DevToolsLink> link, QString targetId, Prompts& prompts, DevToolsOptions options)
        : m_link(std::move(link)), m_targetId(std::move(targetId)), m_prompts(prompts), m_options(options) {}

    std::string FullName() override {
        const TargetInfo t = current();
        // A tab showing a page is a web browser window to the lookup; any other target is not.
        const QString owner = isWebPageTarget(t) ? QString(kWebBrowserOwner) : t.type;
        return (m_link->product() + "/" + owner).toStdString();
    }
    std::string LocationURL() override { return current().url.toStdString(); }
    std::string LocationName() override { return current().title.toStdString(); }
    std::shared_ptr<HtmlDocument> Document() override {
        if (!isWebPageTarget(current())) throw Failure("This window of the browser shows no web page.");
        return std::make_shared<DevToolsDocument>(m_link, m_targetId, m_options.callTimeoutMs);
    }

    void ExecWB(int command, int option) override {
        if (command != OLECMDID_SAVEAS || option != OLECMDEXECOPT_PROMPTUSER) throw Failure(kTabCommandNotAvailable);
        const TargetInfo t = current();
        const auto path = m_prompts.saveFileName(kSavePageDialogTitle, suggestedSaveName(t.title).toStdString(),
                                                 kMhtmlFileFilter);
        m_savedPath.clear();
        if (!path || path->empty()) return;
        const QJsonObject snapshot =
            callTab(*m_link, m_targetId, "Page.captureSnapshot", {{"format", "mhtml"}}, m_options.saveTimeoutMs);
        QSaveFile file(QString::fromStdString(*path));
        if (!file.open(QIODevice::WriteOnly) || file.write(snapshot.value("data").toString().toUtf8()) < 0 ||
            !file.commit())
            throw Failure("The page could not be saved to " + *path + ": " + file.errorString().toStdString());
        m_savedPath = *path;
    }
    std::string savedPath() override { return m_savedPath; }

private:
    // The tab as the browser last reported it; Failure when it has closed.
    TargetInfo current() {
        const std::optional<TargetInfo> t = m_link->target(m_targetId);
        if (!t) throw Failure("The browser tab was closed.");
        return *t;
    }

    std::shared_ptr<DevToolsLink> m_link;
    QString m_targetId;
    Prompts& m_prompts;
    DevToolsOptions m_options;
    std::string m_savedPath;
};

// The browser's targets as they were when the collection was made. Item answers nullptr for a
// target that has closed since, and fails when the whole browser has gone.
class DevToolsShellWindows : public ShellWindows {
public:
    DevToolsShellWindows(std::shared_ptr<DevToolsLink> link, std::vector<TargetInfo> targets, Prompts& prompts,
                         DevToolsOptions options)
        : m_link(std::move(link)), m_targets(std::move(targets)), m_prompts(prompts), m_options(options) {}

    std::int32_t Count() override { return static_cast<std::int32_t>(m_targets.size()); }
    std::shared_ptr<BrowserWindow> Item(std::int32_t i) override {
        if (i < 0 || i >= Count()) throw Failure("There is no browser window at position " + std::to_string(i) + ".");
        if (!m_link) return nullptr;
        if (!m_link->target(m_targets[i].id)) return nullptr;
        return std::make_shared<DevToolsWindow>(m_link, m_targets[i].id, m_prompts, m_options);
    }

private:
    std::shared_ptr<DevToolsLink> m_link;
    std::vector<TargetInfo> m_targets;
    Prompts& m_prompts;
    DevToolsOptions m_options;
};

// A new window of the linked browser; the desktop's default browser when none is linked.
class DevToolsBrowserApplication : public BrowserApplication {
public:
    DevToolsBrowserApplication(std::function<std::shared_ptr<DevToolsLink>()> link, ShellOpener& shell,
                               DevToolsOptions options)
        : m_linkFor(std::move(link)), m_shell(shell), m_options(options) {}

    // The window is shown when it opens; there is nothing to show before an address is given.
    void setVisible(bool) override {}

    void Navigate(const std::string& address) override {
        const QString url = QString::fromStdString(address);
        try {
            if (m_link && m_link->target(m_targetId)) {
                callTab(*m_link, m_targetId, "Page.navigate", {{"url", url}}, m_options.callTimeoutMs);
                return;
            }
            m_link = m_linkFor();
            const QJsonObject r =
                m_link->call({"Target.createTarget", {{"url", url}, {"newWindow", true}}, {}}, m_options.callTimeoutMs);
            m_targetId = r.value("targetId").toString();
            m_openedIn = "a new window of " + m_link->product().toStdString();
            return;
        } catch (const Stopped&) {
            throw;
        } catch (const Failure&) {
            // No linked browser (or it cannot open windows): the desktop's default browser.
        }
        m_link.reset();
        if (!m_shell.open(address)) throw Failure("No browser could be opened for " + address + ".");
        m_openedIn = "your default browser";
    }

    std::string openedIn() override { return m_openedIn; }

private:
    std::function<std::shared_ptr<DevToolsLink>()> m_linkFor;
    ShellOpener& m_shell;
    DevToolsOptions m_options;
    std::shared_ptr<DevToolsLink> m_link;
    QString m_targetId;
    std::string m_openedIn;
};

}  // namespace

DevToolsBrowserHost::DevToolsBrowserHost(DevToolsEndpoint endpoint, Prompts& prompts, ShellOpener& shell,
                                         DevToolsOptions options)
    : m_endpoint(std::move(endpoint)), m_prompts(prompts), m_shell(shell), m_options(options) {}

// The link may outlive the host (a window of it kept in the shared state): it must not call back.
DevToolsBrowserHost::~DevToolsBrowserHost() {
    if (m_link) m_link->setOnClose({});
}

std::string DevToolsBrowserHost::startHint() const {
    if (!m_endpoint.activePortFile.isEmpty())
        return "Start your browser with --remote-debugging-port=0 and the profile folder that holds " +
               m_endpoint.activePortFile.toStdString() + ".";
    return "Start your browser with its debugging port open, for example: chromium --remote-debugging-port=" +
           std::to_string(m_endpoint.port);
}

std::shared_ptr<DevToolsLink> DevToolsBrowserHost::link() {
    if (m_link && m_link->isOpen()) return m_link;
    m_link.reset();
    try {
        m_link = DevToolsLink::connect(m_endpoint, m_options.connectTimeoutMs);
    } catch (const Stopped&) {
        throw;
    } catch (const Failure& failure) {
        if (!m_endpoint.usable()) throw Failure("Tessaly is not linked to a browser: " + failure.description() + ".");
        const std::string why = "Tessaly cannot reach your browser at " + m_endpoint.label().toStdString() + " (" +
                                failure.description() + "). " + startHint();
        // The kind goes along, so that callers can still tell a browser that is not running.
        if (const auto* devTools = dynamic_cast<const DevToolsFailure*>(&failure))
            throw DevToolsFailure(why, devTools->kind());
        throw Failure(why, failure.number());
    }
    m_link->setOnClose([this] { linkChanged(); });
    linkChanged();
    return m_link;
}

void DevToolsBrowserHost::watchLink(std::function<void()> changed) { m_linkChanged = std::move(changed); }

// Told later, from the event loop: the connection opens inside a call of the host, and closes
// inside whatever handles the socket's events.
void DevToolsBrowserHost::linkChanged() {
    QTimer::singleShot(0, &m_context, [this] {
        if (!m_linkChanged) return;
        // A wait in progress ends in a handler that refreshes the status line itself.
        if (WaitIndicator::instance().waiting()) return;
        m_linkChanged();
    });
}

void DevToolsBrowserHost::checkLink() { link(); }

// A browser that is not running has no windows open, just as a desktop without a browser has
// none among its shell windows: the collection is empty, the lookup finds nothing, the program
// runs on and its status line says how to link a browser. So is a refused endpoint (a setting the
// person chose). A browser that answers but misbehaves (no answer in time, a broken reply), and
// one that goes away while its windows are read, are failures.
std::shared_ptr<ShellWindows> DevToolsBrowserHost::createShellWindows() {
    auto none = [this] { return std::make_shared<DevToolsShellWindows>(nullptr, std::vector<TargetInfo>{}, m_prompts, m_options); };
    if (!m_endpoint.usable()) return none();
    std::shared_ptr<DevToolsLink> l;
    try {
        l = link();
    } catch (const DevToolsFailure& failure) {
        if (failure.kind() == DevToolsFailure::Kind::NotRunning) return none();
        throw;
    }
    return std::make_shared<DevToolsShellWindows>(l, l->targets(m_options.callTimeoutMs), m_prompts, m_options);
}

std::shared_ptr<BrowserApplication> DevToolsBrowserHost::createBrowserApplication() {
    return std::make_shared<DevToolsBrowserApplication>([this] { return link(); }, m_shell, m_options);
}

// The status line is one short line: the full reasons go into the failures' messages.
std::string DevToolsBrowserHost::describeLink() {
    if (!m_endpoint.usable()) {
        if (m_endpoint.activePortFile.isEmpty() && m_endpoint.refusal.contains("loopback"))
            return "Not linked to a browser: " + m_endpoint.label().toStdString() +
                   " is not on this computer (only loopback addresses are used).";
        return "Not linked to a browser: " + m_endpoint.refusal.toStdString() + ".";
    }
    try {
        auto l = link();
        return "Linked to " + l->product().toStdString() + " at " + m_endpoint.label().toStdString() + ".";
    } catch (const Stopped&) {
        throw;
    } catch (const Failure&) {
        const std::string where = m_endpoint.label().toStdString();
        if (!m_endpoint.activePortFile.isEmpty())
            return "Not linked to a browser: no browser port in " + where + ". Start one with --remote-debugging-port=0.";
        return "Not linked to a browser (none at " + where +
               "). Start one with: chromium --remote-debugging-port=" + std::to_string(m_endpoint.port);
    }
}

}  // namespace tessaly::devtools
