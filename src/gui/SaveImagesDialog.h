#pragma once

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <deque>
#include <vector>

#include "gallery/ImageSaveList.h"
#include "images/ImageDownloader.h"

class QWebEngineCookieStore;

namespace tessaly {

// The images of a page for the save dialog's table: the rows are the images the filter shows,
// each with a check box, a thumbnail (fetched when its row is first drawn), the address, the file
// size and the natural width x height.
class ImageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Picture = 0, Address, Size, Dimensions, ColumnCount };

    explicit ImageListModel(std::vector<ImageEntry> images, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setFilter(const ImageFilter& filter);
    // Ticks or clears every image shown.
    void checkShown(bool checked);
    const std::vector<ImageEntry>& images() const { return m_images; }
    std::size_t shownCount() const { return m_shown.size(); }
    // The images shown and ticked, in page order, and their bytes (unknown sizes count 0).
    std::vector<std::size_t> selected() const;
    std::size_t selectedCount() const { return m_selectedCount; }
    std::int64_t selectedBytes() const { return m_selectedBytes; }
    // Largest thumbnail fetched, in bytes.
    void setThumbnailLimit(qint64 bytes) { m_thumbnailLimit = bytes; }
    // Thumbnails come from `source` (the linked browser) where it can give them, except while
    // `busy` says it is busy; the others over the network.
    void setPictureSource(ImageDownloader::PictureSource source, std::function<bool()> busy);

signals:
    void selectionChanged();

private:
    void recount();
    void wantThumbnail(std::size_t image) const;
    void fetchThumbnails();
    // Asks the picture source for a few of the thumbnails wanted; false when it cannot be asked now.
    bool askBrowserForThumbnails();
    void showThumbnail(const QString& address, const QPixmap& pixmap);

    std::vector<ImageEntry> m_images;
    std::vector<char> m_checked;
    std::vector<std::size_t> m_shown;
    std::size_t m_selectedCount = 0;
    std::int64_t m_selectedBytes = 0;
    qint64 m_thumbnailLimit = 5'000'000;
    // Thumbnails by address; a null pixmap: asked for, not (yet) available.
    mutable QHash<QString, QPixmap> m_thumbnails;
    mutable std::deque<QString> m_wanted;
    int m_fetching = 0;
    QNetworkAccessManager m_network;
    ImageDownloader::PictureSource m_source;
    std::function<bool()> m_sourceBusy;
    bool m_askingBrowser = false;
    QSet<QString> m_askedBrowser;  // thumbnails the browser was asked for, given or not
};

// Pages > Save Images of This Page: the images of a page with filters and check boxes, saved to
// a folder the person picks, with progress, Cancel and one status line at the end.
class SaveImagesDialog : public QDialog {
    Q_OBJECT
public:
    // `pageTitle` names the default folder ~/Pictures/Tessaly/PAGE TITLE/ (made safe). The
    // largest image saved is the setting Images/MaxBytes (50 MB when not set).
    SaveImagesDialog(std::vector<ImageEntry> images, const QString& pageTitle, QWidget* parent = nullptr);
    ~SaveImagesDialog() override;

    // The embedded browser's cookies go with each request.
    void useCookiesOf(QWebEngineCookieStore* store);
    // The browser window showing the page gives the pictures it can; the rest come over the
    // network.
    void usePicturesOf(std::shared_ptr<BrowserWindow> window);
    void setMaxBytes(qint64 bytes) { m_downloader.setMaxBytes(bytes); }
    static qint64 maxBytesSetting();
    static QString defaultFolder(const QString& pageTitle);

    ImageListModel& model() { return *m_model; }
    ImageDownloader& downloader() { return m_downloader; }
    QTableView* table() const { return m_table; }
    QString countsText() const { return m_counts->text(); }
    QString statusText() const { return m_status->text(); }
    QString failuresText() const { return m_failures->toPlainText(); }
    QLineEdit* folderEdit() const { return m_folder; }

    // The controls, by the filter they set.
    QSpinBox* minWidthBox() const { return m_minWidth; }
    QSpinBox* minHeightBox() const { return m_minHeight; }
    QCheckBox* typeBox(ImageType type) const { return m_types[static_cast<int>(type)]; }
    QLineEdit* containsEdit() const { return m_contains; }
    QCheckBox* hideDuplicatesBox() const { return m_hideDuplicates; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* selectNoneButton() const { return m_selectNone; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* failuresButton() const { return m_showFailures; }

    // Saves the images shown and ticked into the folder of the folder box.
    void save();

protected:
    void reject() override;

private:
    void applyFilter();
    void showCounts();
    void showProgress();
    void saveFinished();
    void setSaving(bool saving);
    // The folder for the person: the home folder as "~".
    static QString folderForPerson(const QString& folder);

    ImageListModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QSpinBox* m_minWidth = nullptr;
    QSpinBox* m_minHeight = nullptr;
    QCheckBox* m_types[kImageTypeCount] = {};
    QLineEdit* m_contains = nullptr;
    QCheckBox* m_hideDuplicates = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_selectNone = nullptr;
    QLabel* m_counts = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_showFailures = nullptr;
    QPlainTextEdit* m_failures = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    ImageDownloader m_downloader;
};

}  // namespace tessaly
