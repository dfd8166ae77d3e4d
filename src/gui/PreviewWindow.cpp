#include "PreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "desktop/QtText.h"
#include "desktop/WaitIndicator.h"

#include "PictureBackground.h"
#include "Twips.h"

namespace tessaly {
namespace {

constexpr int kClientWidthTwips = 10395;
constexpr int kClientHeightTwips = 10335;
constexpr int kButtonTop = 9720;
constexpr int kButtonWidth = 1455;
constexpr int kButtonHeight = 585;

// The status lines and the Web Page menu stay within the window: longer text is elided.
constexpr int kStatusWidth = 693 - 12;
constexpr int kMenuEntryWidth = 640;

void setElided(QLabel* label, const QString& text) {
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, kStatusWidth));
    label->setToolTip(text.size() == label->text().size() ? QString() : plainToolTip(text));
}

// The key code of the window's key-down event: Escape and Enter keep their character codes.
std::int16_t keyCode(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Escape: return 27;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        default: return static_cast<std::int16_t>(e->key() & 0x7FFF);
    }
}

}  // namespace

PreviewWindow::PreviewWindow(PreviewServices services, QWidget* parent)
    : QMainWindow(parent), m_appPath(QString::fromStdString(services.state.AppPath)) {
    setObjectName("frmPreviewImages");
    setWindowTitle(QString::fromStdString(kPreviewCaption));
    QIcon icon;
    icon.addFile(m_appPath + "/icons/tessaly-16.png", QSize(16, 16));
    icon.addFile(m_appPath + "/icons/tessaly-32.png", QSize(32, 32));
    icon.addFile(m_appPath + "/icons/tessaly-64.png", QSize(64, 64));
    setWindowIcon(icon);

    m_client = new PictureBackground(QColor(0xFF, 0x80, 0xFF), m_appPath + "/icons/background.png", this);
    m_client->setFixedSize(twipsToPx(kClientWidthTwips), twipsToPx(kClientHeightTwips));
    setCentralWidget(m_client);

    m_label1 = new QLabel("Norbeck Software Developers", m_client);
    m_label1->setObjectName("Label1");
    m_label1->setGeometry(twipsRect(1680, 3480, 5295, 855));
    QFont georgia("Georgia");
    georgia.setPointSizeF(15.75);
    georgia.setBold(true);
    m_label1->setFont(georgia);
    m_label1->setStyleSheet("color: black; background: transparent;");

    m_cmbWebPage = new QComboBox(m_client);
    m_cmbWebPage->setObjectName("cmbWebPage");
    m_cmbWebPage->setGeometry(twipsRect(5745, 600, 8895, 360));
    QFont arial("Arial");
    arial.setPointSizeF(9.75);
    arial.setBold(true);
    m_cmbWebPage->setFont(arial);
    m_cmbWebPage->hide();

    m_label2 = new QLabel("Web Page", m_client);
    m_label2->setObjectName("Label2");
    m_label2->setGeometry(twipsRect(360, 960, 1110, 240));
    m_label2->setFont(arial);
    m_label2->hide();

    // Storage only: the slideshow template, hidden and out of view. The box holds LF line ends;
    // txtHtmlCode() gives the text with CR LF as the template is written.
    m_txtHtmlCode = new QPlainTextEdit(m_client);
    m_txtHtmlCode->setObjectName("txtHtmlCode");
    m_txtHtmlCode->setGeometry(twipsRect(0, -8000, 7575, 6015));
    m_txtHtmlCode->setPlainText(QString::fromStdString(SlideShowTemplate()).replace("\r\n", "\n"));
    m_txtHtmlCode->hide();

    m_previewView = addBrowser("wbPreviewImages", twipsRect(120, 2520, 615, 2055));
    // The engine puts its view into a browser widget when the page is first used, and a window
    // that already has its native window then has to replace it (a second map on the screen: the
    // window flickers). A first small request makes the engine's view now, before the window is
    // shown, so the window is made once, of the right kind. One browser is enough for the window.
    m_previewView->page()->runJavaScript(QStringLiteral("0"));
    m_hiddenView = addBrowser("wbCreateImagee", twipsRect(3000, 3120, 4455, 2295));
    m_adView = addBrowser("wbAdvertisement", twipsRect(0, -2475, 4455, 2295));

    const QString base = m_appPath;
    auto placer = [](QWebEngineView* view) {
        return [view](int l, int t, int w, int h) { view->setGeometry(l, t, w, h); };
    };
    m_wbPreviewImages = std::make_unique<WebEngineBrowser>(m_previewView->page(), placer(m_previewView), base);
    m_wbCreateImagee = std::make_unique<WebEngineBrowser>(m_hiddenView->page(), placer(m_hiddenView), base);
    m_wbAdvertisement = std::make_unique<WebEngineBrowser>(m_adView->page(), placer(m_adView), base);
    m_logic = std::make_unique<frmPreviewImages>(
        services, PreviewBrowsers{*m_wbPreviewImages, *m_wbCreateImagee, *m_wbAdvertisement}, *this);
    // A thumbnail's full image, or a link out of the advertisement, opens where the person browses.
    // The hidden browser's page opens nothing: no one sees it.
    for (WebEngineBrowser* shown : {m_wbPreviewImages.get(), m_wbAdvertisement.get()})
        shown->setNewWindowHandler([this](const std::string& address) {
            m_logic->runHandler([this, address] { m_logic->openNewWindow(address); });
        });

    // The button row, in the designed tab order.
    auto* cmdClose = addPictureButton("cmdClose", "Close", "close", {}, 8880, &frmPreviewImages::cmdClose_Click);
    auto* cmdTutorial = addPictureButton("cmdTutorial", "Tutorial", "tutorial", "You can see its online tutorial here",
                                         120, &frmPreviewImages::cmdTutorial_Click);
    auto* cmdCheckDomain = addPictureButton("cmdCheckDomain", "Check Domain", "checkdomain",
                                            "Open Home Page to selected Web Page.", 4500,
                                            &frmPreviewImages::cmdCheckDomain_Click);
    auto* cmdSavePage = addPictureButton("cmdSavePage", "Save Page", "savepage", "Save selected Web Page.", 3000,
                                         &frmPreviewImages::cmdSavePage_Click);
    auto* cmdSaveAsPDF = addPictureButton("cmdSaveAsPDF", "Save As Pdf", "savepdf",
                                          "Save selected Web Page as PDF File.", 1580,
                                          &frmPreviewImages::cmdSaveAsPDF_Click);
    auto* cmdInternetSpeed = addPictureButton("cmdInternetSpeed", "Internet Speed", "speed",
                                              "Check your internet download/upload speed", 7420,
                                              &frmPreviewImages::cmdInternetSpeed_Click);
    auto* cmdIpLocation = addPictureButton("cmdIpLocation", "IP Location", "iplocation", "Check your Ip location",
                                           5960, &frmPreviewImages::cmdIpLocation_Click);
    QWidget* order[] = {m_cmbWebPage, m_previewView, m_hiddenView,    cmdClose,         m_adView,
                        cmdTutorial,  cmdCheckDomain, cmdSavePage, cmdSaveAsPDF, cmdInternetSpeed, cmdIpLocation};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    connect(m_cmbWebPage, &QComboBox::activated, this, [this](int index) {
        const std::string entry = m_cmbWebPage->itemText(index).toStdString();
        runAction([this, entry] { m_logic->cmbWebPage_Click(entry); });
    });

    buildMenus();
    // Two lines: the link and the page the buttons act on; how the last action ended, or what
    // Tessaly waits for.
    auto* lines = new QWidget(this);
    auto* linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(0);
    m_status = new QLabel(lines);
    m_status->setObjectName("linkStatus");
    m_action = new QLabel(lines);
    m_action->setObjectName("actionStatus");
    for (QLabel* l : {m_status, m_action}) {
        // The lines show page titles and addresses and what browsers say: never as markup.
        l->setTextFormat(Qt::PlainText);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(0);
        linesLayout->addWidget(l);
    }
    statusBar()->addWidget(lines, 1);
    statusBar()->setSizeGripEnabled(false);
    WaitIndicator::instance().attachWindow(
        this,
        [this](const QString& waiting) {
            m_waitingText = waiting;
            showActionLine();
        },
        [this](QObject* receiver, QEvent* event) {
            // A press on the Close button, seen by the window or by the button itself.
            QWidget* close = button("cmdClose");
            auto* mouse = static_cast<QMouseEvent*>(event);
            QWidget* target = qobject_cast<QWidget*>(receiver);
            if (!target || target->isWindow()) target = QApplication::widgetAt(mouse->globalPosition().toPoint());
            for (QWidget* w = target; w; w = w->parentWidget())
                if (w == close) return true;
            return false;
        });
    connect(&m_pageDialogs, &PageDialogCounter::countChanged, this, [this] { showStatus(); });
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Key preview: Escape reaches the window's key-down step also while a control (a button, the
    // web view) has the focus.
    qApp->installEventFilter(this);
}

