#include "PreviewWindow.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "desktop/QtText.h"
#include "desktop/WaitIndicator.h"

#include "PictureBackground.h"
#include "WebPageList.h"
#include "startup/NormalizeAddress.h"

namespace tessaly {
namespace {

// The client area as designed, 10395 x 10335 twips at 15 twips to a pixel: the window's first
// size where the screen has the room.
constexpr QSize kDesignedClient(693, 689);
// A picture button as designed (1455 x 585 twips); a longer caption makes it wider.
constexpr QSize kDesignedButton(97, 39);
// The Web Page menu's entries lose their middle beyond this width.
constexpr int kMenuEntryWidth = 640;

// The key code of the window's key-down event: Escape and Enter keep their character codes.
std::int16_t keyCode(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Escape: return 27;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        default: return static_cast<std::int16_t>(e->key() & 0x7FFF);
    }
}

enum class Menu { File, Pages, Tools, Help };

}  // namespace

// One action of the window: its menu entry and, for the seven tools of the button row, its button.
// Texts are the translation sources of PreviewWindow.
struct PreviewWindow::ActionEntry {
    const char* name;
    Menu menu;
    bool separatorBefore;
    const char* menuText;
    // The button's caption; nullptr: no button.
    const char* caption;
    const char* picture;
    const char* toolTip;
    const char* statusTip;
    QKeySequence shortcut;
    // The place in the button row, from the left.
    int column;
    std::function<void(PreviewWindow&)> run;
};

namespace {

// Runs an operation of the window's logic as an action the person chose.
template <typename F>
std::function<void(PreviewWindow&)> logicAction(F f) {
    return [f](PreviewWindow& w) { w.runLogicAction([f](frmPreviewImages& logic) { f(logic); }); };
}

}  // namespace

void PreviewWindow::runLogicAction(const std::function<void(frmPreviewImages&)>& fn) {
    runAction([this, fn] { fn(*m_logic); });
}

