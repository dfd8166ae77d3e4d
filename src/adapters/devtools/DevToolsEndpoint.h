#pragma once

#include <QString>
#include <QUrl>

#include "shared/SettingsStore.h"

// Where the person's browser listens for DevTools connections. The program looks, in this order,
// at the --devtools option, the TESSALY_DEVTOOLS environment variable and the setting
// (application "Tessaly", section "Browser", key "DevTools"); the first that is set decides, and
// 127.0.0.1:9222 is used when none is. Each may hold HOST:PORT (or just PORT), or the path of a
// DevToolsActivePort file that a browser started with --remote-debugging-port=0 writes into its
// profile folder. Only loopback addresses are accepted: the debugging port gives full control of
// the browser, so Tessaly never talks to one on another machine.

namespace tessaly::devtools {

constexpr const char* kEndpointEnvironment = "TESSALY_DEVTOOLS";
constexpr const char* kEndpointSettingApplication = "Tessaly";
constexpr const char* kEndpointSettingSection = "Browser";
constexpr const char* kEndpointSettingKey = "DevTools";
constexpr quint16 kDefaultPort = 9222;

struct DevToolsEndpoint {
    QString host = "127.0.0.1";
    quint16 port = kDefaultPort;
    QString activePortFile;  // when set, host:port and the socket path are read from it at each connect
    QString refusal;         // why the endpoint is not used (a non-loopback address); empty when usable
    QString source;          // where it came from, for messages ("--devtools", "TESSALY_DEVTOOLS", ...)

    bool usable() const { return refusal.isEmpty(); }
    // "127.0.0.1:9222", or the file's path.
    QString label() const;
};

// Reads one configured value (see above). A text that is neither HOST:PORT, PORT nor a file path
// gives an endpoint with a refusal saying why.
DevToolsEndpoint parseDevToolsEndpoint(const QString& text, const QString& source);

// The first of option, environment and setting that is not blank, parsed; the default otherwise.
DevToolsEndpoint chooseDevToolsEndpoint(const QString& option, const QString& environment, const QString& setting);

// The same, reading the environment variable and the setting itself.
DevToolsEndpoint configuredDevToolsEndpoint(const QString& option, SettingsStore& settings);

// Where to connect now: the browser-level socket address from the DevToolsActivePort file, or
// nothing (an empty URL) when it must be asked from /json/version at host:port. Throws Failure
// when the file cannot be read.
struct ResolvedEndpoint {
    QString host;
    quint16 port = 0;
    QUrl socketUrl;  // empty: ask /json/version
};
ResolvedEndpoint resolveDevToolsEndpoint(const DevToolsEndpoint& endpoint);

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const QString& host);

}  // namespace tessaly::devtools
