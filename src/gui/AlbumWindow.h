#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "album_store/AlbumWindowLogic.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace tessaly {

// The album windows: one layout for the selection window (frmFvSelectWebPages) and the add
// window (frmFvAddWebPages). Every event goes to AlbumWindowLogic, and refresh() draws its state.
// The selection window holds only the list and its two buttons; the add window adds the new and
// delete buttons, the page's address and the expiry date. The album type is fixed by the logic
// (Pictures in both windows), so no type controls are shown.
class AlbumWindow : public QDialog, public AlbumWindowView {
    Q_OBJECT
public:
    // `appPath` is the resource folder holding icons/background.png.
    AlbumWindow(AlbumWindowMode mode, AlbumWindowServices services, const QString& appPath,
                QWidget* parent = nullptr);
    ~AlbumWindow() override;

    // Centres the window on its screen and runs the load step (before the window is shown).
    void load();

    void refresh() override;
    void closeView() override;

    AlbumWindowLogic& logic() { return *m_logic; }
    QListWidget* list() const { return m_lstCategory; }
    QMenu* contextMenu() const { return m_mnuFile; }

private:
    QPushButton* addButton(const char* name, const QString& caption, const QString& description,
                           void (AlbumWindowLogic::*handler)());
    void buildFilingControls(QVBoxLayout* column);
    void run(const std::function<void()>& handler);

    std::unique_ptr<AlbumWindowLogic> m_logic;
    QWidget* m_client = nullptr;
    QListWidget* m_lstCategory = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    // The add window's controls; none in the selection window.
    QPushButton* m_cmdCategory = nullptr;
    QPushButton* m_cmdDeleteCategory = nullptr;
    QLabel* m_lblFileName = nullptr;
    QCheckBox* m_chkExpireDate = nullptr;
    QDateTimeEdit* m_dtpExpiryDate = nullptr;
    QMenu* m_mnuFile = nullptr;
    Prompts* m_prompts = nullptr;
    bool m_drawing = false;
};

}  // namespace tessaly
