#pragma once

// Shared parts of the fuzz targets: quiet stand-ins for the person and the desktop, and the
// decoders the targets use to check that values come back out of a page as they went in.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/AppControl.h"
#include "shared/Prompts.h"
#include "shared/ShellOpener.h"
#include "shared/WaitPump.h"

// The harness's own checking code is left out of the coverage the fuzzer steers by: its branches
// say nothing about the code under test, and tracing each of its comparisons over whole pages
// took a large share of every input's time.
#define TESSALY_FUZZ_HARNESS __attribute__((no_sanitize("coverage")))

namespace tessaly::fuzz {

// A property that does not hold: print it and stop, which libFuzzer records as a finding.
[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "property failed: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}
inline void check(bool holds, std::string_view what, std::string_view detail = {}) {
    if (!holds) fail(what, detail);
}

class QuietPrompts : public Prompts {
public:
    std::vector<std::string> messages;
    std::string typed;  // the answer of every input box
    MsgAnswer messageBox(const std::string& text, const std::string&, MsgIcon, MsgButtons) override {
        messages.push_back(text);
        return MsgAnswer::Ok;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return typed; }
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

class QuietApp : public AppControl {
public:
    void setMousePointer(int) override {}
    void endProgram() override {}
};

class NoWait : public WaitPump {
public:
    void sleepAndPump(std::chrono::milliseconds) override {}
};

class NoShell : public ShellOpener {
public:
    bool open(const std::string&) override { return true; }
};

// Decodes the character references an escaped attribute value or element text may hold:
// &amp; &quot; &lt; &gt; and &#nn; forms. Anything else stays as it is.
TESSALY_FUZZ_HARNESS inline std::string decodeEntities(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        static const std::pair<std::string_view, char> named[] = {
            {"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#39;", '\''}, {"&#34;", '"'}, {"&#38;", '&'}};
        bool done = false;
        for (const auto& [entity, c] : named)
            if (s.substr(i, entity.size()) == entity) {
                out += c;
                i += entity.size() - 1;
                done = true;
                break;
            }
        if (!done) out += '&';
    }
    return out;
}

// Decodes a double-quoted script string literal at the start of `s` (escapes \" \\ \n \r \xNN);
// `end` receives the position after the closing quote. Nothing when it is no such literal.
TESSALY_FUZZ_HARNESS inline std::optional<std::string> decodeJsString(std::string_view s, std::size_t& end) {
    if (s.empty() || s[0] != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            end = i + 1;
            return out;
        }
        if (c == '\n' || c == '\r') return std::nullopt;  // a line break ends a script string
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= s.size()) return std::nullopt;
        switch (s[i]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                if (i + 2 >= s.size()) return std::nullopt;
                out += static_cast<char>(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16));
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// The characters that make markup: with every value escaped, a page's sequence of these is the
// same whatever the values are.
TESSALY_FUZZ_HARNESS inline std::string markupSkeleton(std::string_view page) {
    std::string out;
    for (char c : page)
        if (c == '<' || c == '>' || c == '"') out += c;
    return out;
}

// How many times `c` occurs in `page`.
TESSALY_FUZZ_HARNESS inline std::size_t countOf(std::string_view page, char c) {
    std::size_t n = 0;
    for (const char* at = page.data(), *end = page.data() + page.size();
         (at = static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(end - at)))) != nullptr; ++at)
        ++n;
    return n;
}

// Every text between `open` and the next `close`, in order.
TESSALY_FUZZ_HARNESS inline std::vector<std::string> between(std::string_view page, std::string_view open, std::string_view close) {
    std::vector<std::string> out;
    for (std::size_t at = page.find(open); at != std::string_view::npos; at = page.find(open, at)) {
        at += open.size();
        const std::size_t stop = page.find(close, at);
        if (stop == std::string_view::npos) break;
        out.emplace_back(page.substr(at, stop - at));
        at = stop + close.size();
    }
    return out;
}

}  // namespace tessaly::fuzz