PreviewWindow::~PreviewWindow() {
    qApp->removeEventFilter(this);
    // The About dialog shows the About logic that m_logic owns, and the logic holds references to
    // the browsers: the dialog goes first, then the logic.
    delete m_aboutDialog;
    m_logic.reset();
}

QWebEngineView* PreviewWindow::addBrowser(const char* name, QRect designRect) {
    auto* view = new QWebEngineView(m_client);
    view->setPage(new SilentDialogsPage(&m_pageDialogs, view));
    view->setObjectName(name);
    view->setGeometry(designRect);
    return view;
}

QToolButton* PreviewWindow::addPictureButton(const char* name, const QString& caption, const QString& picture,
                                             const QString& tooltip, int left, void (frmPreviewImages::*handler)()) {
    auto* b = new QToolButton(m_client);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(QIcon(m_appPath + "/icons/" + picture + ".png"));
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setGeometry(twipsRect(left, kButtonTop, kButtonWidth, kButtonHeight));
    b->setFocusPolicy(Qt::StrongFocus);
    if (!tooltip.isEmpty()) b->setToolTip(tooltip);
    connect(b, &QToolButton::clicked, this, [this, handler] { runAction([this, handler] { ((*m_logic).*handler)(); }); });
    return b;
}

QToolButton* PreviewWindow::button(const QString& name) const { return m_client->findChild<QToolButton*>(name); }

