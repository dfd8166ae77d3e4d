/*
 * Keeps one browser connection and a running picture of its targets, fed two ways: discovery
 * events reach onEvent through the transport's hook, and targets() folds a whole Target.getTargets
 * answer into the same maps. connect() finds the socket address, opens the transport, learns the
 * product name and turns discovery on, so target events flow only after it returns. session()
 * waits for any attachAhead() still in flight, so a tab is not attached twice. Cached
 * resource-tree sizes share the target id key and are dropped when a tab's address or title
 * changes or it closes.
 */
#include "devtools/DevToolsLink.h"

#include <QJsonDocument>
#include <algorithm>

#include "devtools/DevToolsFailure.h"
#include "logging/Logging.h"
#include "shared/Failure.h"

namespace tessaly::devtools {

DevToolsLink::DevToolsLink() : m_transport(std::make_unique<DevToolsTransport>()) {
    // The lambda holds this without ownership; the transport that stores it is a member of the
    // link, so it cannot outlive the link.
    m_transport->onEvent = [this](const Incoming& event) { onEvent(event); };
}

std::shared_ptr<DevToolsLink> DevToolsLink::connect(const DevToolsEndpoint& endpoint, int timeoutMs) {
    // When the endpoint already resolves to a socket address, the HTTP discovery below is skipped
    // and the product name comes from Browser.getVersion instead.
    const ResolvedEndpoint where = resolveDevToolsEndpoint(endpoint);
    QUrl socketUrl = where.socketUrl;
    QString product;
    if (socketUrl.isEmpty()) {
        QUrl version;
        version.setScheme("http");
        version.setHost(where.host);
        version.setPort(where.port);
        version.setPath("/json/version");
        // httpGet throws DevToolsFailure NotRunning when the port refuses, and Failure on a
        // timeout or other error, so connect fails before any link is built.
        const QByteArray answer = httpGet(version, timeoutMs);
        socketUrl = QUrl(browserSocketUrl(answer));
        // An answer without a Browser member leaves product empty, and the Browser.getVersion call
        // below asks for it.
        product = QJsonDocument::fromJson(answer).object().value("Browser").toString();
        // The browser names the socket after the Host it was asked with; it must stay on loopback.
        if (!isLoopbackHost(socketUrl.host()))
            throw Failure("the browser named a connection address that is not on this computer (" +
                          socketUrl.toString().toStdString() + ")");
    }
    // The link, and with it its socket, whose set-up reads the system's certificates, is made once a
    // browser has answered: a start without a browser to link to does without both.
    std::shared_ptr<DevToolsLink> link(new DevToolsLink());
    link->m_product = product;
    // open throws Failure when the socket does not connect in time; the shared_ptr then releases
    // the partly built link.
    link->m_transport->open(socketUrl, timeoutMs);
    if (link->m_product.isEmpty()) link->m_product = link->call({"Browser.getVersion", {}, {}}, timeoutMs).value("product").toString();
    // With discovery on, the browser reports existing targets and later changes as events that
    // onEvent records; without it m_live is filled only by targets().
    link->call({"Target.setDiscoverTargets", {{"discover", true}}, {}}, timeoutMs);
    qCDebug(lcDevTools) << "linked to" << link->m_product << "at" << socketUrl.toString();
    return link;
}

void DevToolsLink::onEvent(const Incoming& event) {
    // Created and changed targets are handled alike; a target in m_gone is ignored, so a late
    // event cannot bring a closed tab back.
    if (event.method == "Target.targetCreated" || event.method == "Target.targetInfoChanged") {
        const TargetInfo info = parseTargetInfo(event.params.value("targetInfo").toObject());
        if (info.id.isEmpty() || m_gone.count(info.id)) return;
        const auto known = m_live.find(info.id);
        // Cached image sizes belong to one page load: an unseen target, or a known one whose url
        // or title changed, loses its entry, while an info change keeping both keeps the cache.
        if (known == m_live.end() || known->second.url != info.url || known->second.title != info.title)
            m_treeSizes.erase(info.id);
        m_live[info.id] = info;
        remember(info.id);
    } else if (event.method == "Target.targetDestroyed") {
        // A destroyed target leaves every map but m_firstSeen and joins m_gone, so its later
        // events are ignored until targets() lists it again.
        const QString id = event.params.value("targetId").toString();
        m_live.erase(id);
        m_gone.insert(id);
        m_sessions.erase(id);
        m_treeSizes.erase(id);
    } else if (event.method == "Target.detachedFromTarget") {
        const QString id = event.params.value("targetId").toString();
        const QString sessionId = event.params.value("sessionId").toString();
        const auto it = m_sessions.find(id);
        // A detach with no session id, or with the stored one, removes it; a detach naming another
        // session leaves the current session in place.
        if (it != m_sessions.end() && (sessionId.isEmpty() || it->second == sessionId)) m_sessions.erase(it);
    }
}

void DevToolsLink::throwIfClosed() const {
    if (!m_transport->isOpen())
        throw DevToolsFailure("The browser closed while Tessaly was reading its windows (" +
                                  m_transport->closeReason().toStdString() + ").",
                              DevToolsFailure::Kind::ConnectionLost);
}

void DevToolsLink::remember(const QString& targetId) {
    // Numbers grow from 0 and are never removed, so targets() can order by them; targets heard of
    // as A, B, C get 0, 1, 2.
    if (!m_firstSeen.count(targetId)) m_firstSeen[targetId] = m_nextSeen++;
}

std::vector<TargetInfo> DevToolsLink::targets(int timeoutMs) {
    std::vector<TargetInfo> list = parseTargetList(call({"Target.getTargets", {}, {}}, timeoutMs));
    // Each target's place is looked up once; the sort then compares numbers (the position in the
    // browser's answer breaks ties, so the order is stable).
    std::vector<std::pair<long, std::size_t>> order;
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TargetInfo& t = list[i];
        // A target the browser still lists is taken off m_gone, so its events update it again.
        if (!m_gone.empty()) m_gone.erase(t.id);
        m_live.insert_or_assign(t.id, t);
        // try_emplace numbers only new ids. Example: m_firstSeen {A:0, B:1}, list [C, B, A] gives
        // pairs (2,0), (1,1), (0,2), sorted to A, B, C.
        const auto seen = m_firstSeen.try_emplace(t.id, m_nextSeen);
        if (seen.second) ++m_nextSeen;
        order.emplace_back(seen.first->second, i);
    }
    std::sort(order.begin(), order.end());
    std::vector<TargetInfo> sorted;
    sorted.reserve(list.size());
    for (const auto& place : order) sorted.push_back(std::move(list[place.second]));
    return sorted;
}

