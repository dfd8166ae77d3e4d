#include "AlbumWindow.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "PictureBackground.h"
#include "Translations.h"
#include "album_store/AlbumName.h"
#include "desktop/QtText.h"
#include "shared/ShowFailure.h"

namespace tessaly {
namespace {

// The window's first size at scale 1; it grows to what its contents need (a larger font, a
// longer translation) and the person may resize it.
constexpr QSize kFirstSize(399, 324);
// The buttons' least width, so that the column keeps its look with short captions.
constexpr int kButtonWidth = 89;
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

// Labels lie on the light background picture: their text stays dark under a dark palette too.
void darkTextOnPicture(QWidget* label, QColor text) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, text);
    label->setPalette(p);
}

// The album list. Its context menu opens at the pointer for the mouse, and at the selected
// entry for the keyboard (the Menu key, Shift+F10).
class AlbumList : public QListWidget {
public:
    AlbumList(std::function<void(QPoint)> popup, QWidget* parent)
        : QListWidget(parent), m_popup(std::move(popup)) {}

protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        m_popup(e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : selectedEntryCorner());
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) {
            m_popup(selectedEntryCorner());
            e->accept();
            return;
        }
        QListWidget::keyPressEvent(e);
    }

private:
    QPoint selectedEntryCorner() const {
        const QListWidgetItem* item = currentItem();
        const QRect entry = item ? visualItemRect(item) : QRect();
        return viewport()->mapToGlobal(entry.isValid() ? entry.bottomLeft() : QPoint(0, 0));
    }

    std::function<void(QPoint)> m_popup;
};

// The page's address drawn as a link: a click of the left button, or Enter or Space while it has
// the focus, opens it.
class LinkLabel : public QLabel {
public:
    LinkLabel(std::function<void()> onClick, QWidget* parent) : QLabel(parent), m_onClick(std::move(onClick)) {
        // Addresses are shown as they are, never as markup.
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        darkTextOnPicture(this, QColor(0, 0, 0xEE));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onClick();
        QLabel::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
            m_onClick();
            e->accept();
            return;
        }
        QLabel::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        if (!hasFocus()) return;
        QPainter painter(this);
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    std::function<void()> m_onClick;
};

}  // namespace

AlbumWindow::AlbumWindow(AlbumWindowMode mode, AlbumWindowServices services, const QString& appPath,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    const bool select = mode == AlbumWindowMode::Select;
    setObjectName(select ? "frmFvSelectWebPages" : "frmFvAddWebPages");
    m_prompts = &services.prompts;
    if (select)
        m_logic = std::make_unique<frmFvSelectWebPages>(std::move(services), *this);
    else
        m_logic = std::make_unique<frmFvAddWebPages>(std::move(services), *this);
    setWindowTitle(trMessage(m_logic->caption()));
    // Focus is drawn from the start, not only after the first key press.
    setAttribute(Qt::WA_KeyboardFocusChange);

    m_client = new PictureBackground(palette().color(QPalette::Window), appPath + "/icons/background.png", this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_client);
    auto* columns = new QHBoxLayout(m_client);
    columns->setContentsMargins(16, 16, 14, 16);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right);

    m_mnuFile = new QMenu(tr("File"), this);
    m_mnuFile->setObjectName("mnuFile");
    QAction* del = m_mnuFile->addAction(tr("&Delete"));
    del->setObjectName("mnueDeleteCat");
    connect(del, &QAction::triggered, this, [this] { run([this] { m_logic->mnueDeleteCat_Click(); }); });

    m_lstCategory = new AlbumList([this](QPoint at) { m_mnuFile->popup(at); }, m_client);
    m_lstCategory->setObjectName("lstCategory");
    m_lstCategory->setAccessibleName(tr("Albums"));
    m_lstCategory->setAccessibleDescription(select ? tr("The picture albums; choose one for the album page")
                                                   : tr("The picture albums; choose the one to file the page in"));
    QFont arial("Arial");
    arial.setPointSize(12);
    m_lstCategory->setFont(arial);
    m_lstCategory->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_lstCategory, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_drawing) m_logic->lstCategory_Click(row);
    });
    left->addWidget(m_lstCategory, 1);

    m_cmdOK = addButton("cmdOK", select ? tr("&Select Picture") : tr("&Add Picture"),
                        select ? tr("Takes the selected album for the album page")
                               : tr("Files this page in the selected album"),
                        &AlbumWindowLogic::cmdOK_Click);
    m_cmdCancel = addButton("cmdCancel", tr("&Cancel"), tr("Closes this window"), &AlbumWindowLogic::cmdCancel_Click);
    right->addWidget(m_cmdOK);
    right->addWidget(m_cmdCancel);
    if (!select) {
        m_cmdCategory = addButton("cmdCategory", tr("&New Album"), tr("Asks for a name and adds a new album"),
                                  &AlbumWindowLogic::cmdCategory_Click);
        m_cmdDeleteCategory = addButton("cmdDeleteCategory", tr("&DEL Album"),
                                        tr("Deletes the selected album and its pages"),
                                        &AlbumWindowLogic::cmdDeleteCategory_Click);
        right->addWidget(m_cmdCategory);
        right->addWidget(m_cmdDeleteCategory);
        buildFilingControls(left);
    }
    right->addStretch(1);
    // Enter presses the focused button, and OK from anywhere else in the window.
    m_cmdOK->setDefault(true);

    // Tab goes as the eye does: the list, the buttons from the top, then the filing controls.
    QList<QWidget*> order{m_lstCategory, m_cmdOK, m_cmdCancel};
    if (!select) order << m_cmdCategory << m_cmdDeleteCategory << m_lblFileName << m_chkExpireDate << m_dtpExpiryDate;
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    refresh();
    resize(kFirstSize.expandedTo(minimumSizeHint()));
}

