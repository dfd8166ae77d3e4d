/*
 * Implements the scripted prompts and the in-memory settings store. Each prompt call first records
 * a Shown entry, then takes the next answer from the front of its own queue. When that queue is
 * empty, it falls back to a fixed answer. Settings live in one map whose keys join application,
 * section and key with slashes.
 */
#include "support/TestDoubles.h"

#include "shared/Failure.h"

namespace tessaly::test {

MsgAnswer ScriptedPrompts::messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                                      MsgButtons buttons) {
    shown.push_back({"message", text, title, icon, buttons, {}});
    if (!answers.empty()) {
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    // With no queued answer, a Yes/No box answers Yes and every other box answers Ok, so a test
    // that queues nothing accepts every question.
    return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
}

std::string ScriptedPrompts::inputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) {
    shown.push_back({"input", prompt, title, MsgIcon::None, MsgButtons::OkCancel, defaultText});
    if (inputs.empty()) return {};
    auto a = inputs.front();
    inputs.pop_front();
    return a;
}

std::optional<std::string> ScriptedPrompts::saveFileName(const std::string& title, const std::string& suggestedName,
                                                         const std::string&) {
    // The suggested name is kept both as the text and as the default text; the filter argument is
    // not used.
    shown.push_back({"save", suggestedName, title, MsgIcon::None, MsgButtons::OkCancel, suggestedName});
    if (savePaths.empty()) return std::nullopt;
    auto a = savePaths.front();
    savePaths.pop_front();
    return a;
}

// Only message boxes count here, in the order they were shown; input boxes and save dialogs are
// skipped.
std::vector<std::string> ScriptedPrompts::messages() const {
    std::vector<std::string> out;
    for (const auto& s : shown)
        if (s.kind == "message") out.push_back(s.text);
    return out;
}

void MemorySettings::saveSetting(const std::string& application, const std::string& section, const std::string& key,
                                 const std::string& value) {
    // The throw comes before the count and the store, so writes counts only saves that succeeded
    // and the map stays as it was.
    if (failWrites) throw Failure("The settings store cannot be written.");
    ++writes;
    // For example, ("app", "sec", "key") is stored under "app/sec/key"; saving the same key again
    // overwrites it.
    values[application + "/" + section + "/" + key] = value;
}

std::optional<std::string> MemorySettings::getSetting(const std::string& application, const std::string& section,
                                                      const std::string& key) {
    auto it = values.find(application + "/" + section + "/" + key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

}  // namespace tessaly::test
