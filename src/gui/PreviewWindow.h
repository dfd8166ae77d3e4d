#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineView>
#include <memory>

#include "AboutDialog.h"
#include "SaveImagesDialog.h"
#include "WebPageList.h"
#include "WindowParts.h"
#include "preview_window/frmPreviewImages.h"
#include "webengine/SilentDialogsPage.h"
#include "webengine/WebEngineBrowser.h"

namespace tessaly {

// The preview window's widget: the preview browser above a row of seven picture buttons, a menu
// bar for the operations that have no button, and a status line for the browser link. Buttons and
// menu entries are the window's actions, each made once from one list. The two browsers that no
// one sees are pages without a view. Every event goes to frmPreviewImages.
class PreviewWindow : public QMainWindow, public PreviewView {
    Q_OBJECT
public:
    // `services.state.AppPath` names the folder with the window's pictures.
    PreviewWindow(PreviewServices services, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    frmPreviewImages& logic() { return *m_logic; }
    WebEngineBrowser& previewBrowser() { return *m_wbPreviewImages; }
    // The page dialogs the three embedded browsers answered without showing them.
    const PageDialogCounter& pageDialogs() const { return m_pageDialogs; }
    WebEngineBrowser& hiddenBrowser() { return *m_wbCreateImagee; }
    QWebEngineView* previewView() const { return m_previewView; }
    QMenu* pagesMenu() const { return m_pagesMenu; }
    QToolButton* button(const QString& name) const;
    // The window's action of that name (the button's name for the seven that have a button).
    QAction* action(const QString& name) const;
    // The picture buttons in the order they are shown.
    QList<QToolButton*> buttons() const;

    // Runs an operation of the logic as an action the person chose (status line, failures shown).
    void runLogicAction(const std::function<void(frmPreviewImages&)>& fn);

    // Shows the window, at its designed size where the screen has the room, and runs its load step.
    void showAndLoad();

    // Shows the About window (Help, About), modal to this window; the same dialog each time.
    void showAbout();
    AboutDialog* aboutDialog() const { return m_aboutDialog; }
    // Opens the dialog that saves the images of the gallery built last, else of the page the
    // window works on (Pages, Save Images of This Page).
    void showSaveImages();
    SaveImagesDialog* saveImagesDialog() const { return m_saveImagesDialog; }

    // The status line's text: which browser the window is linked to, or why none.
    QString linkStatus() const;

    void closeView() override;
    void setPageList(const std::vector<PageListEntry>& pages, int current) override;
    void setLinkStatus(const std::string& text) override;
    void setActionStatus(const std::string& text) override;

    // The two lines of the status bar, whole (the labels elide what does not fit): the link and
    // the page, and how the last action ended (or what Tessaly waits for).
    QString linkStatusText() const { return m_linkText; }
    QString actionStatusText() const;
    QMenu* webPageMenu() const { return m_webPageMenu; }
    // The filtered list the Web Page menu holds when its entries do not fit the screen; nullptr
    // while the menu is a plain one.
    WebPageList* webPageList() const { return m_webPageList; }

signals:
    // The window was closed, by any way.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct ActionEntry;
    void buildActions();
    void buildMenus();
    void buildButtons();
    QIcon picture(const QString& name) const;
    void pickPage(int index);
    void rebuildWebPageMenu();
    void showActionLine();
    void runAction(const std::function<void()>& handler);
    void showStatus();

    QString m_appPath;
    QWidget* m_client = nullptr;
    ButtonRow* m_buttonRow = nullptr;
    QWebEngineView* m_previewView = nullptr;
    QMenu* m_webPageMenu = nullptr;
    QMenu* m_pagesMenu = nullptr;
    QPointer<WebPageList> m_webPageList;
    ElidedLabel* m_status = nullptr;
    ElidedLabel* m_action = nullptr;
    // The entries of the Web Page list, as the host gave them.
    QStringList m_pageEntries;
    QString m_linkText;
    QString m_actionText;
    QString m_waitingText;
    std::vector<PageListEntry> m_pages;
    int m_currentPage = -1;
    std::string m_linkStatus;
    PageDialogCounter m_pageDialogs;
    std::unique_ptr<WebEngineBrowser> m_wbPreviewImages;
    std::unique_ptr<WebEngineBrowser> m_wbCreateImagee;
    std::unique_ptr<WebEngineBrowser> m_wbAdvertisement;
    std::unique_ptr<frmPreviewImages> m_logic;
    QPointer<AboutDialog> m_aboutDialog;
    QPointer<SaveImagesDialog> m_saveImagesDialog;
    bool m_unloaded = false;
};

}  // namespace tessaly