void PreviewWindow::buildMenus() {
    auto run = [this](auto fn) { return [this, fn] { runAction([this, fn] { fn(*m_logic); }); }; };

    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Add Page to Album...", this, run([](frmPreviewImages& w) { w.showAddToAlbum(); }));
    file->addAction("&Export Albums…", this, run([](frmPreviewImages& w) { w.exportAlbums(); }))
        ->setObjectName("mnuExportAlbums");
    file->addAction("&Import Bookmarks…", this, run([](frmPreviewImages& w) { w.importBookmarks(); }))
        ->setObjectName("mnuImportBookmarks");
    file->addSeparator();
    file->addAction("&Save Page...", this, run([](frmPreviewImages& w) { w.cmdSavePage_Click(); }));
    file->addAction("Save As P&df", this, run([](frmPreviewImages& w) { w.cmdSaveAsPDF_Click(); }));
    file->addSeparator();
    file->addAction("&Close", this, run([](frmPreviewImages& w) { w.cmdClose_Click(); }));

    m_webPageMenu = menuBar()->addMenu("&Web Page");
    m_webPageMenu->setObjectName("webPageMenu");
    connect(m_webPageMenu, &QMenu::aboutToShow, this, [this] {
        m_logic->runHandler([this] { m_logic->FillPageList(); });
        m_logic->refreshLinkStatus();
        rebuildWebPageMenu();
    });

    m_pagesMenu = menuBar()->addMenu("&Pages");
    m_pagesMenu->setObjectName("pagesMenu");
    m_pagesMenu->addAction("Image &Gallery of This Page", this,
                           run([](frmPreviewImages& w) { w.showGalleryOfCurrentPage(); }));
    m_pagesMenu->addAction("&Slideshow", this, run([](frmPreviewImages& w) { w.ShowSlideShow(); }));
    m_pagesMenu->addAction("&Video Page", this, run([](frmPreviewImages& w) { w.showVideoPage(); }));
    m_pagesMenu->addAction("A&lbum Page...", this, run([](frmPreviewImages& w) { w.ShowAlbumPage(); }));
    m_pagesMenu->addAction(QString::fromUtf8("Save &Images of This Page\u2026"), this, [this] { showSaveImages(); });
    m_pagesMenu->addSeparator();
    m_pagesMenu->addAction("A&dvertisement", this, run([](frmPreviewImages& w) { w.ShowAdPage(); }));

    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->addAction("Check &Domain", this, run([](frmPreviewImages& w) { w.cmdCheckDomain_Click(); }));
    tools->addAction("Internet &Speed", this, run([](frmPreviewImages& w) { w.cmdInternetSpeed_Click(); }));
    tools->addAction("&IP Location", this, run([](frmPreviewImages& w) { w.cmdIpLocation_Click(); }));

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("helpMenu");
    help->addAction("&Tutorial", this, run([](frmPreviewImages& w) { w.cmdTutorial_Click(); }));
    help->addSeparator();
    help->addAction("&About Tessaly...", this, [this] { showAbout(); });
}

void PreviewWindow::showAbout() {
    if (!m_aboutDialog) m_aboutDialog = new AboutDialog(m_logic->aboutForm(), m_appPath, this);
    m_aboutDialog->open();
    m_aboutDialog->raise();
    m_aboutDialog->activateWindow();
}

