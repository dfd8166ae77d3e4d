/*
 * Lists a page's images in a checkable table, narrows the list with filters, and saves the ticked
 * ones into a folder through an ImageDownloader. ImageListModel keeps every image, the indices of
 * the ones the filter shows, and one tick per image, so ticks survive filter changes while the
 * counts and selected() cover only shown images. Thumbnails load lazily: painting a row queues its
 * address, and fetchThumbnails later asks the browser's picture source in batches, then fetches
 * the rest over the network a few at a time. SaveImagesDialog feeds widget changes to the model
 * and Save to the downloader, and shows the downloader's progress and finished signals in its
 * labels.
 */
#include "SaveImagesDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "desktop/QtText.h"
#include "shared/Text.h"

namespace tessaly {
namespace {

// Side in pixels of the square a thumbnail is scaled into; it also sets the table's icon size, row
// height and picture column width.
constexpr int kThumbnailSide = 48;
// Most network thumbnail fetches running at once, compared against m_fetching in fetchThumbnails.
constexpr int kThumbnailsAtOnce = 4;
// Thumbnails asked of the browser at once.
constexpr std::size_t kThumbnailsPerAsk = 8;
// Thumbnails asked for while others load; the oldest are dropped when the person scrolls on.
constexpr std::size_t kThumbnailQueue = 64;
// Used when the Images/MaxBytes setting is missing, not a number, or not positive.
constexpr qint64 kDefaultMaxBytes = 50'000'000;

// Anything QImage cannot decode gives a null pixmap, which showThumbnail ignores. A 200 x 100
// picture is scaled to 48 x 24 to fit the square.
QPixmap thumbnailOf(const QByteArray& bytes) {
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) return {};
    return QPixmap::fromImage(image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

// Every image starts unticked, and the first list shown is whatever a default ImageFilter lets
// through.
ImageListModel::ImageListModel(std::vector<ImageEntry> images, QObject* parent)
    : QAbstractTableModel(parent), m_images(std::move(images)), m_checked(m_images.size(), 0) {
    m_shown = filterImages(m_images, ImageFilter{});
}

// A flat table: only the invisible root has rows.
int ImageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int ImageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Rows map through m_shown to image indices, so the check state is read per image. For the
// picture, a cached null pixmap means pending or failed and shows no icon; a cache miss queues the
// thumbnail, and wantThumbnail caches a placeholder so that repainting does not queue it again.
QVariant ImageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_shown.size())) return {};
    const std::size_t i = m_shown[static_cast<std::size_t>(index.row())];
    const ImageEntry& image = m_images[i];
    switch (index.column()) {
        case Picture:
            if (role == Qt::CheckStateRole) return m_checked[i] ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::DecorationRole) {
                const QString address = toQString(image.address);
                const auto it = m_thumbnails.constFind(address);
                if (it != m_thumbnails.constEnd()) return it->isNull() ? QVariant() : QVariant(*it);
                wantThumbnail(i);
                return {};
            }
            if (role == Qt::SizeHintRole) return QSize(kThumbnailSide + 30, kThumbnailSide + 4);
            break;
        case Address:
            // Text from the page is shown as plain text.
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return toQString(image.address);
            break;
        case Size:
            // A negative byte count means the size is unknown.
            if (role == Qt::DisplayRole) return image.bytes < 0 ? QString("?") : toQString(sizeText(image.bytes));
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case Dimensions:
            if (role == Qt::DisplayRole) return QString("%1 x %2").arg(image.width).arg(image.height);
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
            break;
        default: break;
    }
    return {};
}

// Keeps the count and byte total in step one tick at a time instead of recounting. Unknown or zero
// sizes add no bytes, as in recount. Setting a tick to the state it already has returns true and
// emits nothing.
bool ImageListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != Picture || role != Qt::CheckStateRole) return false;
    const std::size_t i = m_shown[static_cast<std::size_t>(index.row())];
    const bool checked = value.toInt() == Qt::Checked;
    if (static_cast<bool>(m_checked[i]) == checked) return true;
    m_checked[i] = checked;
    const std::int64_t bytes = m_images[i].bytes > 0 ? m_images[i].bytes : 0;
    if (checked) {
        ++m_selectedCount;
        m_selectedBytes += bytes;
    } else {
        --m_selectedCount;
        m_selectedBytes -= bytes;
    }
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit selectionChanged();
    return true;
}

