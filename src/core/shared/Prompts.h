#pragma once

#include <optional>
#include <string>

namespace tessaly {

enum class MsgIcon { None, Exclamation, Information, Critical, Question };
enum class MsgButtons { Ok, YesNo, OkCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// Modal questions to the person. Tests script the answers; nothing in a test waits on a real box.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows a message box and returns the button pressed (Cancel when the box was closed otherwise).
    virtual MsgAnswer messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                                 MsgButtons buttons = MsgButtons::Ok) = 0;
    // A single-line input box. Returns the text typed, or empty text when the box is cancelled.
    virtual std::string inputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) = 0;
    // A save-file dialog. Returns the chosen path, or nothing when the person cancels. A name typed
    // without an extension gets the one of the filter's first pattern ("Web page (*.html)").
    virtual std::optional<std::string> saveFileName(const std::string& title, const std::string& suggestedName,
                                                    const std::string& filter) = 0;
};

}  // namespace tessaly
