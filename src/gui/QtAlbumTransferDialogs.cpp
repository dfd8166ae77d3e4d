/*
 * Shows the dialogs behind album export and import: a window-modal progress bar that reports
 * counts and hears Stop, a checklist of albums to export, and file pickers to save and open album
 * files. Every dialog is parented on the prompts' dialog parent. Export takes its file format from
 * the path's extension, else from the filter the person picked, and then adds that extension.
 * Progress must be started before advance reports anything; until then advance lets the transfer
 * go on.
 */
#include "QtAlbumTransferDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "Translations.h"
#include "desktop/QtText.h"

namespace tessaly {
namespace {

// Dialogs start in the person's downloads folder, else the home folder.
QString startFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

}  // namespace

// A progress dialog still open when the object goes away is closed with it.
QtTransferProgress::~QtTransferProgress() { finish(); }

void QtTransferProgress::start(const std::string& label, std::size_t total) {
    // Any earlier dialog is closed first, so only one progress dialog exists at a time.
    finish();
    m_dialog = new QProgressDialog(trMessage(label) + QStringLiteral("…"), tr("Stop"), 0, static_cast<int>(total),
                                   m_prompts.dialogParent());
    m_dialog->setObjectName("albumTransferProgress");
    m_dialog->setWindowTitle(QStringLiteral("Tessaly"));
    m_dialog->setWindowModality(Qt::WindowModal);
    // The dialog appears only once the work has lasted half a second, so short transfers show
    // nothing.
    m_dialog->setMinimumDuration(500);
    // Neither auto-close nor auto-reset: reaching the maximum leaves the dialog as it is, and only
    // finish closes it.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
}

bool QtTransferProgress::advance(std::size_t done) {
    // With no started dialog there is nothing to cancel, so the transfer goes on.
    if (!m_dialog) return true;
    // setValue lets the window's events run, so the bar moves and Stop can be pressed.
    m_dialog->setValue(static_cast<int>(std::min<std::size_t>(done, static_cast<std::size_t>(m_dialog->maximum()))));
    return !m_dialog->wasCanceled();
}

void QtTransferProgress::finish() {
    if (!m_dialog) return;
    m_dialog->close();
    // Deleted at once rather than left to its parent.
    delete m_dialog.data();
}

QString QtAlbumTransferDialogs::bookmarkFilter() { return tr("Bookmark file for browsers (*.html *.htm)"); }

QString QtAlbumTransferDialogs::jsonFilter() { return tr("Tessaly albums, JSON (*.json)"); }

// The extension, in any case, wins over the filter: "a.JSON" stays as it is and is JSON. "a" with
// the JSON filter becomes "a.json". Any other path gets ".html" and the bookmark format.
ExportTarget QtAlbumTransferDialogs::exportTarget(const QString& path, const QString& filter) {
    const QString lower = path.toLower();
    if (lower.endsWith(".json")) return {path.toStdString(), AlbumFileFormat::Json};
    if (lower.endsWith(".html") || lower.endsWith(".htm")) return {path.toStdString(), AlbumFileFormat::Bookmarks};
    if (filter == jsonFilter()) return {(path + ".json").toStdString(), AlbumFileFormat::Json};
    return {(path + ".html").toStdString(), AlbumFileFormat::Bookmarks};
}

std::optional<std::vector<std::int32_t>> QtAlbumTransferDialogs::chooseAlbums(const std::vector<AlbumRow>& albums) {
    QDialog dialog(m_prompts.dialogParent());
    dialog.setObjectName("chooseAlbumsDialog");
    dialog.setWindowTitle(trMessage(kExportTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(tr("Albums to export:"), &dialog);
    layout->addWidget(label);
    auto* list = new QListWidget(&dialog);
    list->setObjectName("albumsToExport");
    for (const AlbumRow& album : albums) {
        // Album names are the person's data: shown as plain text, as list entries are.
        auto* item = new QListWidgetItem(toQString(album.Description), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(Qt::UserRole, album.id);
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* all = buttons->addButton(tr("Select &All"), QDialogButtonBox::ResetRole);
    QPushButton* none = buttons->addButton(tr("Select &None"), QDialogButtonBox::ResetRole);
    auto checkAll = [list](Qt::CheckState state) {
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(state);
    };
    QObject::connect(all, &QPushButton::clicked, &dialog, [checkAll] { checkAll(Qt::Checked); });
    QObject::connect(none, &QPushButton::clicked, &dialog, [checkAll] { checkAll(Qt::Unchecked); });
    // Ok is disabled while no album is checked; the loop stops at the first checked one.
    QObject::connect(list, &QListWidget::itemChanged, &dialog, [list, buttons] {
        bool any = false;
        for (int i = 0; i < list->count() && !any; ++i) any = list->item(i)->checkState() == Qt::Checked;
        buttons->button(QDialogButtonBox::Ok)->setEnabled(any);
    });
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.resize(420, 360);
    // Cancel returns nullopt. With no albums at all, Ok stays enabled and an empty list comes
    // back.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) ids.push_back(list->item(i)->data(Qt::UserRole).toInt());
    return ids;
}

std::optional<ExportTarget> QtAlbumTransferDialogs::exportFile(const std::string& suggestedName) {
    // The picker writes the chosen filter back here; it starts on the bookmark filter.
    QString filter = bookmarkFilter();
    const QString path =
        QFileDialog::getSaveFileName(m_prompts.dialogParent(), trMessage(kExportTitle),
                                     QDir(startFolder()).filePath(toQString(suggestedName)),
                                     bookmarkFilter() + ";;" + jsonFilter(), &filter);
    // A cancelled picker gives an empty path.
    if (path.isEmpty()) return std::nullopt;
    return exportTarget(path, filter);
}

std::optional<std::string> QtAlbumTransferDialogs::importFile() {
    const QString path = QFileDialog::getOpenFileName(
        m_prompts.dialogParent(), trMessage(kImportTitle), startFolder(),
        tr("Bookmark files and Tessaly albums (*.html *.htm *.json);;All files (*)"));
    // The "All files" filter lets any file through; the path is returned without a format check.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace tessaly
