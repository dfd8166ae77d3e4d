#include "AlbumWindow.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "PictureBackground.h"
#include "album_store/AlbumName.h"
#include "Twips.h"
#include "desktop/QtText.h"
#include "shared/ProgramTexts.h"
#include "shared/ShowFailure.h"

namespace tessaly {
namespace {

constexpr int kClientWidthTwips = 5985;
constexpr int kClientHeightTwips = 4860;
constexpr int kSelectListHeight = 4080;
constexpr int kAddListHeight = 2190;
constexpr const char* kDateFormat = "dd-MMM-yyyy";
// The most characters of an album name the list shows.
constexpr std::size_t kListedNameChars = 200;

QDateTime toQt(std::chrono::system_clock::time_point t) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

std::chrono::system_clock::time_point fromQt(const QDateTime& t) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// A label that reports a click of the left button, drawn as a link.
class LinkLabel : public QLabel {
public:
    LinkLabel(std::function<void()> onClick, QWidget* parent) : QLabel(parent), m_onClick(std::move(onClick)) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet("color: blue; background: transparent;");
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onClick();
        QLabel::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_onClick;
};

QLabel* addLabel(QWidget* parent, const QString& text, QRect r) {
    auto* label = new QLabel(text, parent);
    // Album and page names are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet("background: transparent;");
    // The designed width is kept as the least; a wider desktop font widens the label rather than
    // cutting its text.
    label->setGeometry(r);
    if (label->sizeHint().width() > r.width()) label->resize(label->sizeHint().width(), r.height());
    return label;
}

}  // namespace

AlbumWindow::AlbumWindow(AlbumWindowMode mode, AlbumWindowServices services, const QString& appPath,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    const bool select = mode == AlbumWindowMode::Select;
    setObjectName(select ? "frmFvSelectWebPages" : "frmFvAddWebPages");
    m_prompts = &services.prompts;
    if (select)
        m_logic = std::make_unique<frmFvSelectWebPages>(std::move(services), *this);
    else
        m_logic = std::make_unique<frmFvAddWebPages>(std::move(services), *this);
    setWindowTitle(toQString(m_logic->caption()));

    m_client = new PictureBackground(palette().color(QPalette::Window), appPath + "/icons/background.png", this);
    m_client->setGeometry(0, 0, twipsToPx(kClientWidthTwips), twipsToPx(kClientHeightTwips));
    setFixedSize(m_client->size());

    // The type options are kept hidden: both windows work with Pictures.
    addOption("optPage", AlbumType::Page, 240, 465, 375, "Page");
    addOption("optYouTube", AlbumType::YouTube, 960, 1170, 1185, "YouTube Videos");
    addOption("optPictures", AlbumType::Pictures, 2520, 2745, 570, "Pictures");
    addOption("optContent", AlbumType::Content, 3480, 3720, 630, "Contents");

    m_lstCategory = new QListWidget(m_client);
    m_lstCategory->setObjectName("lstCategory");
    m_lstCategory->setGeometry(twipsRect(240, 480, 4095, select ? kSelectListHeight : kAddListHeight));
    QFont arial("Arial");
    arial.setPointSize(12);
    m_lstCategory->setFont(arial);
    m_lstCategory->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstCategory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lstCategory, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_drawing) m_logic->lstCategory_Click(row);
    });

    m_mnuFile = new QMenu("File", this);
    m_mnuFile->setObjectName("mnuFile");
    QAction* del = m_mnuFile->addAction("Delete");
    del->setObjectName("mnueDeleteCat");
    connect(del, &QAction::triggered, this, [this] { run([this] { m_logic->mnueDeleteCat_Click(); }); });
    connect(m_lstCategory, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_mnuFile->popup(m_lstCategory->viewport()->mapToGlobal(at)); });

    m_cmdOK = addButton("cmdOK", toQString(m_logic->okCaption()), 480);
    m_cmdCancel = addButton("cmdCancel", "Cancel", 960);
    m_cmdCategory = addButton("cmdCategory", toQString(m_logic->newCaption()), 1440);
    m_cmdDeleteCategory = addButton("cmdDeleteCategory", toQString(m_logic->deleteCaption()), 1920);
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { run([this] { m_logic->cmdOK_Click(); }); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { run([this] { m_logic->cmdCancel_Click(); }); });
    connect(m_cmdCategory, &QPushButton::clicked, this, [this] { run([this] { m_logic->cmdCategory_Click(); }); });
    connect(m_cmdDeleteCategory, &QPushButton::clicked, this,
            [this] { run([this] { m_logic->cmdDeleteCategory_Click(); }); });

    m_lblFileName = new LinkLabel([this] { run([this] { m_logic->lblFileName_Click(); }); }, m_client);
    m_lblFileName->setObjectName("lblFileName");
    m_lblFileName->move(twipsToPx(240), twipsToPx(3120));
    QLabel* fileNameCaption = addLabel(m_client, "File Name", twipsRect(360, 3600, 975, 255));
    fileNameCaption->hide();

    m_chkExpireDate = new QCheckBox(m_client);
    m_chkExpireDate->setObjectName("chkExpireDate");
    m_chkExpireDate->setGeometry(twipsRect(360, 3960, 200, 200));
    connect(m_chkExpireDate, &QCheckBox::clicked, this,
            [this](bool checked) { run([this, checked] { m_logic->chkExpireDate_Click(checked); }); });
    QLabel* expiryCaption = addLabel(m_client, "Set Expiry Date", twipsRect(600, 3960, 1095, 195));

    m_dtpExpiryDate = new QDateTimeEdit(m_client);
    m_dtpExpiryDate->setObjectName("dtpExpiryDate");
    m_dtpExpiryDate->setGeometry(twipsRect(360, 4320, 2055, 375));
    m_dtpExpiryDate->setCalendarPopup(true);
    m_dtpExpiryDate->setDisplayFormat(kDateFormat);
    connect(m_dtpExpiryDate, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        if (!m_drawing) m_logic->dtpExpiryDate_Change(fromQt(value));
    });

    const bool addOnly = !select;
    m_cmdCategory->setVisible(addOnly);
    m_cmdDeleteCategory->setVisible(addOnly);
    m_lblFileName->setVisible(addOnly);
    m_chkExpireDate->setVisible(addOnly);
    expiryCaption->setVisible(addOnly);
    m_dtpExpiryDate->setVisible(addOnly);

    QWidget* order[] = {m_lstCategory, m_dtpExpiryDate, m_chkExpireDate, m_cmdOK,
                        m_cmdCancel,   m_cmdCategory,   m_cmdDeleteCategory};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    m_cmdOK->setDefault(false);
    m_cmdOK->setAutoDefault(false);
    refresh();
}

