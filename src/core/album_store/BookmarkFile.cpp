#include "album_store/BookmarkFile.h"

#include <charconv>
#include <ctime>
#include <map>
#include <unordered_map>

#include "album_store/AlbumStore.h"
#include "shared/Escape.h"
#include "shared/Failure.h"
#include "shared/Text.h"

namespace tessaly {
namespace {

constexpr const char* kDefaultRootName = "Bookmarks";
constexpr const char* kFileHead =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
    "<!-- This is an automatically generated file.\n"
    "     It will be read and overwritten.\n"
    "     DO NOT EDIT! -->\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n"
    "<H1>Bookmarks</H1>\n"
    "<DL><p>\n";
// ADD_DATE values past these are read as milliseconds and microseconds (some bookmark managers
// write those); a second count that large is hundreds of years away.
constexpr std::int64_t kMillisecondsFrom = 100'000'000'000;
constexpr std::int64_t kMicrosecondsFrom = 100'000'000'000'000;

std::string_view skipBom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && (text[0] == ' ' || text[0] == '\n' || text[0] == '\r' || text[0] == '\t'))
        text.remove_prefix(1);
    return text;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;  // as browsers read them
    text::appendUtf8(out, cp);
}

// Text with its character references decoded: the five that exporters write (&amp; &lt; &gt;
// &quot; &#39; or &apos;), &nbsp;, and every numeric one. Anything else that starts with "&"
// stays as it is, as a browser shows an unknown reference. Bytes that are not UTF-8, and U+0000
// (which no page text can hold), become U+FFFD.
std::string decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, amp - i));
        i = amp;
        const std::size_t semicolon = s.find(';', amp);
        if (semicolon == std::string_view::npos || semicolon - amp > 12) {
            out += '&';
            ++i;
            continue;
        }
        const std::string_view name = s.substr(amp + 1, semicolon - amp - 1);
        bool known = true;
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name == "nbsp") out += "\xC2\xA0";
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (digits.empty() || end != digits.data() + digits.size()) known = false;
            else appendUtf8(out, error == std::errc() ? cp : 0xFFFD);
        } else {
            known = false;
        }
        if (known) {
            i = semicolon + 1;
        } else {
            out += '&';
            ++i;
        }
    }
    if (out.find('\0') != std::string::npos) out = text::replaceAll(out, std::string_view("\0", 1), "\xEF\xBF\xBD");
    return text::isValidUtf8(out) ? out : text::validUtf8(out);
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::vector<BookmarkFolder> read() {
        const std::string_view body = skipBom(m_text);
        if (!text::startsWithNoCase(body, kBookmarkDoctype))
            throw Failure(std::string("The file is not a bookmark file: it does not start with ") + kBookmarkDoctype +
                          ".");
        m_at = static_cast<std::size_t>(body.data() - m_text.data()) + std::string_view(kBookmarkDoctype).size();
        while (true) {
            const std::size_t lt = m_text.find('<', m_at);
            if (lt == std::string_view::npos) break;
            m_at = lt;
            tag();
        }
        if (!m_sawList) fail("the file holds no list of bookmarks (no <DL>)", m_text.size());
        if (!m_open.empty())
            fail("the file ends inside the folder \"" + path() + "\" (it may be cut off)", m_text.size());
        return std::move(m_folders);
    }