AlbumWindow::~AlbumWindow() = default;

void AlbumWindow::buildFilingControls(QVBoxLayout* column) {
    m_lblFileName = new LinkLabel([this] { run([this] { m_logic->lblFileName_Click(); }); }, m_client);
    m_lblFileName->setObjectName("lblFileName");
    m_lblFileName->setAccessibleDescription(tr("Opens the page"));
    // A long address is cut at the window's edge rather than widening the window past the screen.
    m_lblFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_lblFileName->setMinimumWidth(1);
    column->addWidget(m_lblFileName);

    m_chkExpireDate = new QCheckBox(m_client);
    m_chkExpireDate->setObjectName("chkExpireDate");
    m_chkExpireDate->setAccessibleName(tr("Set Expiry Date"));
    m_chkExpireDate->setAccessibleDescription(tr("Gives the filed page an expiry date, a week from now"));
    connect(m_chkExpireDate, &QCheckBox::clicked, this,
            [this](bool checked) { run([this, checked] { m_logic->chkExpireDate_Click(checked); }); });
    auto* expiryCaption = new QLabel(tr("Set &Expiry Date"), m_client);
    expiryCaption->setObjectName("lblExpiryDate");
    expiryCaption->setBuddy(m_chkExpireDate);
    darkTextOnPicture(expiryCaption, Qt::black);
    auto* expiryRow = new QHBoxLayout;
    expiryRow->addWidget(m_chkExpireDate);
    expiryRow->addWidget(expiryCaption);
    expiryRow->addStretch(1);
    column->addLayout(expiryRow);

    m_dtpExpiryDate = new QDateTimeEdit(m_client);
    m_dtpExpiryDate->setObjectName("dtpExpiryDate");
    m_dtpExpiryDate->setAccessibleName(tr("Expiry date"));
    m_dtpExpiryDate->setAccessibleDescription(tr("The day the filed page expires"));
    m_dtpExpiryDate->setCalendarPopup(true);
    m_dtpExpiryDate->setDisplayFormat(kDateFormat);
    m_dtpExpiryDate->setMinimumWidth(137);
    connect(m_dtpExpiryDate, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        if (!m_drawing) m_logic->dtpExpiryDate_Change(fromQt(value));
    });
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(m_dtpExpiryDate);
    dateRow->addStretch(1);
    column->addLayout(dateRow);
}

QPushButton* AlbumWindow::addButton(const char* name, const QString& caption, const QString& description,
                                    void (AlbumWindowLogic::*handler)()) {
    auto* button = new QPushButton(caption, m_client);
    button->setObjectName(name);
    button->setAccessibleDescription(description);
    button->setMinimumWidth(kButtonWidth);
    // In a dialog, Enter and keypad Enter press the focused button.
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this, handler] { run([this, handler] { ((*m_logic).*handler)(); }); });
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
        // Centred on the screen, and never larger than it.
        const QRect area = s->availableGeometry();
        resize(size().boundedTo(area.size()));
        QRect frame(QPoint(), size());
        frame.moveCenter(area.center());
        move(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
    }
    m_logic->Form_Load();
}

void AlbumWindow::refresh() {
    m_drawing = true;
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
    if (m_lblFileName) {
        const QString address = toQString(m_logic->fileNameCaption());
        m_lblFileName->setText(address);
        m_lblFileName->setAccessibleName(address.isEmpty() ? tr("Page address") : address);
        m_chkExpireDate->setChecked(m_logic->expiryChecked());
        m_dtpExpiryDate->setDateTime(toQt(m_logic->expiryDate()));
        m_dtpExpiryDate->setEnabled(m_logic->expiryPickerEnabled());
    }
    m_drawing = false;
}

void AlbumWindow::closeView() { done(QDialog::Accepted); }

}  // namespace tessaly
