// The slideshow, video and album pages, built by the preview window's own operations over an
// in-memory album database and an in-memory browser window. Properties: each page declares UTF-8
// and is well-formed UTF-8; the markup is the same whatever the values are; every value decodes
// back out of the page (script strings, attribute values, the title, the post address).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "FuzzDatabase.h"
#include "FuzzSupport.h"
#include "browser_host/MemoryBrowserHost.h"
#include "page_generators/PostFormPage.h"
#include "page_generators/SlideShowPage.h"
#include "page_generators/VideoPage.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/MakerSite.h"
#include "shared/ProgramFileAddress.h"
#include "shared/Text.h"
#include "sqlite/SqliteConnection.h"

using namespace tessaly;

namespace {

// Accepts every view call and discards it, so the logic can run without any display.
class QuietView : public PreviewView {
public:
    void closeView() override {}
    void setPageList(const std::vector<PageListEntry>&, int) override {}
    void setLinkStatus(const std::string&) override {}
};

// The preview window's logic with in-memory parts.
struct Window {
    SharedState state;
    MemoryBrowserHost host;
    fuzz::QuietPrompts prompts;
    fuzz::QuietApp app;
    fuzz::NoWait pump;
    fuzz::NoShell shell;
    // Three separate embedded browsers fill the preview, hidden and ad roles. The album test reads
    // back what was written into `preview`.
    MemoryEmbeddedBrowser preview, hidden, ad;
    QuietView view;
    // Declared last, so it is destroyed first, before the parts it was built over.
    std::unique_ptr<frmPreviewImages> logic;

    // `folder` becomes AppPath, and the site base is fixed to the same string the post-form checks
    // build expected addresses from. The album database starts empty.
    explicit Window(const std::string& folder) {
        state.AppPath = folder;
        state.SiteBaseUrl = "http://127.0.0.1:9/Quillet";
        state.AlbumConnection = fuzz::emptyAlbumDatabase();
        logic = std::make_unique<frmPreviewImages>(PreviewServices{state, host, prompts, app, pump, shell},
                                                   PreviewBrowsers{preview, hidden, ad}, view);
    }
};

// Decodes only %25, %26, %23 and %2B, one pass, and copies everything else as it is. For example,
// "a%26b%2525" gives "a&b%25", not "a&b%".
std::string percentDecodeQuery(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::string_view three = s.substr(i, 3);
        if (three == "%25") out += '%';
        else if (three == "%26") out += '&';
        else if (three == "%23") out += '#';
        else if (three == "%2B") out += '+';
        else {
            out += s[i];
            continue;
        }
        // Skips the two characters after '%' that the matched escape used up.
        i += 2;
    }
    return out;
}