void PreviewWindow::showSaveImages() {
    std::vector<ImageEntry> images;
    std::string title;
    bool found = false;
    runAction([&] { found = m_logic->imagesToSave(images, title); });
    if (!found) return;
    // One dialog at a time: a new list replaces the old one unless it is still saving.
    if (m_saveImagesDialog && m_saveImagesDialog->downloader().running()) {
        m_saveImagesDialog->raise();
        m_saveImagesDialog->activateWindow();
        return;
    }
    delete m_saveImagesDialog;
    m_saveImagesDialog = new SaveImagesDialog(std::move(images), QString::fromStdString(title), this);
    m_saveImagesDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_saveImagesDialog->useCookiesOf(m_previewView->page()->profile()->cookieStore());
    m_saveImagesDialog->usePicturesOf(m_logic->state().CurrentBrowser);
    m_saveImagesDialog->show();
}

void PreviewWindow::runAction(const std::function<void()>& handler) {
    const WaitIndicator::Action action;
    m_logic->runAction(handler);
}

// Each entry shows the page's title and its address, with percent-escapes decoded for reading
// only: the pick hands the list's own text to the lookup. Long entries lose their middle.
void PreviewWindow::rebuildWebPageMenu() {
    m_webPageMenu->clear();
    if (m_cmbWebPage->count() == 0) {
        m_webPageMenu->addAction("(no open browser page)")->setEnabled(false);
        return;
    }
    const QFontMetrics metrics(m_webPageMenu->font());
    for (int i = 0; i < m_cmbWebPage->count(); ++i) {
        const QString entry = m_cmbWebPage->itemText(i);
        const QString address = QUrl::fromPercentEncoding(entry.toUtf8());
        const QString title = i < static_cast<int>(m_pages.size()) ? QString::fromStdString(m_pages[i].title).simplified()
                                                                   : QString();
        QString label = title.isEmpty() || title == address ? address : title + QString::fromUtf8(" — ") + address;
        label = metrics.elidedText(label, Qt::ElideMiddle, kMenuEntryWidth);
        QAction* action = m_webPageMenu->addAction(QString(label).replace('&', "&&"), this, [this, i] {
            m_cmbWebPage->setCurrentIndex(i);
            emit m_cmbWebPage->activated(i);
        });
        action->setData(entry);
        action->setToolTip(plainToolTip(title.isEmpty() ? address : title + "\n" + address));
        action->setCheckable(true);
        action->setChecked(i == m_currentPage);
    }
}

void PreviewWindow::showAndLoad() {
    show();
    m_logic->Form_Load();
}

void PreviewWindow::closeView() { close(); }

void PreviewWindow::setPageList(const std::vector<PageListEntry>& pages, int current) {
    m_pages = pages;
    m_currentPage = current;
    m_cmbWebPage->clear();
    for (const auto& p : pages) m_cmbWebPage->addItem(QString::fromStdString(p.text));
    if (current >= 0) m_cmbWebPage->setCurrentIndex(current);
}

std::string PreviewWindow::txtHtmlCode() const {
    return m_txtHtmlCode->toPlainText().replace("\n", "\r\n").toStdString();
}

void PreviewWindow::setLinkStatus(const std::string& text) {
    m_linkStatus = text;
    showStatus();
}

// The count of answered page dialogs stays in view: what does not fit is cut from the link and
// page before it.
void PreviewWindow::showStatus() {
    const QString link = QString::fromStdString(m_linkStatus);
    QString suffix;
    if (const int dialogs = m_pageDialogs.count(); dialogs > 0) {
        if (!link.isEmpty()) suffix = QStringLiteral(" · ");
        suffix += dialogs == 1 ? tr("1 page dialog was answered without showing it.")
                               : tr("%1 page dialogs were answered without showing them.").arg(dialogs);
    }
    m_linkText = link + suffix;
    const QFontMetrics metrics = m_status->fontMetrics();
    const int room = std::max(kStatusWidth / 3, kStatusWidth - metrics.horizontalAdvance(suffix));
    m_status->setText(metrics.elidedText(link, Qt::ElideRight, room) + suffix);
    m_status->setToolTip(plainToolTip(m_linkText));
}

void PreviewWindow::setActionStatus(const std::string& text) {
    m_actionText = QString::fromStdString(text);
    showActionLine();
}

QString PreviewWindow::actionStatusText() const { return m_waitingText.isEmpty() ? m_actionText : m_waitingText; }

void PreviewWindow::showActionLine() {
    setElided(m_action, actionStatusText());
    // Painted now: a wait shows its line while it lasts, not after.
    m_action->repaint();
}

QString PreviewWindow::linkStatus() const { return m_status->text(); }

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && isVisible()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const std::int16_t code = keyCode(key);
            m_logic->runHandler([this, code] { m_logic->Form_KeyDown(code); });
            if (code == 27) return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    if (!m_unloaded) {
        m_unloaded = true;
        m_logic->runHandler([this] { m_logic->Form_Unload(); });
    }
    event->accept();
    emit closed();
}

}  // namespace tessaly
