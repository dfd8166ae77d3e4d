#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

#include "QtPrompts.h"
#include "album_store/AlbumTransfer.h"

namespace tessaly {

// The progress bar of a long export or import: a window-modal QProgressDialog with a Stop
// button, shown once the work has taken half a second.
class QtTransferProgress : public TransferProgress {
    Q_DECLARE_TR_FUNCTIONS(tessaly::QtTransferProgress)
public:
    explicit QtTransferProgress(QtPrompts& prompts) : m_prompts(prompts) {}
    ~QtTransferProgress() override;
    void start(const std::string& label, std::size_t total) override;
    bool advance(std::size_t done) override;
    void finish() override;
    // The dialog while the work runs (for tests), else none.
    QProgressDialog* dialog() const { return m_dialog; }

private:
    QtPrompts& m_prompts;
    QPointer<QProgressDialog> m_dialog;
};

// The dialogs of File > Export Albums… and File > Import Bookmarks… as Qt dialogs over the window
// that asks: a list of the albums with check boxes, the save dialog with one file type per
// format, the open dialog, and the progress bar.
class QtAlbumTransferDialogs : public AlbumTransferDialogs {
    Q_DECLARE_TR_FUNCTIONS(tessaly::QtAlbumTransferDialogs)
public:
    explicit QtAlbumTransferDialogs(QtPrompts& prompts) : m_prompts(prompts), m_progress(prompts) {}

    std::optional<std::vector<std::int32_t>> chooseAlbums(const std::vector<AlbumRow>& albums) override;
    std::optional<ExportTarget> exportFile(const std::string& suggestedName) override;
    std::optional<std::string> importFile() override;
    TransferProgress& progress() override { return m_progress; }

    // The file types of the save dialog and the ending a name gets for each.
    static QString bookmarkFilter();
    static QString jsonFilter();
    // The path and format for a name typed in the save dialog with `filter` chosen: a name that
    // ends in ".json", ".html" or ".htm" keeps its ending and that format; any other name gets
    // the ending of the type chosen.
    static ExportTarget exportTarget(const QString& path, const QString& filter);

private:
    QtPrompts& m_prompts;
    QtTransferProgress m_progress;
};

}  // namespace tessaly