PreviewWindow::PreviewWindow(PreviewServices services, QWidget* parent)
    : QMainWindow(parent), m_appPath(QString::fromStdString(services.state.AppPath)) {
    setObjectName("frmPreviewImages");
    setWindowTitle(tr("Tessaly"));
    QIcon icon;
    icon.addFile(m_appPath + "/icons/tessaly-16.png", QSize(16, 16));
    icon.addFile(m_appPath + "/icons/tessaly-32.png", QSize(32, 32));
    icon.addFile(m_appPath + "/icons/tessaly-64.png", QSize(64, 64));
    setWindowIcon(icon);

    m_client = new PictureBackground(QColor(0xFF, 0x80, 0xFF), m_appPath + "/icons/background.png", this);
    setCentralWidget(m_client);
    auto* column = new QVBoxLayout(m_client);
    column->setContentsMargins(5, 5, 5, 2);
    column->setSpacing(5);

    m_previewView = new QWebEngineView(m_client);
    m_previewView->setObjectName("wbPreviewImages");
    m_previewView->setPage(new SilentDialogsPage(&m_pageDialogs, m_previewView));
    m_previewView->page()->setObjectName("wbPreviewImages");
    m_previewView->setAccessibleName(tr("Page preview"));
    m_previewView->setAccessibleDescription(tr("The page, gallery or slideshow Tessaly shows."));
    m_previewView->setMinimumSize(160, 120);
    m_previewView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(m_previewView, 1);
    // The engine puts its view into a browser widget when the page is first used, and a window
    // that already has its native window then has to replace it (a second map on the screen: the
    // window flickers). A first small request makes the engine's view now, before the window is
    // shown, so the window is made once, of the right kind. One browser is enough for the window.
    m_previewView->page()->runJavaScript(QStringLiteral("0"));

    // The address gallery's browser and the advertisement's are never shown: pages without a view,
    // owned by the window, made when first used (a window that only shows a page runs no renderer
    // for them).
    auto hiddenPage = [this](const char* name) {
        return [this, name]() -> QWebEnginePage* {
            auto* page = new SilentDialogsPage(&m_pageDialogs, this);
            page->setObjectName(name);
            return page;
        };
    };

    const QString base = m_appPath;
    m_wbPreviewImages = std::make_unique<WebEngineBrowser>(m_previewView->page(), base);
    m_wbCreateImagee = std::make_unique<WebEngineBrowser>(hiddenPage("wbCreateImagee"), base);
    m_wbAdvertisement = std::make_unique<WebEngineBrowser>(hiddenPage("wbAdvertisement"), base);
    m_logic = std::make_unique<frmPreviewImages>(
        services, PreviewBrowsers{*m_wbPreviewImages, *m_wbCreateImagee, *m_wbAdvertisement}, *this);
    // A thumbnail's full image, or a link out of the advertisement, opens where the person browses.
    // The hidden browser's page opens nothing: no one sees it.
    for (WebEngineBrowser* shown : {m_wbPreviewImages.get(), m_wbAdvertisement.get()})
        shown->setNewWindowHandler([this](const std::string& address) {
            m_logic->runHandler([this, address] { m_logic->openNewWindow(address); });
        });

    m_buttonRow = new ButtonRow(m_client);
    m_buttonRow->setObjectName("buttonRow");
    m_buttonRow->setMinimumButtonSize(kDesignedButton);
    column->addWidget(m_buttonRow);

    buildActions();
    buildMenus();
    buildButtons();

    // Two lines: the link and the page the buttons act on; how the last action ended, or what
    // Tessaly waits for. Each is cut at the width the window gives it.
    auto* lines = new QWidget(this);
    lines->setObjectName("statusLines");
    auto* linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(0);
    m_status = new ElidedLabel(lines);
    m_status->setObjectName("linkStatus");
    m_status->setAccessibleDescription(tr("Which browser Tessaly is linked to, and the page it works on."));
    m_action = new ElidedLabel(lines);
    m_action->setObjectName("actionStatus");
    m_action->setAccessibleDescription(tr("How the last action ended."));
    for (QLabel* l : {m_status, m_action}) linesLayout->addWidget(l);
    statusBar()->addWidget(lines, 1);
    statusBar()->setSizeGripEnabled(true);
    showStatus();
    showActionLine();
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

    // Tab goes as the eye reads: the page, then the buttons from left to right.
    QWidget* previous = m_previewView;
    for (QToolButton* b : buttons()) {
        QWidget::setTabOrder(previous, b);
        previous = b;
    }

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

// The window's actions, in menu order. Seven are also buttons, placed by `column`.
void PreviewWindow::buildActions() {
    using W = frmPreviewImages;
    const ActionEntry entries[] = {
        {"mnuAddToAlbum", Menu::File, false, QT_TR_NOOP("&Add Page to Album..."), nullptr, nullptr, nullptr,
         QT_TR_NOOP("File the page in one of your albums."), {}, -1, logicAction([](W& w) { w.showAddToAlbum(); })},
        {"mnuExportAlbums", Menu::File, false, QT_TR_NOOP("&Export Albums…"), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Write albums to a bookmark file or a JSON file."), {}, -1,
         logicAction([](W& w) { w.exportAlbums(); })},
        {"mnuImportBookmarks", Menu::File, false, QT_TR_NOOP("&Import Bookmarks…"), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Read a browser's bookmark file into the albums."), {}, -1,
         logicAction([](W& w) { w.importBookmarks(); })},
        {"cmdSavePage", Menu::File, true, QT_TR_NOOP("&Save Page..."), QT_TR_NOOP("Save Page"), "savepage",
         QT_TR_NOOP("Save selected Web Page."), nullptr, QKeySequence::Save, 2,
         logicAction([](W& w) { w.cmdSavePage_Click(); })},
        {"cmdSaveAsPDF", Menu::File, false, QT_TR_NOOP("Save As P&df"), QT_TR_NOOP("Save As Pdf"), "savepdf",
         QT_TR_NOOP("Save selected Web Page as PDF File."), nullptr, {}, 1,
         logicAction([](W& w) { w.cmdSaveAsPDF_Click(); })},
        {"cmdClose", Menu::File, true, QT_TR_NOOP("&Close"), QT_TR_NOOP("Close"), "close", nullptr,
         QT_TR_NOOP("Close the window."), QKeySequence(Qt::CTRL | Qt::Key_Q), 6,
         logicAction([](W& w) { w.cmdClose_Click(); })},
        {"mnuGallery", Menu::Pages, false, QT_TR_NOOP("Image &Gallery of This Page"), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Show the images of the page as a gallery."), {}, -1,
         logicAction([](W& w) { w.showGalleryOfCurrentPage(); })},
        {"mnuSlideshow", Menu::Pages, false, QT_TR_NOOP("&Slideshow"), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Play the images of the last gallery as a slideshow."), {}, -1,
         logicAction([](W& w) { w.ShowSlideShow(); })},
        {"mnuVideoPage", Menu::Pages, false, QT_TR_NOOP("&Video Page"), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Make the video page of the page."), {}, -1, logicAction([](W& w) { w.showVideoPage(); })},
        {"mnuAlbumPage", Menu::Pages, false, QT_TR_NOOP("A&lbum Page..."), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Make the page of one of your albums."), {}, -1, logicAction([](W& w) { w.ShowAlbumPage(); })},
        {"mnuSaveImages", Menu::Pages, false, QT_TR_NOOP("Save &Images of This Page…"), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Save the images of the gallery or of the page to a folder."), {}, -1,
         [](PreviewWindow& w) { w.showSaveImages(); }},
        {"mnuAdvertisement", Menu::Pages, true, QT_TR_NOOP("A&dvertisement"), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Show the advertisement page."), {}, -1, logicAction([](W& w) { w.ShowAdPage(); })},
        {"cmdCheckDomain", Menu::Tools, false, QT_TR_NOOP("Check &Domain"), QT_TR_NOOP("Check Domain"),
         "checkdomain", QT_TR_NOOP("Open Home Page to selected Web Page."), nullptr, {}, 3,
         logicAction([](W& w) { w.cmdCheckDomain_Click(); })},
        {"cmdInternetSpeed", Menu::Tools, false, QT_TR_NOOP("Internet &Speed"), QT_TR_NOOP("Internet Speed"),
         "speed", QT_TR_NOOP("Check your internet download/upload speed"), nullptr, {}, 5,
         logicAction([](W& w) { w.cmdInternetSpeed_Click(); })},
        {"cmdIpLocation", Menu::Tools, false, QT_TR_NOOP("&IP Location"), QT_TR_NOOP("IP Location"), "iplocation",
         QT_TR_NOOP("Check your Ip location"), nullptr, {}, 4, logicAction([](W& w) { w.cmdIpLocation_Click(); })},
        {"cmdTutorial", Menu::Help, false, QT_TR_NOOP("&Tutorial"), QT_TR_NOOP("Tutorial"), "tutorial",
         QT_TR_NOOP("You can see its online tutorial here"), nullptr, QKeySequence::HelpContents, 0,
         logicAction([](W& w) { w.cmdTutorial_Click(); })},
        {"mnuAbout", Menu::Help, true, QT_TR_NOOP("&About Tessaly..."), nullptr, nullptr, nullptr,
         QT_TR_NOOP("Show the program's title, version and notice."), {}, -1, [](PreviewWindow& w) { w.showAbout(); }},
    };
    for (const ActionEntry& e : entries) {
        auto* action = new QAction(tr(e.menuText), this);
        action->setObjectName(e.name);
        if (e.caption) action->setIconText(tr(e.caption));
        if (e.picture) action->setIcon(picture(e.picture));
        // The tooltip where there is one, else the status tip, describes the action.
        const QString toolTip = e.toolTip ? tr(e.toolTip) : QString();
        const QString statusTip = e.statusTip ? tr(e.statusTip) : toolTip;
        action->setToolTip(toolTip.isEmpty() ? action->iconText() : toolTip);
        action->setStatusTip(statusTip);
        action->setWhatsThis(statusTip);
        action->setProperty("buttonToolTip", toolTip);
        action->setProperty("column", e.column);
        action->setProperty("menu", static_cast<int>(e.menu));
        action->setProperty("separatorBefore", e.separatorBefore);
        if (!e.shortcut.isEmpty()) {
            action->setShortcut(e.shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this, [this, run = e.run] { run(*this); });
        // Shortcuts work while the menu bar is closed or hidden.
        addAction(action);
    }
}

QIcon PreviewWindow::picture(const QString& name) const {
    QIcon icon;
    icon.addFile(m_appPath + "/icons/" + name + ".png", QSize(16, 16));
    icon.addFile(m_appPath + "/icons/" + name + "@2x.png", QSize(32, 32));
    return icon;
}

QAction* PreviewWindow::action(const QString& name) const { return findChild<QAction*>(name, Qt::FindDirectChildrenOnly); }

void PreviewWindow::buildMenus() {
    menuBar()->setAccessibleName(tr("Menus"));
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName("fileMenu");
    m_webPageMenu = menuBar()->addMenu(tr("&Web Page"));
    m_webPageMenu->setObjectName("webPageMenu");
    connect(m_webPageMenu, &QMenu::aboutToShow, this, [this] {
        m_logic->runHandler([this] { m_logic->FillPageList(); });
        m_logic->refreshLinkStatus();
        rebuildWebPageMenu();
    });
    m_pagesMenu = menuBar()->addMenu(tr("&Pages"));
    m_pagesMenu->setObjectName("pagesMenu");
    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    tools->setObjectName("toolsMenu");
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName("helpMenu");
    QMenu* menus[] = {file, m_pagesMenu, tools, help};
    for (QAction* a : actions()) {
        QMenu* menu = menus[a->property("menu").toInt()];
        if (a->property("separatorBefore").toBool()) menu->addSeparator();
        menu->addAction(a);
    }
    for (QMenu* m : {file, m_webPageMenu, m_pagesMenu, tools, help}) m->setToolTipsVisible(true);
}

void PreviewWindow::buildButtons() {
    QList<QAction*> tools;
    for (QAction* a : actions())
        if (a->property("column").toInt() >= 0) tools << a;
    std::sort(tools.begin(), tools.end(),
              [](QAction* a, QAction* b) { return a->property("column").toInt() < b->property("column").toInt(); });
    for (QAction* a : tools) {
        auto* b = new PictureButton(m_buttonRow);
        b->setObjectName(a->objectName());
        b->setText(a->iconText());
        b->setIcon(a->icon());
        b->setIconSize(QSize(16, 16));
        const QString toolTip = a->property("buttonToolTip").toString();
        b->setToolTip(toolTip);
        b->setStatusTip(a->statusTip());
        b->setAccessibleName(a->iconText());
        b->setAccessibleDescription(toolTip.isEmpty() ? a->statusTip() : toolTip);
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        m_buttonRow->addButton(b);
    }
}

QList<QToolButton*> PreviewWindow::buttons() const {
    return m_buttonRow->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}

QToolButton* PreviewWindow::button(const QString& name) const { return m_buttonRow->findChild<QToolButton*>(name); }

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

void PreviewWindow::pickPage(int index) {
    if (index < 0 || index >= m_pageEntries.size()) return;
    const std::string entry = m_pageEntries[index].toStdString();
    runAction([this, entry] { m_logic->cmbWebPage_Click(entry); });
}

// Each entry shows the page's title and its address, with percent-escapes decoded for reading
// only: the pick hands the list's own text to the lookup. Long entries lose their middle. A list
// taller than the screen becomes a filter field over a scrolling list.
void PreviewWindow::rebuildWebPageMenu() {
    m_webPageMenu->clear();
    m_webPageList = nullptr;
    if (m_pageEntries.isEmpty()) {
        m_webPageMenu->addAction(tr("(no open browser page)"))->setEnabled(false);
        return;
    }
    const QFontMetrics metrics(m_webPageMenu->font());
    QList<WebPageList::Entry> entries;
    for (int i = 0; i < m_pageEntries.size(); ++i) {
        const QString entry = m_pageEntries[i];
        const QString address = QUrl::fromPercentEncoding(entry.toUtf8());
        const std::string title = i < static_cast<int>(m_pages.size()) ? m_pages[i].title : std::string();
        // The address gives up characters until the line fits the menu's width.
        QString label;
        for (std::size_t limit = 100;; limit -= 5) {
            label = QString::fromStdString(pageEntryLabel(title, address.toStdString(), 60, limit));
            if (limit <= 20 || metrics.horizontalAdvance(label) <= kMenuEntryWidth) break;
        }
        const QString shownTitle = QString::fromStdString(cleanPageTitle(title));
        entries.push_back({label, shownTitle, address,
                           plainToolTip(shownTitle.isEmpty() ? address : shownTitle + "\n" + address)});
    }
    for (int i = 0; i < entries.size(); ++i) {
        QAction* action =
            m_webPageMenu->addAction(QString(entries[i].label).replace('&', "&&"), this, [this, i] { pickPage(i); });
        action->setData(m_pageEntries[i]);
        action->setToolTip(entries[i].toolTip);
        action->setCheckable(true);
        action->setChecked(i == m_currentPage);
    }
    const QScreen* screen = m_webPageMenu->screen() ? m_webPageMenu->screen() : this->screen();
    if (!screen) return;
    const int room = screen->availableGeometry().height();
    const int rowHeight = m_webPageMenu->actionGeometry(m_webPageMenu->actions().constFirst()).height();
    const int frame = 2 * m_webPageMenu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, m_webPageMenu) +
                      2 * m_webPageMenu->style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, m_webPageMenu);
    if (rowHeight * static_cast<int>(entries.size()) + frame <= room) return;

    // Below the menu bar where there is the room, so that the bar stays in view.
    const QRect available = screen->availableGeometry();
    const int below = available.bottom() - menuBar()->mapToGlobal(QPoint(0, menuBar()->height())).y();
    const int height = std::clamp(below, room / 2, room) - frame - 8;
    m_webPageMenu->clear();
    auto* list = new WebPageList(entries, m_currentPage, height);
    auto* action = new QWidgetAction(m_webPageMenu);
    action->setDefaultWidget(list);
    m_webPageMenu->addAction(action);
    m_webPageList = list;
    connect(list, &WebPageList::picked, this, [this](int i) {
        m_webPageMenu->hide();
        pickPage(i);
    });
}

void PreviewWindow::showAndLoad() {
    // The designed client area with the menu and status bars, made smaller where the screen is.
    ensurePolished();
    // Captions longer than the design's (a larger font, a translation) widen the first size so
    // that the buttons still take one row.
    QSize size = kDesignedClient;
    const QMargins margins = m_client->layout()->contentsMargins();
    size.setWidth(std::max(size.width(), m_buttonRow->sizeHint().width() + margins.left() + margins.right()));
    size.rheight() += menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(room.size()).expandedTo(minimumSizeHint());
        resize(size);
        QRect placed(room.topLeft() + QPoint((room.width() - size.width()) / 2, (room.height() - size.height()) / 2),
                     size);
        move(std::max(placed.left(), room.left()), std::max(placed.top(), room.top()));
    } else {
        resize(size);
    }
    show();
    m_logic->Form_Load();
}

void PreviewWindow::closeView() { close(); }

void PreviewWindow::setPageList(const std::vector<PageListEntry>& pages, int current) {
    m_pages = pages;
    m_currentPage = current;
    m_pageEntries.clear();
    for (const auto& p : pages) m_pageEntries << QString::fromStdString(p.text);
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
    m_status->setFullText(link, suffix);
}

void PreviewWindow::setActionStatus(const std::string& text) {
    m_actionText = QString::fromStdString(text);
    showActionLine();
}

QString PreviewWindow::actionStatusText() const { return m_waitingText.isEmpty() ? m_actionText : m_waitingText; }

void PreviewWindow::showActionLine() {
    m_action->setFullText(actionStatusText());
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
