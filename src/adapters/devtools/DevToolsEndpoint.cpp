/*
 * Turns configured text into a DevToolsEndpoint, then into an address to connect to.
 * chooseDevToolsEndpoint parses the first non-blank of option, environment and setting.
 * parseDevToolsEndpoint sorts the text into a file path, a bare port or HOST:PORT, and records a
 * refusal instead of throwing. resolveDevToolsEndpoint takes that result and throws on a refusal.
 * Otherwise it passes host:port through, or reads the active-port file for the port and socket
 * path.
 */
#include "devtools/DevToolsEndpoint.h"

#include <QFile>
#include <QHostAddress>
#include <QProcessEnvironment>

#include "devtools/DevToolsFailure.h"
#include "shared/Failure.h"

namespace tessaly::devtools {

QString DevToolsEndpoint::label() const {
    if (!activePortFile.isEmpty()) return activePortFile;
    // IPv6 hosts contain ':', so they are bracketed; "::1" with port 9222 gives "[::1]:9222".
    return (host.contains(':') ? "[" + host + "]" : host) + ":" + QString::number(port);
}

bool isLoopbackHost(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

DevToolsEndpoint parseDevToolsEndpoint(const QString& rawText, const QString& source) {
    DevToolsEndpoint e;
    e.source = source;
    const QString text = rawText.trimmed();
    // A path: it names a folder separator, or the file exists.
    if (text.contains('/') || QFile::exists(text)) {
        e.activePortFile = text;
        return e;
    }
    bool ok = false;
    const uint bare = text.toUInt(&ok);
    if (ok) {
        // Out of range, e.g. "70000", still stores the cast port, but the refusal keeps usable()
        // false, so it is never used.
        if (bare == 0 || bare > 65535) e.refusal = "the debugging port " + text + " is not a port number";
        e.port = static_cast<quint16>(bare);
        return e;
    }
    const QUrl url = QUrl("http://" + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.path().isEmpty()) {
        e.refusal = "\"" + text + "\" is not HOST:PORT";
        return e;
    }
    e.host = url.host();
    e.port = static_cast<quint16>(url.port());
    if (!isLoopbackHost(e.host))
        e.refusal = "the debugging address " + text +
                    " is not on this computer; Tessaly only links to a browser at a loopback address such as 127.0.0.1";
    return e;
}

DevToolsEndpoint chooseDevToolsEndpoint(const QString& option, const QString& environment, const QString& setting) {
    if (!option.trimmed().isEmpty()) return parseDevToolsEndpoint(option, "--devtools");
    if (!environment.trimmed().isEmpty()) return parseDevToolsEndpoint(environment, kEndpointEnvironment);
    if (!setting.trimmed().isEmpty()) return parseDevToolsEndpoint(setting, "the DevTools setting");
    DevToolsEndpoint e;
    e.source = "the default";
    return e;
}

DevToolsEndpoint configuredDevToolsEndpoint(const QString& option, SettingsStore& settings) {
    const QString environment = QProcessEnvironment::systemEnvironment().value(kEndpointEnvironment);
    QString setting;
    // The setting is only read when it can decide, since chooseDevToolsEndpoint ignores it after a
    // non-blank option or environment.
    if (option.trimmed().isEmpty() && environment.trimmed().isEmpty()) {
        if (auto v = settings.getSetting(kEndpointSettingApplication, kEndpointSettingSection, kEndpointSettingKey))
            setting = QString::fromStdString(*v);
    }
    return chooseDevToolsEndpoint(option, environment, setting);
}

ResolvedEndpoint resolveDevToolsEndpoint(const DevToolsEndpoint& endpoint) {
    if (!endpoint.usable()) throw Failure(endpoint.refusal.toStdString());
    if (endpoint.activePortFile.isEmpty()) return {endpoint.host, endpoint.port, {}};
    QFile file(endpoint.activePortFile);
    if (!file.open(QIODevice::ReadOnly))
        throw DevToolsFailure("the browser's port file " + endpoint.activePortFile.toStdString() +
                                  " cannot be read; is the browser running?",
                              DevToolsFailure::Kind::NotRunning);
    const quint16 port = file.readLine().trimmed().toUShort();
    const QString path = QString::fromUtf8(file.readLine().trimmed());
    if (port == 0 || !path.startsWith('/'))
        throw Failure("the browser's port file " + endpoint.activePortFile.toStdString() + " does not name a port");
    ResolvedEndpoint r{"127.0.0.1", port, {}};
    r.socketUrl = QUrl("ws://127.0.0.1:" + QString::number(port) + path);
    return r;
}

}  // namespace tessaly::devtools