// Only the picture column carries the check box.
Qt::ItemFlags ImageListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Picture) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ImageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Picture: return tr("Picture");
        case Address: return tr("Address");
        case Size: return tr("File size");
        case Dimensions: return tr("Width x height");
        default: return {};
    }
}

// The shown rows can change completely, so the whole model is reset. Ticks on images that are now
// hidden are kept, but recount leaves them out of the totals.
void ImageListModel::setFilter(const ImageFilter& filter) {
    beginResetModel();
    m_shown = filterImages(m_images, filter);
    endResetModel();
    recount();
}

// Images hidden by the filter keep their ticks.
void ImageListModel::checkShown(bool checked) {
    for (std::size_t i : m_shown) m_checked[i] = checked;
    recount();
    if (!m_shown.empty())
        emit dataChanged(index(0, Picture), index(static_cast<int>(m_shown.size()) - 1, Picture), {Qt::CheckStateRole});
}

// For ticked shown images of 1000, unknown (-1) and 500 bytes, the count is 3 and the total 1500.
void ImageListModel::recount() {
    m_selectedCount = 0;
    m_selectedBytes = 0;
    for (std::size_t i : m_shown) {
        if (!m_checked[i]) continue;
        ++m_selectedCount;
        if (m_images[i].bytes > 0) m_selectedBytes += m_images[i].bytes;
    }
    emit selectionChanged();
}

// Returns indices into images(), in shown order, not row numbers.
std::vector<std::size_t> ImageListModel::selected() const {
    std::vector<std::size_t> out;
    for (std::size_t i : m_shown)
        if (m_checked[i]) out.push_back(i);
    return out;
}

// Three cases. An address that cannot be fetched caches a null pixmap, so it is never asked for
// again. A data: address is decoded on the spot, and a failed decode is also cached as null. Any
// other address caches a placeholder and joins the queue; when the queue passes 64, the oldest
// address leaves the queue and the cache, so painting its row again queues it anew.
void ImageListModel::wantThumbnail(std::size_t image) const {
    const QString address = toQString(m_images[image].address);
    if (!isFetchableAddress(m_images[image].address)) {
        m_thumbnails.insert(address, QPixmap());
        return;
    }
    if (address.startsWith("data:", Qt::CaseInsensitive)) {
        std::string type, bytes;
        QPixmap pixmap;
        if (decodeDataAddress(m_images[image].address, type, bytes))
            pixmap = thumbnailOf(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        m_thumbnails.insert(address, pixmap);
        return;
    }
    m_thumbnails.insert(address, QPixmap());
    m_wanted.push_back(address);
    if (m_wanted.size() > kThumbnailQueue) {
        m_thumbnails.remove(m_wanted.front());
        m_wanted.pop_front();
    }
    // The model fetches from the event loop: data() is const and runs while the view paints.
    QMetaObject::invokeMethod(const_cast<ImageListModel*>(this), [this] { const_cast<ImageListModel*>(this)->fetchThumbnails(); },
                              Qt::QueuedConnection);
}

// A null source means thumbnails come only over the network. While busy returns true the browser
// is skipped.
void ImageListModel::setPictureSource(ImageDownloader::PictureSource source, std::function<bool()> busy) {
    m_source = std::move(source);
    m_sourceBusy = std::move(busy);
}

// A null pixmap leaves the placeholder in place, so a picture that fails to decode is not fetched
// again. Every shown row with that address is repainted, as duplicates share one thumbnail.
void ImageListModel::showThumbnail(const QString& address, const QPixmap& pixmap) {
    if (pixmap.isNull()) return;
    m_thumbnails.insert(address, pixmap);
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        if (toQString(m_images[m_shown[row]].address) != address) continue;
        const QModelIndex at = index(static_cast<int>(row), Picture);
        emit dataChanged(at, at, {Qt::DecorationRole});
    }
}

