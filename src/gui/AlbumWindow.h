#pragma once

#include <QDialog>
#include <memory>

#include "album_store/AlbumWindowLogic.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;

namespace tessaly {

// The album windows: one layout for the selection window (frmFvSelectWebPages) and the add
// window (frmFvAddWebPages). Every event goes to AlbumWindowLogic, and refresh() draws its state.
class AlbumWindow : public QDialog, public AlbumWindowView {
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
    QRadioButton* addOption(const char* name, AlbumType type, int left, int labelLeft, int labelWidth,
                            const QString& caption);
    QPushButton* addButton(const char* name, const QString& caption, int top);
    void run(const std::function<void()>& handler);

    QWidget* m_client = nullptr;
    std::unique_ptr<AlbumWindowLogic> m_logic;
    QRadioButton* m_options[4] = {};
    QListWidget* m_lstCategory = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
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