AlbumWindow::~AlbumWindow() = default;

QRadioButton* AlbumWindow::addOption(const char* name, AlbumType type, int left, int labelLeft, int labelWidth,
                                     const QString& caption) {
    auto* option = new QRadioButton(m_client);
    option->setObjectName(name);
    option->setGeometry(twipsRect(left, 120, 190, 195));
    option->hide();
    addLabel(m_client, caption, twipsRect(labelLeft, 120, labelWidth, 195))->hide();
    connect(option, &QRadioButton::clicked, this, [this, type] { run([this, type] { m_logic->opt_Click(type); }); });
    m_options[static_cast<int>(type)] = option;
    return option;
}

QPushButton* AlbumWindow::addButton(const char* name, const QString& caption, int top) {
    auto* button = new QPushButton(caption, m_client);
    button->setObjectName(name);
    button->setGeometry(twipsRect(4440, top, 1335, 375));
    button->setAutoDefault(false);
    return button;
}

void AlbumWindow::run(const std::function<void()>& handler) {
    // The logic reports its own failures; anything else still reaches the person.
    try {
        handler();
    } catch (const std::exception& failure) {
        showFailure(*m_prompts, failure);
    }
}

void AlbumWindow::load() {
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    m_logic->Form_Load();
}

void AlbumWindow::refresh() {
    m_drawing = true;
    for (int t = 0; t < 4; ++t) {
        m_options[t]->setChecked(static_cast<int>(m_logic->albumType()) == t);
        m_options[t]->setEnabled(m_logic->optionEnabled(static_cast<AlbumType>(t)));
    }
    m_lstCategory->clear();
    for (const AlbumListEntry& entry : m_logic->entries()) {
        // A name far wider than the list (stored before names were limited) is shown shortened,
        // so that the list draws at once; it is still chosen by its entry.
        const std::string shown = shortAlbumName(entry.text, kListedNameChars);
        auto* item = new QListWidgetItem(toQString(shown), m_lstCategory);
        item->setData(Qt::UserRole, entry.data);
        if (shown.size() != entry.text.size()) item->setToolTip(toQString(shortAlbumName(entry.text, kMaxAlbumNameChars)));
    }
    m_lstCategory->setCurrentRow(m_logic->listIndex());
    if (m_logic->listIndex() < 0) m_lstCategory->clearSelection();
    m_lblFileName->setText(toQString(m_logic->fileNameCaption()));
    m_lblFileName->adjustSize();
    m_lblFileName->resize(m_lblFileName->width(), twipsToPx(195));
    m_chkExpireDate->setChecked(m_logic->expiryChecked());
    m_dtpExpiryDate->setDateTime(toQt(m_logic->expiryDate()));
    m_dtpExpiryDate->setEnabled(m_logic->expiryPickerEnabled());
    m_drawing = false;
}

void AlbumWindow::closeView() { done(QDialog::Accepted); }

}  // namespace tessaly