// Returns true only when a batch was put to the browser, so fetchThumbnails keeps calling it until
// there is no source, the source is busy, or no address is left that the browser has not been
// asked for. Up to 8 addresses are taken from the newest end of the queue. Ones already put to the
// browser are set aside for the network.
bool ImageListModel::askBrowserForThumbnails() {
    if (!m_source || (m_sourceBusy && m_sourceBusy())) return false;
    std::vector<std::string> batch;
    std::vector<QString> asked, network;
    // The rows asked for last are the ones on screen now.
    while (batch.size() < kThumbnailsPerAsk && !m_wanted.empty()) {
        const QString address = m_wanted.back();
        m_wanted.pop_back();
        if (m_askedBrowser.contains(address)) {
            network.push_back(address);
            continue;
        }
        m_askedBrowser.insert(address);
        asked.push_back(address);
        batch.push_back(address.toStdString());
    }
    // Pushing back in reverse restores their order, with the newest at the back again.
    for (auto it = network.rbegin(); it != network.rend(); ++it) m_wanted.push_back(*it);
    if (batch.empty()) return false;
    // While the source runs, fetchThumbnails returns at once, so calls made meanwhile cannot start
    // a second batch.
    m_askingBrowser = true;
    const QPointer<ImageListModel> alive(this);
    std::vector<PictureFile> files;
    try {
        files = m_source(batch, m_thumbnailLimit);
    } catch (const std::exception&) {
        // The browser cannot answer (Escape in its wait included): the network fetches them.
        m_source = nullptr;
    }
    // The model may be gone once the source returns; the QPointer says so, and nothing of the
    // model is touched then.
    if (!alive) return false;
    m_askingBrowser = false;
    // Answers are matched to the request by position. An address without an available picture goes
    // to the oldest end of the queue, and since it is now in m_askedBrowser it is fetched over the
    // network later.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const bool given = i < files.size() && files[i].state == PictureFile::State::Available;
        if (given)
            showThumbnail(asked[i], thumbnailOf(QByteArray(files[i].bytes.data(),
                                                           static_cast<qsizetype>(files[i].bytes.size()))));
        else
            m_wanted.push_front(asked[i]);
    }
    return true;
}

// Drains the browser first, then starts network fetches, newest queued first, until 4 are running.
void ImageListModel::fetchThumbnails() {
    // Asked again once the browser has answered.
    if (m_askingBrowser) return;
    while (askBrowserForThumbnails()) {
    }
    while (m_fetching < kThumbnailsAtOnce && !m_wanted.empty()) {
        // The rows asked for last are the ones on screen now.
        const QString address = m_wanted.back();
        m_wanted.pop_back();
        QNetworkRequest request{QUrl(address)};
        // A transfer that stalls for 30 seconds is aborted and finishes with an error.
        request.setTransferTimeout(30000);
        QNetworkReply* reply = m_network.get(request);
        ++m_fetching;
        // Shared by both handlers, so a reply aborted for size is not used as a thumbnail.
        auto over = std::make_shared<bool>(false);
        // Aborts once the bytes received pass the thumbnail limit, even before the whole size is
        // known. The reply is the context, so the handler goes with it.
        connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply, over](qint64 received, qint64) {
            if (received > m_thumbnailLimit && !*over) {
                *over = true;
                reply->abort();
            }
        });
        // Each finished reply frees a slot and calls fetchThumbnails again, which starts the next
        // queued address.
        connect(reply, &QNetworkReply::finished, this, [this, reply, address, over] {
            --m_fetching;
            reply->deleteLater();
            if (!*over && reply->error() == QNetworkReply::NoError)
                showThumbnail(address, thumbnailOf(reply->readAll()));
            fetchThumbnails();
        });
    }
}

// Read from the user-scope settings. A value such as "abc" or 0 gives 50,000,000.
qint64 SaveImagesDialog::maxBytesSetting() {
    const QSettings settings(QSettings::UserScope, "Tessaly", "Tessaly");
    bool ok = false;
    const qint64 bytes = settings.value("Images/MaxBytes").toLongLong(&ok);
    return ok && bytes > 0 ? bytes : kDefaultMaxBytes;
}

// Falls back to ~/Pictures when the system names no pictures folder, then adds a Tessaly folder
// and a folder named from the page title through safeFolderName.
QString SaveImagesDialog::defaultFolder(const QString& pageTitle) {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath() + "/Pictures";
    return pictures + "/Tessaly/" + toQString(safeFolderName(pageTitle.toStdString()));
}