private:
    struct Level {
        std::string name;  // empty for the file's own list and for a list no heading names
        bool hasLinks = false;
        bool hasFolders = false;
    };

    [[noreturn]] void fail(const std::string& what, std::size_t at) const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < at && i < m_text.size(); ++i)
            if (m_text[i] == '\n') ++line;
        throw Failure("The bookmark file cannot be read at line " + std::to_string(line) + ": " + what +
                      ". Nothing was imported.");
    }

    // The path of the innermost open folder.
    std::string path() const {
        std::string out;
        for (const Level& level : m_open) {
            if (level.name.empty()) continue;
            if (!out.empty()) out += kFolderPathSeparator;
            out += level.name;
        }
        return out.empty() ? (m_rootName.empty() ? std::string(kDefaultRootName) : m_rootName) : out;
    }

    BookmarkFolder& folder() {
        const std::string p = path();
        const auto [at, made] = m_index.emplace(p, m_folders.size());
        if (made) m_folders.push_back({p, {}});
        return m_folders[at->second];
    }

    // One tag from m_at (at its "<").
    void tag() {
        const std::size_t start = m_at;
        if (m_text.substr(m_at, 4) == "<!--") {
            const std::size_t end = m_text.find("-->", m_at + 4);
            if (end == std::string_view::npos) fail("a comment is not closed (the file may be cut off)", start);
            m_at = end + 3;
            return;
        }
        std::size_t i = m_at + 1;
        const bool closing = i < m_text.size() && m_text[i] == '/';
        if (closing) ++i;
        const std::size_t nameStart = i;
        while (i < m_text.size() && isNameChar(m_text[i])) ++i;
        const std::string name = text::lowerAscii(m_text.substr(nameStart, i - nameStart));
        if (name.empty() && !(i < m_text.size() && m_text[i] == '!')) {
            // A "<" that opens no tag is text.
            m_at = start + 1;
            return;
        }
        // The end of the tag, past any quoted attribute value.
        std::vector<std::pair<std::string, std::string>> attributes;
        while (true) {
            while (i < m_text.size() && (m_text[i] == ' ' || m_text[i] == '\n' || m_text[i] == '\r' ||
                                         m_text[i] == '\t' || m_text[i] == '/'))
                ++i;
            if (i >= m_text.size()) fail("a tag is not closed (the file may be cut off)", start);
            if (m_text[i] == '>') break;
            const std::size_t attrStart = i;
            while (i < m_text.size() && m_text[i] != '=' && m_text[i] != '>' && m_text[i] != ' ' &&
                   m_text[i] != '\n' && m_text[i] != '\r' && m_text[i] != '\t')
                ++i;
            std::string attr = text::lowerAscii(m_text.substr(attrStart, i - attrStart));
            std::string value;
            if (i < m_text.size() && m_text[i] == '=') {
                ++i;
                if (i < m_text.size() && (m_text[i] == '"' || m_text[i] == '\'')) {
                    const char quote = m_text[i];
                    const std::size_t end = m_text.find(quote, i + 1);
                    if (end == std::string_view::npos) fail("an attribute value is not closed (the file may be cut off)", start);
                    value = std::string(m_text.substr(i + 1, end - i - 1));
                    i = end + 1;
                } else {
                    const std::size_t valueStart = i;
                    while (i < m_text.size() && m_text[i] != '>' && m_text[i] != ' ' && m_text[i] != '\n' &&
                           m_text[i] != '\r' && m_text[i] != '\t')
                        ++i;
                    value = std::string(m_text.substr(valueStart, i - valueStart));
                }
            }
            if (!attr.empty()) attributes.emplace_back(std::move(attr), std::move(value));
        }
        m_at = i + 1;

        if (name == "dl" && !closing) {
            m_sawList = true;
            if (!m_open.empty()) m_open.back().hasFolders |= m_pendingFolder.has_value();
            m_open.push_back({m_pendingFolder.value_or(""), false, false});
            m_pendingFolder.reset();
        } else if (name == "dl") {
            if (m_open.empty()) fail("a folder is closed that was never opened (</DL>)", start);
            const Level& level = m_open.back();
            // An empty folder is an album too; one that holds only folders is part of their names.
            if (!level.name.empty() && !level.hasLinks && !level.hasFolders) folder();
            m_open.pop_back();
        } else if (name == "h3" && !closing) {
            m_pendingFolder = decoded(textUntil("</h3", "a folder name", start));
            if (m_pendingFolder->empty()) m_pendingFolder = "(no name)";
        } else if (name == "h1" && !closing) {
            m_rootName = decoded(textUntil("</h1", "the heading", start));
        } else if (name == "title" && !closing) {
            textUntil("</title", "the title", start);
        } else if (name == "a" && !closing) {
            Bookmark link;
            for (const auto& [attr, value] : attributes) {
                if (attr == "href") link.address = decoded(value);
                if (attr == "add_date") link.addDate = seconds(value);
            }
            link.title = decoded(textUntil("</a", "a link", start));
            if (m_open.empty()) fail("a link stands outside every list of bookmarks", start);
            m_open.back().hasLinks = true;
            folder().links.push_back(std::move(link));
        }
    }

    // The text from m_at to the closing tag `closeTag` (lower case, without ">"), which must come
    // before any other tag; m_at moves past the closing tag.
    std::string_view textUntil(std::string_view closeTag, const std::string& what, std::size_t start) {
        const std::size_t lt = m_text.find('<', m_at);
        if (lt == std::string_view::npos)
            fail(what + " is not closed (the file may be cut off)", start);
        if (!text::startsWithNoCase(m_text.substr(lt), closeTag))
            fail(what + " is not closed before the next tag", start);
        const std::size_t gt = m_text.find('>', lt);
        if (gt == std::string_view::npos) fail(what + " is not closed (the file may be cut off)", start);
        const std::string_view inner = m_text.substr(m_at, lt - m_at);
        m_at = gt + 1;
        return inner;
    }

    static std::optional<std::int64_t> seconds(std::string_view value) {
        std::int64_t n = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (error != std::errc() || end != value.data() + value.size() || n < 0) return std::nullopt;
        if (n >= kMicrosecondsFrom) return n / 1'000'000;
        if (n >= kMillisecondsFrom) return n / 1000;
        return n;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_sawList = false;
    std::vector<Level> m_open;
    std::optional<std::string> m_pendingFolder;
    std::string m_rootName;
    std::vector<BookmarkFolder> m_folders;
    std::map<std::string, std::size_t> m_index;
};

}  // namespace

