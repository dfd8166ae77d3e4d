#include "devtools/DevToolsBrowserHost.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include "browser_host/BrowserTabTexts.h"
#include "browser_host/DocumentScripts.h"
#include "browser_host/SnapshotCollection.h"
#include "desktop/WaitIndicator.h"
#include "devtools/DevToolsFailure.h"
#include "devtools/DevToolsLink.h"
#include "devtools/PictureFetchFunction.h"
#include "images/PictureAnswer.h"
#include "logging/Logging.h"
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

// Runs `call` with the session of a tab, and words its failures for a person: a closed tab, a
// tab that does not answer (a modal alert() blocks every command to it).
template <class Call>
auto onTab(DevToolsLink& link, const QString& targetId, int timeoutMs, Call call) {
    const std::optional<TargetInfo> before = link.target(targetId);
    if (!before) throw Failure("The browser tab was closed.");
    const WaitIndicator::Named waiting(waitName(*before));
    try {
        return call(link.session(targetId, timeoutMs));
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

// Runs the first `count` of `commands` on a tab, together.
std::vector<QJsonObject> callTab(DevToolsLink& link, const QString& targetId, std::vector<Command> commands,
                                 std::size_t count, int timeoutMs) {
    commands.resize(count);
    return onTab(link, targetId, timeoutMs, [&](const QString& session) {
        for (Command& c : commands) c.sessionId = session;
        return link.callAll(commands, timeoutMs);
    });
}

// Runs `commands` on a tab together; a command the browser refuses leaves the others be.
std::vector<Incoming> callTabEach(DevToolsLink& link, const QString& targetId, std::vector<Command> commands,
                                  int timeoutMs) {
    return onTab(link, targetId, timeoutMs, [&](const QString& session) {
        for (Command& c : commands) c.sessionId = session;
        return link.callEach(commands, timeoutMs);
    });
}

// Pictures asked of the page itself in one evaluation; the evaluations of a batch run together.
constexpr std::size_t kPicturesPerEvaluation = 8;
// The content of pictures asked for together, at most, in bytes as the resource tree counts them.
constexpr qint64 kContentBytesAtOnce = 64LL * 1024 * 1024;

// The page's load state and which of its <img> have finished loading and which have not.
const char* const kPictureLoads = R"JS(JSON.stringify((() => {
  const out = { state: document.readyState, complete: [], loading: [] };
  for (const img of Array.from(document.images)) {
    const address = img.currentSrc || img.src;
    if (address) (img.complete ? out.complete : out.loading).push(address);
  }
  return out;
})()))JS";

