#include "PreviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QWebEnginePage>

#include "PictureBackground.h"
#include "Twips.h"

namespace tessaly {
namespace {

constexpr int kClientWidthTwips = 10395;
constexpr int kClientHeightTwips = 10335;
constexpr int kButtonTop = 9720;
constexpr int kButtonWidth = 1455;
constexpr int kButtonHeight = 585;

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
        m_logic->runHandler([this, entry] { m_logic->cmbWebPage_Click(entry); });
    });

    buildMenus();
    m_status = new QLabel(this);
    m_status->setObjectName("linkStatus");
    statusBar()->addWidget(m_status, 1);
    statusBar()->setSizeGripEnabled(false);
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
    connect(b, &QToolButton::clicked, this, [this, handler] { m_logic->runHandler([this, handler] { ((*m_logic).*handler)(); }); });
    return b;
}

QToolButton* PreviewWindow::button(const QString& name) const { return m_client->findChild<QToolButton*>(name); }

void PreviewWindow::buildMenus() {
    auto run = [this](auto fn) { return [this, fn] { m_logic->runHandler([this, fn] { fn(*m_logic); }); }; };

    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Add Page to Album...", this, run([](frmPreviewImages& w) { w.ShowAddToAlbum(); }));
    file->addAction("&Save Page...", this, run([](frmPreviewImages& w) { w.cmdSavePage_Click(); }));
    file->addAction("Save As P&df", this, run([](frmPreviewImages& w) { w.cmdSaveAsPDF_Click(); }));
    file->addSeparator();
    file->addAction("&Close", this, run([](frmPreviewImages& w) { w.cmdClose_Click(); }));

    m_webPageMenu = menuBar()->addMenu("&Web Page");
    m_webPageMenu->setObjectName("webPageMenu");
    connect(m_webPageMenu, &QMenu::aboutToShow, this, [this] {
        m_logic->runHandler([this] { m_logic->FillPageList(); });
        rebuildWebPageMenu();
    });

    m_pagesMenu = menuBar()->addMenu("&Pages");
    m_pagesMenu->setObjectName("pagesMenu");
    m_pagesMenu->addAction("Image &Gallery of This Page", this, run([](frmPreviewImages& w) {
                               if (w.CreateImagePreview()) w.ShowGallery();
                           }));
    m_pagesMenu->addAction("&Slideshow", this, run([](frmPreviewImages& w) { w.ShowSlideShow(); }));
    m_pagesMenu->addAction("&Video Page", this, run([](frmPreviewImages& w) {
                               if (w.BuildVideoPage()) w.WritePreviewDocument();
                           }));
    m_pagesMenu->addAction("A&lbum Page...", this, run([](frmPreviewImages& w) { w.ShowAlbumPage(); }));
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
    if (!m_aboutDialog) m_aboutDialog = new AboutDialog(m_logic->AboutForm(), m_appPath, this);
    m_aboutDialog->open();
    m_aboutDialog->raise();
    m_aboutDialog->activateWindow();
}

void PreviewWindow::rebuildWebPageMenu() {
    m_webPageMenu->clear();
    if (m_cmbWebPage->count() == 0) {
        m_webPageMenu->addAction("(no open browser page)")->setEnabled(false);
        return;
    }
    for (int i = 0; i < m_cmbWebPage->count(); ++i) {
        const QString entry = m_cmbWebPage->itemText(i);
        m_webPageMenu->addAction(entry, this, [this, i] {
            m_cmbWebPage->setCurrentIndex(i);
            emit m_cmbWebPage->activated(i);
        });
    }
}

void PreviewWindow::showAndLoad() {
    show();
    m_logic->Form_Load();
}

void PreviewWindow::closeView() { close(); }

void PreviewWindow::setPageList(const std::vector<std::string>& pages) {
    m_cmbWebPage->clear();
    for (const auto& p : pages) m_cmbWebPage->addItem(QString::fromStdString(p));
}

std::string PreviewWindow::txtHtmlCode() const {
    return m_txtHtmlCode->toPlainText().replace("\n", "\r\n").toStdString();
}

void PreviewWindow::setLinkStatus(const std::string& text) {
    m_linkStatus = text;
    showStatus();
}

void PreviewWindow::showStatus() {
    QString line = QString::fromStdString(m_linkStatus);
    if (const int dialogs = m_pageDialogs.count(); dialogs > 0) {
        if (!line.isEmpty()) line += QStringLiteral(" · ");
        line += dialogs == 1 ? tr("1 page dialog was answered without showing it.")
                             : tr("%1 page dialogs were answered without showing them.").arg(dialogs);
    }
    m_status->setText(line);
}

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
}

}  // namespace tessaly
