#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "shared/Prompts.h"

namespace tessaly {

// Prompts as Qt dialogs: QMessageBox, QInputDialog and QFileDialog, centred on the window that
// asks: the open modal window of Tessaly (an album window) when there is one, else the owner (the
// main window). The save dialog starts in the person's downloads folder. Texts and titles that
// core marked for translation are shown in the person's language.
class QtPrompts : public Prompts {
    Q_DECLARE_TR_FUNCTIONS(tessaly::QtPrompts)
public:
    // The window the dialogs belong to when no modal window of Tessaly is open.
    void setOwner(QWidget* owner) { m_owner = owner; }
    // The window a dialog shown now belongs to (may be none before the main window exists).
    QWidget* dialogParent() const;

    MsgAnswer messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                         MsgButtons buttons) override;
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::optional<std::string> saveFileName(const std::string& title, const std::string& suggestedName,
                                            const std::string& filter) override;

private:
    QPointer<QWidget> m_owner;
};

}  // namespace tessaly