// With home /home/ana, "/home/ana/Pictures" becomes "~/Pictures". The "/" test keeps
// "/home/anabel" as it is.
QString SaveImagesDialog::folderForPerson(const QString& folder) {
    const QString home = QDir::homePath();
    if (folder == home) return "~";
    if (folder.startsWith(home + "/")) return "~" + folder.mid(home.size());
    return folder;
}

SaveImagesDialog::SaveImagesDialog(std::vector<ImageEntry> images, const QString& pageTitle, QWidget* parent)
    : QDialog(parent) {
    setObjectName("saveImagesDialog");
    setWindowTitle(pageTitle.isEmpty() ? tr("Save Images of This Page") : tr("Save Images of %1").arg(pageTitle));
    // The downloader's limit is set first because the model's thumbnail limit is read from it on
    // the next lines.
    m_downloader.setMaxBytes(maxBytesSetting());
    m_model = new ImageListModel(std::move(images), this);
    m_model->setThumbnailLimit(m_downloader.maxBytes());

    auto* layout = new QVBoxLayout(this);

    // Filters.
    auto* filters = new QGridLayout;
    m_minWidth = new QSpinBox;
    m_minHeight = new QSpinBox;
    // Both minimums start at 0, so at first no image is hidden by size.
    for (QSpinBox* box : {m_minWidth, m_minHeight}) {
        box->setRange(0, 100000);
        box->setSuffix(tr(" px"));
        box->setKeyboardTracking(true);
    }
    m_minWidth->setObjectName("minWidth");
    m_minHeight->setObjectName("minHeight");
    filters->addWidget(new QLabel(tr("Minimum width:")), 0, 0);
    filters->addWidget(m_minWidth, 0, 1);
    filters->addWidget(new QLabel(tr("Minimum height:")), 0, 2);
    filters->addWidget(m_minHeight, 0, 3);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(tr("Type:")));
    // One box per image type, all ticked at first; any toggle rebuilds the filter.
    for (int t = 0; t < kImageTypeCount; ++t) {
        m_types[t] = new QCheckBox(imageTypeName(static_cast<ImageType>(t)));
        m_types[t]->setChecked(true);
        typeRow->addWidget(m_types[t]);
        connect(m_types[t], &QCheckBox::toggled, this, &SaveImagesDialog::applyFilter);
    }
    typeRow->addStretch();
    filters->addLayout(typeRow, 0, 4);
    filters->addWidget(new QLabel(tr("Address contains:")), 1, 0);
    m_contains = new QLineEdit;
    m_contains->setObjectName("contains");
    m_contains->setClearButtonEnabled(true);
    filters->addWidget(m_contains, 1, 1, 1, 3);
    m_hideDuplicates = new QCheckBox(tr("Hide duplicates (same address)"));
    filters->addWidget(m_hideDuplicates, 1, 4);
    layout->addLayout(filters);
    // Every filter widget runs applyFilter, which builds the filter anew from all of them.
    connect(m_minWidth, &QSpinBox::valueChanged, this, &SaveImagesDialog::applyFilter);
    connect(m_minHeight, &QSpinBox::valueChanged, this, &SaveImagesDialog::applyFilter);
    connect(m_contains, &QLineEdit::textChanged, this, &SaveImagesDialog::applyFilter);
    connect(m_hideDuplicates, &QCheckBox::toggled, this, &SaveImagesDialog::applyFilter);

    // The list.
    m_table = new QTableView;
    m_table->setObjectName("images");
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kThumbnailSide + 4);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionResizeMode(ImageListModel::Address, QHeaderView::Stretch);
    m_table->setColumnWidth(ImageListModel::Picture, kThumbnailSide + 40);
    m_table->setColumnWidth(ImageListModel::Size, 90);
    m_table->setColumnWidth(ImageListModel::Dimensions, 110);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setMinimumSize(760, 360);
    layout->addWidget(m_table, 1);

    auto* selectRow = new QHBoxLayout;
    m_selectAll = new QPushButton(tr("Select &All"));
    m_selectNone = new QPushButton(tr("Select &None"));
    m_selectAll->setToolTip(tr("Ticks every image shown"));
    m_selectNone->setToolTip(tr("Clears every image shown"));
    m_counts = new QLabel;
    m_counts->setObjectName("counts");
    selectRow->addWidget(m_selectAll);
    selectRow->addWidget(m_selectNone);
    selectRow->addSpacing(12);
    selectRow->addWidget(m_counts, 1);
    layout->addLayout(selectRow);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_model->checkShown(true); });
    connect(m_selectNone, &QPushButton::clicked, this, [this] { m_model->checkShown(false); });
    // Every tick change, filter change or bulk tick refreshes the count line and the Save button.
    connect(m_model, &ImageListModel::selectionChanged, this, &SaveImagesDialog::showCounts);

    // Where to.
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("Save to:")));
    m_folder = new QLineEdit(defaultFolder(pageTitle));
    m_folder->setObjectName("folder");
    folderRow->addWidget(m_folder, 1);
    m_chooseFolder = new QPushButton(tr("C&hoose..."));
    folderRow->addWidget(m_chooseFolder);
    layout->addLayout(folderRow);
    // An empty result means the folder dialog was cancelled, and the typed folder stays.
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, tr("Save the images in"), m_folder->text());
        if (!chosen.isEmpty()) m_folder->setText(chosen);
    });

    auto* progressRow = new QHBoxLayout;
    m_progress = new QProgressBar;
    m_progress->setObjectName("progress");
    // A placeholder range of one until save sets the number of images.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setFormat(tr("%v of %m"));
    // Shown from the first save on.
    m_progress->hide();
    m_progressText = new QLabel;
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_progressText);
    layout->addLayout(progressRow);

    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel;
    m_status->setObjectName("status");
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_showFailures = new QPushButton(tr("Show &Failures"));
    m_showFailures->setCheckable(true);
    m_showFailures->setEnabled(false);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_showFailures);
    layout->addLayout(statusRow);
    m_failures = new QPlainTextEdit;
    m_failures->setObjectName("failures");
    m_failures->setReadOnly(true);
    m_failures->setMaximumHeight(120);
    m_failures->hide();
    layout->addWidget(m_failures);
    // The failures box appears and hides with the toggle button, which saveFinished enables only
    // when there are failures.
    connect(m_showFailures, &QPushButton::toggled, m_failures, &QWidget::setVisible);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_save = new QPushButton(tr("&Save"));
    m_cancel = new QPushButton(tr("&Cancel"));
    m_close = new QPushButton(tr("Cl&ose"));
    m_save->setDefault(true);
    m_cancel->setEnabled(false);
    m_cancel->setToolTip(tr("Stops saving at once; the images saved so far stay"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &SaveImagesDialog::save);
    // Cancel goes straight to the downloader; the dialog learns of the end through its finished
    // signal.
    connect(m_cancel, &QPushButton::clicked, &m_downloader, &ImageDownloader::cancel);
    connect(m_close, &QPushButton::clicked, this, &SaveImagesDialog::reject);

    connect(&m_downloader, &ImageDownloader::progress, this, &SaveImagesDialog::showProgress);
    connect(&m_downloader, &ImageDownloader::finished, this, &SaveImagesDialog::saveFinished);

    // Sets the first count line and enables Save only if some shown image is ticked.
    showCounts();
    resize(980, 700);
}

