/*
 * Turns an address or a command line into a PageStart. pageStartFor trims the address and takes
 * its page key from pageKeyOf, and readCommandLine sorts a command line into one of four kinds,
 * building a page start only for text that ends in the marker.
 */
#include "startup/PageStart.h"

#include "shared/Text.h"

namespace tessaly {

namespace {
constexpr const char* kLaunchMarker = "IV";
}

std::string pageKeyOf(const std::string& address) {
    const auto lastDoubleSlash = address.rfind("//");
    return lastDoubleSlash == std::string::npos ? address : address.substr(lastDoubleSlash + 2);
}

PageStart pageStartFor(const std::string& address, std::optional<std::int64_t> tabId, PageStart::Action action) {
    PageStart start;
    start.address = text::trim(address);
    start.pageKey = pageKeyOf(start.address);
    start.tabId = tabId;
    start.action = action;
    return start;
}

CommandLineStart readCommandLine(const std::string& commandLine) {
    CommandLineStart out;
    if (text::trim(commandLine).empty()) {
        out.kind = CommandLineStart::Kind::ProductPage;
        return out;
    }
    // Blank-only text was handled above, so any other text without the marker keeps the default
    // kind, Nothing.
    if (!std::string_view(commandLine).ends_with(kLaunchMarker)) return out;
    // Three characters go, whatever precedes the marker: callers pass the blank themselves.
    if (text::charCount(commandLine) < 3) {
        out.kind = CommandLineStart::Kind::Invalid;
        return out;
    }
    out.kind = CommandLineStart::Kind::Page;
    out.page = pageStartFor(text::dropLastChars(commandLine, 3));
    return out;
}

}  // namespace tessaly
