#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "devtools/DevToolsEndpoint.h"
#include "devtools/DevToolsProtocol.h"
#include "devtools/DevToolsTransport.h"

// One connection to the browser and what it knows about the browser's targets. The browser tells
// it about every target that opens, changes address or title, or closes (Target discovery
// events), so a tab's address and title are current whenever events have been handled, and a tab
// that closed is known as gone. Tabs are addressed through flat sessions attached on first use.

namespace tessaly::devtools {

class DevToolsLink {
public:
    // Connects to the browser at `endpoint`. Throws Failure saying why it cannot.
    static std::shared_ptr<DevToolsLink> connect(const DevToolsEndpoint& endpoint, int timeoutMs);

    bool isOpen() const { return m_transport->isOpen(); }
    // Called once when the connection closes (the browser quit).
    void setOnClose(std::function<void()> closed) { m_transport->onClose = std::move(closed); }
    // The browser's product and version as it names itself ("Chrome/156.0.7000.0").
    const QString& product() const { return m_product; }

    // The browser's targets now, in a stable order: the order in which this link first heard of
    // each (the browser's own order of Target.getTargets changes from one call to the next).
    std::vector<TargetInfo> targets(int timeoutMs);
    // What is known of a target after the events that have arrived are handled: nothing when it
    // has closed. Throws DevToolsFailure (ConnectionLost) when the browser has gone.
    std::optional<TargetInfo> target(const QString& targetId);
    // The session for commands to a tab, attached on first use. Throws Failure when the tab has
    // closed or does not answer.
    QString session(const QString& targetId, int timeoutMs);
    // Attaches the session for a tab without waiting, ahead of its first use; session() then takes
    // it, waiting for it if it is still on its way. Nothing when the tab has one already.
    void attachAhead(const QString& targetId, int timeoutMs);

    // Image sizes a tab's resource tree gave, and the addresses already looked up in it, kept until
    // the tab changes address or title (it navigated or reloaded) or closes. An image file's
    // bytes do not change while its page stays, so a page read again needs no second tree.
    struct TreeSizes {
        std::map<QString, qint64> sizes;
        std::set<QString> looked;  // addresses looked up, found or not (a broken image never is)
    };
    TreeSizes& treeSizes(const QString& targetId) { return m_treeSizes[targetId]; }
    bool hasTreeSizes(const QString& targetId) const { return m_treeSizes.count(targetId) != 0; }

    QJsonObject call(const Command& command, int timeoutMs) { return m_transport->call(command, timeoutMs); }
    std::vector<QJsonObject> callAll(const std::vector<Command>& commands, int timeoutMs) {
        return m_transport->callAll(commands, timeoutMs);
    }
    std::vector<Incoming> callEach(const std::vector<Command>& commands, int timeoutMs) {
        return m_transport->callEach(commands, timeoutMs);
    }
    void post(const Command& command, int timeoutMs, std::function<void(Incoming)> reply) {
        m_transport->post(command, timeoutMs, std::move(reply));
    }

private:
    DevToolsLink();
    void onEvent(const Incoming& event);
    void throwIfClosed() const;

    std::unique_ptr<DevToolsTransport> m_transport;
    QString m_product;
    void remember(const QString& targetId);

    std::map<QString, TargetInfo> m_live;     // by target id
    std::map<QString, long> m_firstSeen;      // target id -> when this link first heard of it
    long m_nextSeen = 0;
    std::set<QString> m_gone;                 // targets that closed since the link was made
    std::map<QString, QString> m_sessions;    // target id -> session id
    std::set<QString> m_attaching;            // targets whose session is on its way
    std::map<QString, TreeSizes> m_treeSizes; // target id -> sizes from its resource tree
};

}  // namespace tessaly::devtools
