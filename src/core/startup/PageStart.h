#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessaly {

// One start of the program for a page, as every way in hands it to the start-up: the command line
// (an address, a blank and the launch marker) and the browser extension (the tab it was started
// in) both come down to this value, so nothing downstream takes a marker apart again.
struct PageStart {
    enum class Action {
        Window,   // open the window for the page
        Gallery,  // open it and build the gallery of the linked tab at once
    };
    std::string address;  // PageUrl: the address as given, trimmed
    std::string pageKey;  // PageAddress: what follows the address's last "//"
    // The browser tab the start came from, when the browser said so: the lookup links that tab
    // rather than the first tab showing the same address.
    std::optional<std::int64_t> tabId;
    Action action = Action::Window;
};

// The page key of an address: the text after its last "//" (case-sensitive), or the address
// unchanged when it has none.
std::string pageKeyOf(const std::string& address);

// A start for `address` (trimmed), with its page key.
PageStart pageStartFor(const std::string& address, std::optional<std::int64_t> tabId = {},
                       PageStart::Action action = PageStart::Action::Window);

// What a command line asks for.
struct CommandLineStart {
    enum class Kind {
        ProductPage,  // empty or blank: open the product page and end
        Page,         // an address, a blank and the launch marker: `page`
        Nothing,      // anything else: end
        Invalid,      // the marker alone: too short to take three characters from
    };
    Kind kind = Kind::Nothing;
    PageStart page;
};

// Reads a command line: an untrimmed text that ends in the launch marker "IV" loses its last
// three characters (the marker and the one before it, normally the blank) and is trimmed.
CommandLineStart readCommandLine(const std::string& commandLine);

}  // namespace tessaly
