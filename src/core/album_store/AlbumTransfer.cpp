/*
 * Moves albums between the album database and files. The export reads the chosen albums with
 * readArchive, turns them into JSON or a bookmark file as the target's format says, and writes
 * them with writeWholeFile, which fills a ".part" file beside the target and then renames it over
 * the target. The import reads the whole file, picks a parser by its first non-blank character,
 * and gives the albums to importArchive. AlbumTransfer runs both for the menu entries: it asks the
 * dialogs, calls the free functions on the shared state's connection, and shows the summary or the
 * stopped message.
 */
#include "album_store/AlbumTransfer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "album_store/AlbumJson.h"
#include "album_store/BookmarkFile.h"
#include "shared/DbError.h"
#include "shared/Failure.h"
#include "shared/Text.h"

namespace tessaly {
namespace {

// Opened in binary mode, so the bytes arrive unchanged. An open or read error throws a Failure
// with the path and the errno text.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("The file " + path + " cannot be read: " + std::strerror(errno) + ".");
    std::ostringstream text;
    text << in.rdbuf();
    // Only a hard read error counts here. An empty file gives empty text.
    if (in.bad()) throw Failure("The file " + path + " cannot be read: " + std::strerror(errno) + ".");
    return std::move(text).str();
}

void writeWholeFile(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // For "out/albums.html" the first file is "out/albums.html.part", in the same folder as the
    // target.
    const fs::path part = target.parent_path() / (target.filename().string() + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (out) out.flush();
        if (!out) {
            // errno is read before remove can change it. The partial file is then removed, so
            // nothing half-written stays behind.
            const std::string reason = std::strerror(errno);
            std::error_code ignored;
            fs::remove(part, ignored);
            throw Failure("The albums could not be written to " + path + ": " + reason + ".");
        }
    }
    std::error_code error;
    // The rename replaces an existing target. If it fails, the ".part" file is removed and the
    // target stays as it was.
    fs::rename(part, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(part, ignored);
        throw Failure("The albums could not be written to " + path + ": " + error.message() + ".");
    }
}

}  // namespace

AlbumFileFormat formatOfPath(const std::string& path) {
    const std::string lower = text::lowerAscii(path);
    // "Albums.JSON" gives Json. Any other name, including one with no extension, gives Bookmarks.
    return lower.ends_with(".json") ? AlbumFileFormat::Json : AlbumFileFormat::Bookmarks;
}

std::string exportAlbumsToFile(db::Connection& db, const ExportTarget& target, const std::vector<std::int32_t>& albumIds,
                               TransferProgress& progress) {
    // Two steps: reading the albums, then writing the file.
    progress.start(TESSALY_TR_NOOP("Messages", "Exporting albums"), 2);
    // The guard calls finish on every way out, including a throw or a stop.
    struct FinishOnExit {
        TransferProgress& progress;
        ~FinishOnExit() { progress.finish(); }
    } finishOnExit{progress};

    const std::vector<ArchivedAlbum> albums = readArchive(db, albumIds);
    // A false answer means the person stopped the export, so nothing is written.
    if (!progress.advance(1)) throw TransferStopped();
    std::size_t pages = 0;
    for (const auto& album : albums) pages += album.pages.size();
    writeWholeFile(target.path,
                   target.format == AlbumFileFormat::Json ? writeAlbumJson(albums) : writeBookmarkFile(albums));
    // This answer is not checked, because the file is already in place.
    progress.advance(2);
    // For example, 1 page in 2 albums gives "Exported 1 page in 2 albums to PATH.".
    return "Exported " + text::groupedNumber(pages) + (pages == 1 ? " page" : " pages") + " in " +
           text::groupedNumber(albums.size()) + (albums.size() == 1 ? " album" : " albums") + " to " + target.path + ".";
}

std::string importAlbumsFromFile(db::Connection& db, const std::string& path, TransferProgress& progress,
                                 std::chrono::system_clock::time_point now) {
    const std::string text = readWholeFile(path);
    std::vector<ArchivedAlbum> albums;
    std::string_view start = text;
    // A UTF-8 byte-order mark is skipped only for this test; the parsers get the full text.
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    const std::size_t first = start.find_first_not_of(" \t\r\n");
    // A '{' after blanks means JSON. Anything else goes to the bookmark-file test.
    if (first != std::string_view::npos && start[first] == '{') {
        albums = readAlbumJson(text);
    } else if (looksLikeBookmarkFile(text)) {
        albums = bookmarkAlbums(readBookmarkFile(text), now);
    } else {
        throw Failure("The file " + path + " is neither a bookmark file (it does not start with " + kBookmarkDoctype +
                      ") nor Tessaly's album file (JSON). Nothing was imported.");
    }
    return importSummary(importArchive(db, albums, progress));
}

AlbumTransfer::AlbumTransfer(SharedState& state, Prompts& prompts, AlbumTransferDialogs& dialogs, AlbumClock clock)
    : m_state(state), m_prompts(prompts), m_dialogs(dialogs), m_clock(std::move(clock)) {}

db::Connection& AlbumTransfer::connection() {
    if (!m_state.AlbumConnection) throw db::DbError(kAlbumDatabaseNotOpen);
    // The store's recordset is left alone: the transfer runs its own queries.
    return *m_state.AlbumConnection;
}

std::string AlbumTransfer::exportAlbums() {
    AlbumStore store(m_state, m_prompts, m_clock);
    const std::vector<AlbumRow> albums = store.albumList(std::nullopt);
    // With no albums, the message is shown and its text returned before any dialog opens.
    if (albums.empty()) {
        m_prompts.messageBox(kNoAlbumsToExport, kExportTitle, MsgIcon::Information, MsgButtons::Ok);
        return kNoAlbumsToExport;
    }
    const auto chosen = m_dialogs.chooseAlbums(albums);
    // A cancelled or empty choice ends with only the status text; no message box is shown.
    if (!chosen || chosen->empty()) return "Export Albums: nothing was exported.";
    const auto target = m_dialogs.exportFile(kExportSuggestedName);
    if (!target) return "Export Albums: nothing was exported.";
    // Every album chosen: all of them, also any the list leaves out.
    const std::vector<std::int32_t> ids = chosen->size() == albums.size() ? std::vector<std::int32_t>{} : *chosen;
    std::string summary;
    try {
        summary = exportAlbumsToFile(connection(), *target, ids, m_dialogs.progress());
    } catch (const TransferStopped&) {
        m_prompts.messageBox(kExportStopped, kExportTitle, MsgIcon::Information, MsgButtons::Ok);
        return kExportStopped;
    }
    m_prompts.messageBox(summary, kExportTitle, MsgIcon::Information, MsgButtons::Ok);
    return summary;
}

std::string AlbumTransfer::importBookmarks() {
    const auto path = m_dialogs.importFile();
    if (!path) return "Import Bookmarks: nothing was imported.";
    std::string summary;
    try {
        // The clock is read once, before the file is read, and that moment is what the bookmark
        // conversion receives.
        summary = importAlbumsFromFile(connection(), *path, m_dialogs.progress(), m_clock());
    } catch (const TransferStopped&) {
        m_prompts.messageBox(kImportStopped, kImportTitle, MsgIcon::Information, MsgButtons::Ok);
        return kImportStopped;
    }
    m_prompts.messageBox(summary, kImportTitle, MsgIcon::Information, MsgButtons::Ok);
    return summary;
}

}  // namespace tessaly