bool looksLikeBookmarkFile(std::string_view text) { return text::startsWithNoCase(skipBom(text), kBookmarkDoctype); }

std::vector<BookmarkFolder> readBookmarkFile(std::string_view text) { return Reader(text).read(); }

std::vector<ArchivedAlbum> bookmarkAlbums(const std::vector<BookmarkFolder>& folders,
                                          std::chrono::system_clock::time_point now) {
    const std::string nowText = AlbumStore::dateText(now);
    std::vector<ArchivedAlbum> albums;
    albums.reserve(folders.size());
    for (const BookmarkFolder& f : folders) {
        ArchivedAlbum album = newPageAlbum(f.path);
        album.pages.reserve(f.links.size());
        for (const Bookmark& link : f.links) {
            const std::string date =
                link.addDate ? AlbumStore::dateText(std::chrono::system_clock::time_point(std::chrono::seconds(*link.addDate)))
                             : nowText;
            album.pages.push_back(newBookmarkPage(link.address, link.title, date));
        }
        albums.push_back(std::move(album));
    }
    return albums;
}

std::optional<std::int64_t> unixSeconds(std::string_view t) {
    // "YYYY-MM-DD HH:MM:SS"
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') return std::nullopt;
    auto number = [&](std::size_t at, std::size_t n, int& out) {
        const auto [end, error] = std::from_chars(t.data() + at, t.data() + at + n, out);
        return error == std::errc() && end == t.data() + at + n;
    };
    std::tm local{};
    int year = 0, month = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, local.tm_mday) || !number(11, 2, local.tm_hour) ||
        !number(14, 2, local.tm_min) || !number(17, 2, local.tm_sec))
        return std::nullopt;
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1) || seconds < 0) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

std::string writeBookmarkFile(const std::vector<ArchivedAlbum>& albums) {
    std::string out = kFileHead;
    std::size_t pages = 0;
    for (const auto& album : albums) pages += album.pages.size();
    out.reserve(out.size() + pages * 160 + albums.size() * 64);
    // mktime costs more than the rest of a link together; pages filed in the same hour share
    // its start, so it runs once for each hour of filing dates (an hour also bounds any change
    // of the clock).
    std::unordered_map<std::string, std::optional<std::int64_t>> hourStarts;
    auto addDate = [&](const std::string& date) -> std::optional<std::int64_t> {
        if (date.size() != 19 || date[13] != ':' || date[16] != ':') return std::nullopt;
        std::string hour = date.substr(0, 13);
        auto at = hourStarts.find(hour);
        if (at == hourStarts.end()) at = hourStarts.emplace(hour, unixSeconds(hour + ":00:00")).first;
        const std::optional<std::int64_t>& lastHourStart = at->second;
        int minutes = 0, seconds = 0;
        const auto [m, me] = std::from_chars(date.data() + 14, date.data() + 16, minutes);
        const auto [sec, se] = std::from_chars(date.data() + 17, date.data() + 19, seconds);
        if (!lastHourStart || me != std::errc() || se != std::errc() || m != date.data() + 16 ||
            sec != date.data() + 19 || minutes > 59 || seconds > 60)
            return unixSeconds(date);
        return *lastHourStart + minutes * 60 + seconds;
    };
    for (const ArchivedAlbum& album : albums) {
        out += "    <DT><H3>";
        appendBookmarkText(out, album.name());
        out += "</H3>\n    <DL><p>\n";
        for (const ArchivedPage& page : album.pages) {
            std::string address = db::toText(page.values[PageDescription]);
            if (text::trim(address).empty()) address = db::toText(page.values[PageUrlDescription]);
            out += "        <DT><A HREF=\"";
            appendBookmarkText(out, address);
            out += '"';
            if (const auto* date = std::get_if<std::string>(&page.values[PageCreatedDate])) {
                if (const auto seconds = addDate(*date)) {
                    out += " ADD_DATE=\"";
                    out += std::to_string(*seconds);
                    out += '"';
                }
            }
            out += '>';
            appendBookmarkText(out, db::toText(page.values[PageFileTitle]));
            out += "</A>\n";
        }
        out += "    </DL><p>\n";
    }
    out += "</DL><p>\n";
    return out;
}

}  // namespace tessaly