// Checks a post form page: its markup, its title and post address, and its field values.
void checkPostForm(const std::string& page, const std::string& title, const std::string& path,
                   const std::vector<PostField>& fields, const std::string& folder) {
    fuzz::check(page.starts_with("<html><head><meta charset=\"utf-8\">"), "the post form declares UTF-8", page);
    fuzz::check(text::isValidUtf8(page), "the post form is well-formed UTF-8");
    // The reference page uses title "t", folder "/f" and every value "v" with the same path. Equal
    // skeletons then mean no value added or removed a <, > or ".
    std::vector<PostField> plainFields = fields;
    for (auto& f : plainFields) f.value = "v";
    const std::string plain = postFormPage("t", "http://127.0.0.1:9/Quillet", path, plainFields, "/f");
    fuzz::check(fuzz::markupSkeleton(page) == fuzz::markupSkeleton(plain), "values leave the post form's markup alone",
                page);
    const auto titles = fuzz::between(page, "<title>", "</title>");
    // The title must occur once and decode to the title text as text::validUtf8 makes it.
    fuzz::check(titles.size() == 1 && fuzz::decodeEntities(titles[0]) == text::validUtf8(title), "the title decodes");
    const auto actions = fuzz::between(page, "<form action=\"", "\"");
    const std::string prefix = "http://127.0.0.1:9/Quillet" + path;
    fuzz::check(actions.size() == 1, "one post address");
    const std::string action = fuzz::decodeEntities(actions[0]);
    // Whatever follows the site-plus-path prefix, once entities and the four percent escapes are
    // decoded, must be the title itself.
    fuzz::check(action.starts_with(prefix) && percentDecodeQuery(action.substr(prefix.size())) == text::validUtf8(title),
                "the post address carries the title", action);
    // The field values follow the post address (whose title could end in text like theirs).
    const std::size_t fieldsStart = page.find("\" method=\"post\">");
    fuzz::check(fieldsStart != std::string::npos, "the form posts");
    // The search starts at the form's opening tag, so a title containing `value= "` cannot produce
    // an extra value. The attribute is matched with its space, as the page writes it.
    const auto values = fuzz::between(std::string_view(page).substr(fieldsStart), "value= \"", "\"");
    fuzz::check(values.size() == fields.size(), "one value per field");
    for (std::size_t i = 0; i < fields.size(); ++i)
        fuzz::check(fuzz::decodeEntities(values[i]) == text::validUtf8(fields[i].value), "a field value decodes",
                    values[i]);
    const auto pictures = fuzz::between(page, "<img src=\"", "\"");
    // The folder is written as an address path (percent-encoded), the same way everywhere.
    fuzz::check(pictures.size() == 1 &&
                    fuzz::decodeEntities(pictures[0]).starts_with(programFileAddress(folder, {})),
                "the waiting picture lies in the program folder", pictures.empty() ? "" : pictures[0]);
}

void slideshow(FuzzedDataProvider& in, const std::string& folder) {
    Window w(folder);
    std::vector<std::string> urls;
    // At least one address, so a slideshow must always be built.
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 12);
    for (std::size_t i = 0; i < count; ++i) urls.push_back(in.ConsumeRandomLengthString(120));
    for (const auto& url : urls) w.state.AlbumConnection->execute("INSERT INTO ImageList (Image_url) VALUES (?)", {url});
    fuzz::check(w.logic->BuildSlideShow(), "a slideshow of rows is built");
    const std::string& page = w.state.PageHtml;
    fuzz::check(page.starts_with("<html><head><meta charset=\"utf-8\">"), "the slideshow declares UTF-8");
    fuzz::check(text::isValidUtf8(page), "the slideshow is well-formed UTF-8");

    // The same slideshow of plain addresses, built by the same window over emptied tables.
    std::string built = std::move(w.state.PageHtml);
    // A fresh empty database replaces the old connection, so the reference build sees exactly
    // `count` rows of "x" and none of the fuzzed addresses.
    w.state.AlbumConnection = fuzz::emptyAlbumDatabase();
    for (std::size_t i = 0; i < count; ++i)
        w.state.AlbumConnection->execute("INSERT INTO ImageList (Image_url) VALUES ('x')");
    w.logic->BuildSlideShow();
    const std::string plain = std::move(w.state.PageHtml);
    // `page` refers to state.PageHtml, so the fuzzed page must be moved back before the checks
    // below read through it.
    w.state.PageHtml = std::move(built);
    // Escaped addresses may change lengths but must not add a '<' or a line break. So both counts
    // must match the plain build.
    fuzz::check(fuzz::countOf(page, '<') == fuzz::countOf(plain, '<'), "addresses open no element");
    fuzz::check(fuzz::countOf(page, '\n') == fuzz::countOf(plain, '\n'), "addresses break no line");

    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each entry reads `SLIDES[i]  =[`, an address string, " , ", a caption string, then
        // "];\r\n". The search resumes after the previous entry, so text inside an address cannot
        // be taken for a later entry.
        const std::string start = "SLIDES[" + std::to_string(i) + "]  =[";
        at = page.find(start, at);
        fuzz::check(at != std::string::npos, "every slide has its entry");
        at += start.size();
        std::size_t used = 0;
        const auto address = fuzz::decodeJsString(std::string_view(page).substr(at), used);
        fuzz::check(address && *address == text::validUtf8(urls[i]), "the address decodes", page.substr(at, 200));
        at += used;
        fuzz::check(page.compare(at, 3, " , ") == 0, "the caption follows");
        at += 3;
        const auto caption = fuzz::decodeJsString(std::string_view(page).substr(at), used);
        // Captions cycle through eight values: slide 0 takes caption 1, slide 7 takes 8, slide 8
        // takes 1 again.
        fuzz::check(caption && *caption == SlideCaption(static_cast<std::int16_t>(i % 8 + 1)), "the caption decodes");
        at += used;
        fuzz::check(page.compare(at, 4, "];\r\n") == 0, "the entry ends its line");
    }
}

