// The command line: the program's own options, the launch marker, the page key and the lookup of
// the browser window that shows the page.
//
// Input: arguments separated by NUL bytes; the arguments after a "\x01" argument are the
// addresses of the open browser windows instead.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "FuzzSupport.h"
#include "browser_host/MemoryBrowserHost.h"
#include "shared/SettingsStore.h"
#include "startup/MduMain.h"
#include "startup/NormalizeAddress.h"
#include "desktop/CommandLineOptions.h"
#include "startup/ProgramArguments.h"

using namespace tessaly;

namespace {

class MemorySettings : public SettingsStore {
public:
    void saveSetting(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    std::optional<std::string> getSetting(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

bool knownOption(const std::string& name) {
    return std::any_of(kProgramOptions.begin(), kProgramOptions.end(),
                       [&](const ProgramOption& o) { return o.name == name; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args, windows;
    bool inWindows = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i < input.size() && input[i] != '\0') continue;
        std::string piece = input.substr(start, i - start);
        start = i + 1;
        if (piece == "\x01") {
            inWindows = true;
            continue;
        }
        (inWindows ? windows : args).push_back(std::move(piece));
    }
    if (windows.size() > 8) windows.resize(8);

    // Options: the command line is what follows the options (and a "--"), joined by blanks; only
    // known options are taken. Arguments go through QString as the program's do.
    QStringList qargs;
    for (const std::string& a : args) qargs << QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
    const CommandLineReading reading = readCommandLine(qargs);
    if (!reading.error.empty()) return 0;
    const ProgramArguments& parsed = reading.arguments;
    bool isSuffix = false;
    for (qsizetype first = 0; first <= qargs.size() && !isSuffix; ++first)
        isSuffix = qargs.mid(first).join(QLatin1Char(' ')).toStdString() == parsed.commandLine;
    fuzz::check(isSuffix, "the command line is the arguments after the options", parsed.commandLine);
    if (!qargs.isEmpty() && !qargs.front().startsWith(QLatin1Char('-')))
        fuzz::check(parsed.options.empty() && parsed.commandLine == qargs.join(QLatin1Char(' ')).toStdString(),
                    "without a leading option everything is the command line", parsed.commandLine);
    for (const auto& [name, value] : parsed.options) fuzz::check(knownOption(name), "only known options are taken", name);

    std::string launchMode;
    const std::string commandLine = applyLinkGalleryOption(parsed, launchMode);
    if (parsed.has("link-gallery")) {
        fuzz::check(launchMode == "LinkImagePreview", "--link-gallery asks for the address gallery");
        fuzz::check(commandLine.rfind(parsed.commandLine, 0) == 0, "the marker is only appended");
        fuzz::check(commandLine.empty() || commandLine.ends_with(" IV"), "the marker ends the line", commandLine);
    } else {
        fuzz::check(commandLine == parsed.commandLine && launchMode.empty(), "no option, no change");
    }

    // Start-up against windows showing the given addresses: a window found shows the page key,
    // and it is the first web browser window that does.
    MemoryBrowserHost host;
    for (const std::string& url : windows) host.addWindow(url);
    SharedState state;
    MemorySettings settings;
    fuzz::NoShell shell;
    fuzz::QuietPrompts prompts;
    bool shown = false;
    MduMain startup(state, settings, shell, prompts, host, [&] { shown = true; });
    const StartOutcome outcome = startup.Main(commandLine);
    fuzz::check((outcome == StartOutcome::PreviewShown) == shown, "the window opens exactly when Main says so");
    if (!shown) return 0;
    std::shared_ptr<MemoryBrowserWindow> expected;
    const std::string target = state.PageAddress;
    for (const auto& w : host.windows) {
        if (!isWebBrowserWindow(*w)) continue;
        if (pageKeyMatches(NormalizeAddress(w->url), target)) {
            expected = w;
            break;
        }
    }
    if (target != "about:blank")
        fuzz::check(state.CurrentBrowser == expected, "the lookup finds the first window showing the page", target);
    return 0;
}