SaveImagesDialog::~SaveImagesDialog() {
    // The table goes before the model's thumbnails network.
    m_downloader.blockSignals(true);
    m_downloader.cancel();
}

void SaveImagesDialog::useCookiesOf(QWebEngineCookieStore* store) { m_downloader.useCookiesOf(store); }

// The lambda holds a shared_ptr to the window, which keeps it alive as long as the downloader or
// model holds the source. Passing none turns off browser pictures for both.
void SaveImagesDialog::usePicturesOf(std::shared_ptr<BrowserWindow> window) {
    if (!window) {
        m_downloader.setPictureSource(nullptr);
        m_model->setPictureSource(nullptr, nullptr);
        return;
    }
    ImageDownloader::PictureSource source = [window](const std::vector<std::string>& addresses, std::int64_t maxBytes) {
        return window->pictures(addresses, maxBytes);
    };
    m_downloader.setPictureSource(source);
    // While saving, the browser works for the saving; thumbnails come over the network meanwhile.
    m_model->setPictureSource(source, [this] { return m_downloader.running(); });
}

// Widget values map one to one onto ImageFilter fields; the model rebuilds its rows and totals
// from them.
void SaveImagesDialog::applyFilter() {
    ImageFilter filter;
    filter.minWidth = m_minWidth->value();
    filter.minHeight = m_minHeight->value();
    for (int t = 0; t < kImageTypeCount; ++t) filter.types[t] = m_types[t]->isChecked();
    filter.contains = m_contains->text().toStdString();
    filter.hideDuplicates = m_hideDuplicates->isChecked();
    m_model->setFilter(filter);
}

