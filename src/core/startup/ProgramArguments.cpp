/*
 * Holds the option table the argument parser checks names against, the value lookup on parsed
 * arguments, the --link-gallery rewrite and the usage text. In kProgramOptions,
 * install-browser-link is the only entry whose value is optional, so only
 * "--install-browser-link=all" carries one. applyLinkGalleryOption works on arguments that are
 * already parsed. It appends the marker so that a bare address takes the form readCommandLine
 * turns into a page.
 */
#include "startup/ProgramArguments.h"

namespace tessaly {

// Names are written without "--" and listed in the usage text's order. The second field means a
// value must follow, and the third means a value may follow, but only after "=".
const std::vector<ProgramOption> kProgramOptions = {
    {"help", false},
    {"version", false},
    {"devtools", true},
    {"list-pages", false},
    {"link-gallery", false},
    {"album-db", true},
    {"copy-albums", true},
    {"export-albums", true},
    {"import-albums", true},
    {"install-browser-link", false, true},
    {"uninstall-browser-link", false},
};

// Gives nullopt only when the option is absent. A flag that is present returns an empty string, so
// has() is the test for presence.
std::optional<std::string> ProgramArguments::value(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

std::string applyLinkGalleryOption(const ProgramArguments& arguments, std::string& launchMode) {
    std::string commandLine = arguments.commandLine;
    if (!arguments.has("link-gallery")) return commandLine;
    // The launch mode is set whenever the option is present, even when the command line is empty.
    launchMode = "LinkImagePreview";
    if (!commandLine.empty() && !commandLine.ends_with(" IV")) commandLine += " IV";
    return commandLine;
}

std::string programUsage() {
    // Nothing ties this text to kProgramOptions, so an option added to the table needs its own
    // line here as well.
    return "Usage: tessaly [OPTIONS] [--] ADDRESS IV\n"
           "Opens the Tessaly window for the page ADDRESS that is open in your browser.\n"
           "Started with no address, it opens its start window: which browsers can start Tessaly, and the step left.\n"
           "\n"
           "Options:\n"
           "  --help                 print this text and end\n"
           "  --version              print the program's version and end\n"
           "  --devtools=ENDPOINT    the debugging endpoint of your browser: HOST:PORT on this computer\n"
           "                         (default 127.0.0.1:9222) or the path of its DevToolsActivePort file;\n"
           "                         also read from TESSALY_DEVTOOLS\n"
           "  --list-pages           print the addresses of the pages open in your browser, one a line,\n"
           "                         and end\n"
           "  --link-gallery         load ADDRESS in Tessaly's own hidden browser, show the gallery\n"
           "                         of its images and add it to \"Show image log.txt\" (the IV\n"
           "                         marker may be left out)\n"
           "  --album-db=PATH        keep the album database in the file PATH, or on the PostgreSQL\n"
           "                         server of a postgresql:// connection URI (default: the\n"
           "                         environment variable TESSALY_ALBUM_DB, else albums.db in\n"
           "                         the data folder, ~/.local/share/Tessaly)\n"
           "  --copy-albums FROM TO  copy every album of the album database FROM (a file or a\n"
           "                         postgresql:// URI) into the empty album database TO, check\n"
           "                         every row, and end\n"
           "  --export-albums=FILE   write every album to FILE, as JSON when its name ends in .json,\n"
           "                         else as a bookmark file that browsers import, and end\n"
           "  --import-albums=FILE   read a browser's bookmark file or Tessaly's JSON from FILE into\n"
           "                         the albums (all of it or, on a fault, nothing), and end\n"
           "  --install-browser-link[=all]\n"
           "                         let the Tessaly browser extension start this program: write the\n"
           "                         native messaging host manifests for Chromium, Google Chrome, Brave,\n"
           "                         Microsoft Edge, Vivaldi and Firefox of this user (with =all also for\n"
           "                         browsers not set up yet), and end\n"
           "  --uninstall-browser-link\n"
           "                         remove those manifests again, and end\n";
}

}  // namespace tessaly
