#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "album_store/AlbumArchive.h"
#include "album_store/AlbumStore.h"
#include "shared/Prompts.h"
#include "shared/SharedState.h"
#include "shared/Translatable.h"

// Albums leave Tessaly and come in: File > Export Albums… and File > Import Bookmarks…, and the
// command line's --export-albums and --import-albums.

namespace tessaly {

enum class AlbumFileFormat { Bookmarks, Json };

struct ExportTarget {
    std::string path;
    AlbumFileFormat format = AlbumFileFormat::Bookmarks;
};

constexpr const char* kExportTitle = TESSALY_TR_NOOP("Messages", "Export Albums");
constexpr const char* kImportTitle = TESSALY_TR_NOOP("Messages", "Import Bookmarks");
constexpr const char* kExportSuggestedName = "Tessaly albums.html";
constexpr const char* kNoAlbumsToExport = TESSALY_TR_NOOP("Messages", "There are no albums to export.");
constexpr const char* kImportStopped = TESSALY_TR_NOOP("Messages", "The import was stopped; the albums are as they were.");
constexpr const char* kExportStopped = TESSALY_TR_NOOP("Messages", "The export was stopped; no file was written.");

// The dialogs of the two menu entries; the windowing layer stands behind them, tests script them.
class AlbumTransferDialogs {
public:
    virtual ~AlbumTransferDialogs() = default;
    // Asks which albums to export, every one offered and checked. The ids chosen, or nothing
    // when the person cancels.
    virtual std::optional<std::vector<std::int32_t>> chooseAlbums(const std::vector<AlbumRow>& albums) = 0;
    // The save dialog with a file type for each format (bookmark file, JSON); the path and the
    // format of the type chosen, or nothing when the person cancels.
    virtual std::optional<ExportTarget> exportFile(const std::string& suggestedName) = 0;
    // The open dialog for a bookmark file or Tessaly's JSON; nothing when the person cancels.
    virtual std::optional<std::string> importFile() = 0;
    // The progress bar of a long export or import.
    virtual TransferProgress& progress() = 0;
};

// The format a path names: JSON for a name ending in ".json" (any case), else the bookmark file.
AlbumFileFormat formatOfPath(const std::string& path);

// Writes the albums whose ids are given (all when none are) to `path`, whole or not at all: the
// text goes to a file beside it first, which then takes the name, so an existing file is replaced
// only by a complete one. Answers the summary, "Exported 200 pages in 20 albums to PATH.".
// Throws a Failure saying why when the database cannot be read or the file cannot be written,
// TransferStopped when the person stopped it.
std::string exportAlbumsToFile(db::Connection& db, const ExportTarget& target, const std::vector<std::int32_t>& albumIds,
                               TransferProgress& progress);

// Reads a bookmark file or Tessaly's JSON (told apart by their first characters) and imports its
// albums in one transaction (importArchive). Answers the summary (importSummary). Throws a
// Failure saying why when the file cannot be read, is no such file, is cut off or broken, or the
// database fails; the albums are then as they were.
std::string importAlbumsFromFile(db::Connection& db, const std::string& path, TransferProgress& progress,
                                 std::chrono::system_clock::time_point now);

// The two menu entries over the shared state's album database.
class AlbumTransfer {
public:
    AlbumTransfer(SharedState& state, Prompts& prompts, AlbumTransferDialogs& dialogs,
                  AlbumClock clock = std::chrono::system_clock::now);

    // File > Export Albums…: the albums to export, the file and its type, the export, and the
    // summary in a message box. Answers the text for the status line. Failures pass to the caller.
    std::string exportAlbums();
    // File > Import Bookmarks…: the file, the import with its progress, and the summary in a
    // message box. Answers the text for the status line. Failures pass to the caller.
    std::string importBookmarks();

private:
    db::Connection& connection();

    SharedState& m_state;
    Prompts& m_prompts;
    AlbumTransferDialogs& m_dialogs;
    AlbumClock m_clock;
};

}  // namespace tessaly