// While saving, Save is left to setSaving, so a tick change cannot enable it mid-save.
void SaveImagesDialog::showCounts() {
    m_counts->setText(toQString(
        countsLine(m_model->shownCount(), m_model->images().size(), m_model->selectedCount(), m_model->selectedBytes())));
    if (!m_downloader.running()) m_save->setEnabled(m_model->selectedCount() > 0);
}

// Save needs both no save running and at least one ticked image. Folder and Choose are locked so
// the folder shown matches the one being written.
void SaveImagesDialog::setSaving(bool saving) {
    m_save->setEnabled(!saving && m_model->selectedCount() > 0);
    m_cancel->setEnabled(saving);
    m_folder->setEnabled(!saving);
    m_chooseFolder->setEnabled(!saving);
}

// A second click while saving does nothing. A leading "~" is expanded: "~/Pics" becomes the home
// folder plus "/Pics", while "~x" is used as typed. Old failures are cleared before start, so a
// start that fails shows only its error and leaves the buttons as they were.
void SaveImagesDialog::save() {
    if (m_downloader.running()) return;
    QStringList addresses;
    for (std::size_t i : m_model->selected()) addresses.push_back(toQString(m_model->images()[i].address));
    if (addresses.isEmpty()) {
        m_status->setText(tr("Tick the images to save first."));
        return;
    }
    QString folder = m_folder->text().trimmed();
    if (folder == "~" || folder.startsWith("~/")) folder = QDir::homePath() + folder.mid(1);
    QString error;
    m_failures->clear();
    m_showFailures->setChecked(false);
    m_showFailures->setEnabled(false);
    if (!m_downloader.start(addresses, folder, &error)) {
        m_status->setText(error);
        return;
    }
    // Sets the bar's maximum to the number of addresses; the bar stays visible from then on.
    m_progress->setRange(0, static_cast<int>(addresses.size()));
    m_progress->setValue(0);
    m_progress->show();
    const QString count = toQString(text::groupedNumber(static_cast<std::uint64_t>(addresses.size())));
    // The singular text is chosen only for exactly one image.
    m_status->setText((addresses.size() == 1 ? tr("Saving %1 image to %2...") : tr("Saving %1 images to %2..."))
                          .arg(count, folderForPerson(folder)));
    setSaving(true);
    showProgress();
}

// Reads done, total and bytes straight from the downloader, so it can be called on any signal or
// directly.
void SaveImagesDialog::showProgress() {
    m_progress->setValue(m_downloader.done());
    m_progressText->setText(toQString(text::groupedNumber(static_cast<std::uint64_t>(m_downloader.done())) + " of " +
                                      text::groupedNumber(static_cast<std::uint64_t>(m_downloader.total())) + " images, " +
                                      sizeText(m_downloader.bytesReceived())));
}

// Buttons are restored before the final progress and summary are shown. Each failure becomes one
// line of the form address — reason, and the button to show them is enabled only when there is at
// least one.
void SaveImagesDialog::saveFinished() {
    setSaving(false);
    showProgress();
    const auto& failures = m_downloader.failures();
    m_status->setText(toQString(saveSummary(static_cast<std::size_t>(m_downloader.savedFiles().size()),
                                            m_downloader.bytesSaved(),
                                            folderForPerson(m_downloader.folder()).toStdString(),
                                            static_cast<std::size_t>(failures.size()), m_downloader.cancelled())));
    QStringList lines;
    for (const auto& f : failures) lines.push_back(f.address + " \u2014 " + f.reason);
    m_failures->setPlainText(lines.join('\n'));
    m_showFailures->setEnabled(!failures.isEmpty());
}

// Close and Escape both come here, so a save cannot keep running after the dialog is dismissed.
void SaveImagesDialog::reject() {
    // Closing while saving stops the saving; whole files stay.
    if (m_downloader.running()) m_downloader.cancel();
    QDialog::reject();
}

}  // namespace tessaly
