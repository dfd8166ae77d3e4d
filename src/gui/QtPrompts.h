#pragma once

#include <QPointer>
#include <QWidget>

#include "shared/Prompts.h"

namespace tessaly {

// Prompts as Qt dialogs: QMessageBox, QInputDialog and QFileDialog, owned by the active window.
class QtPrompts : public Prompts {
public:
    MsgAnswer messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                         MsgButtons buttons) override;
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::optional<std::string> saveFileName(const std::string& title, const std::string& suggestedName,
                                            const std::string& filter) override;
};

}  // namespace tessaly