void albumPage(FuzzedDataProvider& in, const std::string& folder) {
    Window w(folder);
    const std::string name = in.ConsumeRandomLengthString(60);
    std::string expected;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string url = in.ConsumeRandomLengthString(100);
        // Pages get ids 1..count in album 7, the album the page is built for. Their addresses are
        // joined by commas in insertion order, so "a" then "b" gives "a,b".
        w.state.AlbumConnection->execute("INSERT INTO FvPages (ID, Category_ID, URL_Description, Status) VALUES (?, 7, ?, 'E')",
                                         {static_cast<std::int64_t>(i + 1), url});
        expected = expected.empty() ? url : expected + "," + url;
    }
    fuzz::check(w.logic->BuildAlbumPage(7, name), "the album page is built");
    checkPostForm(w.state.PageHtml, name, kImagesPagePath, {{"websites", expected}}, folder);
    // Besides filling PageHtml, the build must write the same text into the preview browser's
    // document.
    fuzz::check(w.preview.document->shownText == w.state.PageHtml, "the page is written into the preview browser");
}

void videoPage(FuzzedDataProvider& in, const std::string& folder) {
    Window w(folder);
    auto window = w.host.addWindow("http://host/page.html");
    w.state.CurrentBrowser = window;
    const bool embeds = in.ConsumeBool();
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < count; ++i) {
        std::string src = in.ConsumeRandomLengthString(80);
        // Some sources get the prefix that matches the element kind, so both video and non-video
        // addresses occur.
        if (in.ConsumeBool()) src = (embeds ? VideoPlayerPrefix : VideoEmbedPrefix) + src;
        window->document->elements.push_back({embeds ? "embed" : "iframe", src, "", 0, 0});
    }
    std::string videos;
    // The player prefix is stripped only when there are embed elements. Otherwise the embed prefix
    // is stripped, and from every accepted address every occurrence of it is removed.
    const std::string prefix = embeds && count > 0 ? VideoPlayerPrefix : VideoEmbedPrefix;
    for (const auto& e : window->document->elements) {
        if (!IsVideoAddress(e.src)) continue;
        if (!videos.empty()) videos += ",";
        videos += text::replaceAll(e.src, prefix, "");
    }
    fuzz::check(w.logic->BuildVideoPage(), "the video page is built");
    // The video page posts two fields, the addresses and an empty titles value, under an empty
    // title.
    checkPostForm(w.state.PageHtml, "", kVideosPagePath, {{"websites", videos}, {"webTitles", ""}}, folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The first value picks the page kind. The program folder, up to 40 bytes, is read next and
    // shared by all three kinds.
    const int which = in.ConsumeIntegralInRange(0, 2);
    const std::string folder = in.ConsumeRandomLengthString(40);
    switch (which) {
        case 0: slideshow(in, folder); break;
        case 1: albumPage(in, folder); break;
        default: videoPage(in, folder); break;
    }
    return 0;
}