std::optional<TargetInfo> DevToolsLink::target(const QString& targetId) {
    // Queued socket messages are handled first, so destroy and info-change events land before
    // m_live is read.
    m_transport->handlePending();
    // A lost connection throws ConnectionLost instead of giving nullopt, so a caller can tell a
    // gone browser from a closed tab.
    throwIfClosed();
    const auto it = m_live.find(targetId);
    if (it == m_live.end()) return std::nullopt;
    return it->second;
}

QString DevToolsLink::session(const QString& targetId, int timeoutMs) {
    if (!target(targetId)) throw Failure("The browser tab was closed.");
    // An attach from attachAhead still in flight is awaited instead of sending a second one; a
    // close ends the wait early, and a timeout falls through to attaching here.
    if (m_attaching.count(targetId)) m_transport->waitFor([&] { return !m_attaching.count(targetId); }, timeoutMs);
    const auto it = m_sessions.find(targetId);
    if (it != m_sessions.end()) return it->second;
    // flatten makes the session addressable by sessionId on this same socket, which is how
    // Command.sessionId routes tab commands.
    const QJsonObject r = call({"Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, {}}, timeoutMs);
    const QString sessionId = r.value("sessionId").toString();
    if (sessionId.isEmpty()) throw Failure("The browser did not open a session for its tab.");
    m_sessions[targetId] = sessionId;
    return sessionId;
}

void DevToolsLink::attachAhead(const QString& targetId, int timeoutMs) {
    // Returns at once when a session exists, one is on its way, or the socket is closed, so one
    // attach per tab is outstanding at most.
    if (m_sessions.count(targetId) || m_attaching.count(targetId) || !isOpen()) return;
    m_attaching.insert(targetId);
    // The transport, and with it this callback, goes with the link.
    post({"Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, {}}, timeoutMs,
         [this, targetId, timeoutMs](const Incoming& in) {
             m_attaching.erase(targetId);
             // A refused or unanswered attach leaves no session.
             const QString sessionId = in.failed ? QString() : in.result.value("sessionId").toString();
             if (sessionId.isEmpty()) return;  // session() attaches again, and says why it cannot
             // The session is kept only if the tab is still live and session() has not stored one
             // meanwhile.
             if (m_live.count(targetId) && !m_sessions.count(targetId)) {
                 m_sessions[targetId] = sessionId;
                 return;
             }
             // The tab closed meanwhile, or another session came first: this one is let go.
             post({"Target.detachFromTarget", {{"sessionId", sessionId}}, {}}, timeoutMs, [](const Incoming&) {});
         });
}

}  // namespace tessaly::devtools
