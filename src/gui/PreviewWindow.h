#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineView>
#include <memory>

#include "AboutDialog.h"
#include "preview_window/frmPreviewImages.h"
#include "webengine/SilentDialogsPage.h"
#include "webengine/WebEngineBrowser.h"

namespace tessaly {

// The preview window's widget: the preview browser above a row of seven picture buttons, a menu
// bar for the operations that have no button, and a status line for the browser link. Every
// event goes to frmPreviewImages.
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

    // Shows the window and runs its load step.
    void showAndLoad();

    // Shows the About window (Help, About), modal to this window; the same dialog each time.
    void showAbout();
    AboutDialog* aboutDialog() const { return m_aboutDialog; }

    void closeView() override;
    void setPageList(const std::vector<std::string>& pages) override;
    void setLinkStatus(const std::string& text) override;
    std::string txtHtmlCode() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* addPictureButton(const char* name, const QString& caption, const QString& picture,
                                  const QString& tooltip, int left, void (frmPreviewImages::*handler)());
    QWebEngineView* addBrowser(const char* name, QRect designRect);
    void buildMenus();
    void rebuildWebPageMenu();
    void showStatus();

    QString m_appPath;
    QWidget* m_client = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QComboBox* m_cmbWebPage = nullptr;
    QWebEngineView* m_previewView = nullptr;
    QWebEngineView* m_hiddenView = nullptr;
    QWebEngineView* m_adView = nullptr;
    QMenu* m_webPageMenu = nullptr;
    QMenu* m_pagesMenu = nullptr;
    QLabel* m_status = nullptr;
    std::string m_linkStatus;
    PageDialogCounter m_pageDialogs;
    QPlainTextEdit* m_txtHtmlCode = nullptr;
    std::unique_ptr<WebEngineBrowser> m_wbPreviewImages;
    std::unique_ptr<WebEngineBrowser> m_wbCreateImagee;
    std::unique_ptr<WebEngineBrowser> m_wbAdvertisement;
    std::unique_ptr<frmPreviewImages> m_logic;
    QPointer<AboutDialog> m_aboutDialog;
    bool m_unloaded = false;
};

}  // namespace tessaly