bool isWebAddress(const std::string& address) {
    const QString a = QString::fromStdString(address);
    return a.startsWith("http://", Qt::CaseInsensitive) || a.startsWith("https://", Qt::CaseInsensitive);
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

// One asking of a tab for pictures without waiting: the tab's resource tree and the load states of
// its pictures first; then the content of every picture the tree holds whole, a bounded amount
// asked for at a time, each handed over as it comes; and the pictures the tree does not hold (or
// gave nothing for) fetched in the page, a group per evaluation. Keeps itself alive through the
// replies it waits for.
class PictureAsk : public std::enable_shared_from_this<PictureAsk> {
public:
    PictureAsk(std::shared_ptr<DevToolsLink> link, QString session, int timeoutMs, std::vector<std::string> addresses,
               std::int64_t maxBytes, BrowserWindow::PictureGiven given, std::function<void()> done)
        : m_link(std::move(link)), m_session(std::move(session)), m_timeoutMs(timeoutMs),
          m_addresses(std::move(addresses)), m_maxBytes(maxBytes), m_given(std::move(given)), m_done(std::move(done)) {}

    void start(std::vector<std::size_t> wanted) {
        m_wanted = std::move(wanted);
        auto replies = std::make_shared<std::vector<Incoming>>(3);
        auto left = std::make_shared<int>(3);
        const std::vector<Command> commands = {{"Page.enable", {}, {}},
                                               {"Page.getResourceTree", {}, {}},
                                               {"Runtime.evaluate", evaluateParams(kPictureLoads), {}}};
        for (std::size_t k = 0; k < commands.size(); ++k)
            post(commands[k], [this, replies, left, k](Incoming in) {
                (*replies)[k] = std::move(in);
                if (--*left == 0) fromTree(*replies);
            });
    }

private:
    template <class Reply>
    void post(Command command, Reply reply) {
        command.sessionId = m_session;
        ++m_outstanding;
        m_link->post(command, m_timeoutMs, [self = shared_from_this(), reply](Incoming in) mutable {
            --self->m_outstanding;
            try {
                reply(std::move(in));
            } catch (const std::exception& failure) {
                qCDebug(lcDevTools) << "a picture reply could not be taken:" << failure.what();
            }
            self->finishIfDone();
        });
    }

    // As pictures() does: the tree's content is taken for pictures whose load has ended, and no
    // other. A tab that does not answer gives nothing at all.
    void fromTree(const std::vector<Incoming>& replies) {
        for (const Incoming& in : replies)
            if (in.unanswered) {
                m_wanted.clear();
                return;
            }
        std::map<QString, PictureResource> resources;
        if (!replies[1].failed) resources = pictureResources(replies[1].result);
        const QJsonObject loads = replies[2].failed ? QJsonObject()
                                                    : QJsonDocument::fromJson(evaluationValue(replies[2].result)
                                                                                  .toString()
                                                                                  .toUtf8())
                                                          .object();
        const bool pageLoaded = loads.value("state").toString() == "complete";
        QSet<QString> complete, loading;
        for (const QJsonValue& v : loads.value("complete").toArray()) complete.insert(v.toString());
        for (const QJsonValue& v : loads.value("loading").toArray()) loading.insert(v.toString());
        std::vector<std::size_t> inPage;
        for (std::size_t i : m_wanted) {
            const QString address = QString::fromStdString(m_addresses[i]);
            const auto it = resources.find(address);
            const bool whole = it != resources.end() && (complete.contains(address) || (pageLoaded && !loading.contains(address)));
            if (!whole) {
                inPage.push_back(i);
            } else if (it->second.size > m_maxBytes) {
                PictureFile large;
                large.state = PictureFile::State::TooLarge;
                m_given(i, std::move(large));
            } else {
                m_contents.push_back({i, it->second});
            }
        }
        m_wanted.clear();
        fetchInPage(inPage);
        askContents();
    }

    void askContents() {
        while (m_nextContent < m_contents.size()) {
            const auto& [i, resource] = m_contents[m_nextContent];
            if (m_contentBytes > 0 && m_contentBytes + resource.size > kContentBytesAtOnce) return;
            m_contentBytes += resource.size;
            ++m_contentsAsked;
            ++m_nextContent;
            const std::size_t position = i;
            const qint64 size = resource.size;
            const std::string mediaType = resource.mimeType.toStdString();
            post({"Page.getResourceContent",
                  {{"frameId", resource.frameId}, {"url", QString::fromStdString(m_addresses[i])}},
                  {}},
                 [this, position, size, mediaType](Incoming in) {
                     m_contentBytes -= size;
                     --m_contentsAsked;
                     const QByteArray bytes = in.failed ? QByteArray() : resourceContentBytes(in.result);
                     if (bytes.isEmpty() && !in.unanswered)
                         m_emptyContents.push_back(position);
                     else if (!bytes.isEmpty())
                         m_given(position, givenPicture(bytes, mediaType, m_maxBytes));
                     askContents();
                     // The tree gave nothing for these: the page is asked for them once every content came.
                     if (m_contentsAsked == 0 && m_nextContent == m_contents.size() && !m_emptyContents.empty()) {
                         std::vector<std::size_t> rest;
                         rest.swap(m_emptyContents);
                         fetchInPage(rest);
                     }
                 });
        }
    }

    void fetchInPage(const std::vector<std::size_t>& which) {
        for (std::size_t start = 0; start < which.size(); start += kPicturesPerEvaluation) {
            QJsonArray list;
            std::vector<std::size_t> group;
            for (std::size_t k = start; k < std::min(which.size(), start + kPicturesPerEvaluation); ++k) {
                list.push_back(QString::fromStdString(m_addresses[which[k]]));
                group.push_back(which[k]);
            }
            // The addresses go in as a JSON literal.
            const QString script = "(" + QString(kPictureFetchFunction) + ")(" +
                                   QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + ", " +
                                   QString::number(m_maxBytes) + ")";
            post({"Runtime.evaluate", evaluateParams(script), {}}, [this, group](Incoming in) {
                if (in.failed || in.result.contains("exceptionDetails")) return;
                const QJsonArray values =
                    QJsonDocument::fromJson(evaluationValue(in.result).toString().toUtf8()).array();
                for (std::size_t k = 0; k < group.size() && k < static_cast<std::size_t>(values.size()); ++k)
                    m_given(group[k], fetchedPicture(values.at(static_cast<qsizetype>(k)), m_maxBytes));
            });
        }
    }

    void finishIfDone() {
        if (m_finished || m_outstanding > 0) return;
        m_finished = true;
        m_done();
    }

    std::shared_ptr<DevToolsLink> m_link;
    QString m_session;
    int m_timeoutMs;
    std::vector<std::string> m_addresses;
    std::int64_t m_maxBytes;
    BrowserWindow::PictureGiven m_given;
    std::function<void()> m_done;
    std::vector<std::size_t> m_wanted;
    // The pictures whose content the tree holds, and the next one to ask for.
    std::vector<std::pair<std::size_t, PictureResource>> m_contents;
    std::size_t m_nextContent = 0;
    qint64 m_contentBytes = 0;  // asked for and not yet come
    int m_contentsAsked = 0;
    std::vector<std::size_t> m_emptyContents;
    int m_outstanding = 0;
    bool m_finished = false;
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
    // The tab's session is attached now, while the person looks at the window: its first read
    // then needs no round trip of its own.
    void picked() override {
        if (const std::optional<TargetInfo> t = m_link->target(m_targetId); t && isWebPageTarget(*t))
            m_link->attachAhead(m_targetId, m_options.callTimeoutMs);
    }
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

    // First what the browser keeps of the page (its resource tree and the content of each image,
    // asked for together), then, for pictures the tree does not hold, fetches in the page.
    std::vector<PictureFile> pictures(const std::vector<std::string>& addresses, std::int64_t maxBytes) override {
        std::vector<PictureFile> out(addresses.size());
        std::vector<std::size_t> wanted;
        for (std::size_t i = 0; i < addresses.size(); ++i)
            if (isWebAddress(addresses[i])) wanted.push_back(i);
        if (wanted.empty() || !isWebPageTarget(current())) return out;
        const int timeoutMs = m_options.saveTimeoutMs;

        // A picture still loading is in the tree with what has arrived so far: the tree's
        // content is taken for pictures whose load has ended (the page's load event came, or its
        // <img> says it is complete), and no other.
        std::map<QString, PictureResource> resources;
        QJsonObject loads;
        try {
            const std::vector<QJsonObject> replies = callTab(*m_link, m_targetId,
                                                             {{"Page.enable", {}, {}},
                                                              {"Page.getResourceTree", {}, {}},
                                                              {"Runtime.evaluate", evaluateParams(kPictureLoads), {}}},
                                                             3, timeoutMs);
            resources = pictureResources(replies[1]);
            loads = QJsonDocument::fromJson(evaluationValue(replies[2]).toString().toUtf8()).object();
        } catch (const DevToolsFailure& failure) {
            if (failure.kind() != DevToolsFailure::Kind::Refused) throw;
        }
        const bool pageLoaded = loads.value("state").toString() == "complete";
        QSet<QString> complete, loading;
        for (const QJsonValue& v : loads.value("complete").toArray()) complete.insert(v.toString());
        for (const QJsonValue& v : loads.value("loading").toArray()) loading.insert(v.toString());
        for (auto it = resources.begin(); it != resources.end();) {
            const bool whole = complete.contains(it->first) || (pageLoaded && !loading.contains(it->first));
            it = whole ? std::next(it) : resources.erase(it);
        }
        std::vector<std::size_t> inPage;
        std::vector<Command> commands;
        std::vector<std::size_t> asked;
        qint64 bytesAsked = 0;
        auto askContents = [&] {
            if (commands.empty()) return;
            const std::vector<Incoming> replies = callTabEach(*m_link, m_targetId, commands, timeoutMs);
            for (std::size_t k = 0; k < replies.size(); ++k) {
                const QByteArray bytes = replies[k].failed ? QByteArray() : resourceContentBytes(replies[k].result);
                if (bytes.isEmpty()) {
                    inPage.push_back(asked[k]);
                } else {
                    out[asked[k]] = givenPicture(
                        bytes, resources[QString::fromStdString(addresses[asked[k]])].mimeType.toStdString(), maxBytes);
                }
            }
            commands.clear();
            asked.clear();
            bytesAsked = 0;
        };
        for (std::size_t i : wanted) {
            const QString address = QString::fromStdString(addresses[i]);
            const auto it = resources.find(address);
            if (it == resources.end()) {
                inPage.push_back(i);
                continue;
            }
            if (it->second.size > maxBytes) {
                out[i].state = PictureFile::State::TooLarge;
                continue;
            }
            if (!commands.empty() && bytesAsked + it->second.size > kContentBytesAtOnce) askContents();
            commands.push_back({"Page.getResourceContent", {{"frameId", it->second.frameId}, {"url", address}}, {}});
            asked.push_back(i);
            bytesAsked += it->second.size;
        }
        askContents();
        if (!inPage.empty()) fetchInPage(addresses, inPage, maxBytes, out);
        return out;
    }

    void askPictures(const std::vector<std::string>& addresses, std::int64_t maxBytes, PictureGiven given,
                     std::function<void()> done) override {
        std::vector<std::size_t> wanted;
        for (std::size_t i = 0; i < addresses.size(); ++i)
            if (isWebAddress(addresses[i])) wanted.push_back(i);
        QString session;
        try {
            if (!wanted.empty() && isWebPageTarget(current())) session = m_link->session(m_targetId, m_options.callTimeoutMs);
        } catch (const std::exception& failure) {
            qCDebug(lcDevTools) << "no pictures from the tab:" << failure.what();
        }
        if (session.isEmpty()) {
            done();
            return;
        }
        auto ask = std::make_shared<PictureAsk>(m_link, session, m_options.saveTimeoutMs, addresses, maxBytes,
                                                std::move(given), std::move(done));
        ask->start(std::move(wanted));
    }

private:
    void fetchInPage(const std::vector<std::string>& addresses, const std::vector<std::size_t>& which,
                     std::int64_t maxBytes, std::vector<PictureFile>& out) {
        std::vector<Command> commands;
        std::vector<std::vector<std::size_t>> groups;
        for (std::size_t start = 0; start < which.size(); start += kPicturesPerEvaluation) {
            QJsonArray list;
            groups.emplace_back();
            for (std::size_t k = start; k < std::min(which.size(), start + kPicturesPerEvaluation); ++k) {
                list.push_back(QString::fromStdString(addresses[which[k]]));
                groups.back().push_back(which[k]);
            }
            // The addresses go in as a JSON literal.
            const QString script = "(" + QString(kPictureFetchFunction) + ")(" +
                                   QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + ", " +
                                   QString::number(maxBytes) + ")";
            commands.push_back({"Runtime.evaluate", evaluateParams(script), {}});
        }
        const std::vector<Incoming> replies = callTabEach(*m_link, m_targetId, commands, m_options.saveTimeoutMs);
        for (std::size_t g = 0; g < replies.size(); ++g) {
            if (replies[g].failed || replies[g].result.contains("exceptionDetails")) continue;
            const QJsonArray values =
                QJsonDocument::fromJson(evaluationValue(replies[g].result).toString().toUtf8()).array();
            for (std::size_t k = 0; k < groups[g].size() && k < static_cast<std::size_t>(values.size()); ++k)
                out[groups[g][k]] = fetchedPicture(values.at(static_cast<qsizetype>(k)), maxBytes);
        }
    }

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
