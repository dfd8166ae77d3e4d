#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "album_store/AlbumStore.h"
#include "shared/Prompts.h"
#include "shared/SharedState.h"
#include "shared/Translatable.h"
#include "shared/ShellOpener.h"

namespace tessaly {

// The two album windows share one layout; the mode picks captions, visible controls and the
// OK and Cancel steps.
enum class AlbumWindowMode {
    Select,  // frmFvSelectWebPages: choose an album for the album page
    Add,     // frmFvAddWebPages: file the current page in an album
};

constexpr const char* kSelectCaption = TESSALY_TR_NOOP("Messages", "Select Pictures Album");
constexpr const char* kAddCaption = TESSALY_TR_NOOP("Messages", "Add Image to Album");
constexpr const char* kEnterCategoryName = TESSALY_TR_NOOP("Messages", "Enter the Category Name.");
constexpr const char* kCategoryExistsPrefix = "The Category ";
constexpr const char* kCategoryExistsSuffix = " is already exist.";
constexpr const char* kSelectCategoryFirst = TESSALY_TR_NOOP("Messages", "Please first select category.");
constexpr const char* kConfirmDeleteCategory = TESSALY_TR_NOOP("Messages", "Are you sure to delete Category?");
constexpr const char* kSelectAlbumFirst = TESSALY_TR_NOOP("Messages", "Please first select picture album.");
constexpr const char* kInvalidFileName = TESSALY_TR_NOOP("Messages", "Invalid file name.Please enter again.");
constexpr const char* kUrlAlreadyFiled = TESSALY_TR_NOOP("Messages", "This URL is already exist. ");
constexpr const char* kEnterUrlDescription = TESSALY_TR_NOOP("Messages", "Enter the URL Description.");

// What the album window's widget does for its logic.
class AlbumWindowView {
public:
    virtual ~AlbumWindowView() = default;
    // Draws the window's state anew (list, selection, options, expiry, file-name label).
    virtual void refresh() = 0;
    // Closes the window.
    virtual void closeView() = 0;
};

// One entry of the album list: the name shown and the album id as its data.
struct AlbumListEntry {
    std::string text;
    std::int32_t data = 0;
};

struct AlbumWindowServices {
    SharedState& state;
    Prompts& prompts;
    ShellOpener& shell;
    AlbumClock clock = std::chrono::system_clock::now;
};

// The logic of the album windows. The widget forwards each event to the handler of the same
// name and draws the state it reads here.
class AlbumWindowLogic {
public:
    AlbumWindowLogic(AlbumWindowMode mode, AlbumWindowServices services, AlbumWindowView& view);
    virtual ~AlbumWindowLogic() = default;

    AlbumWindowMode mode() const { return m_mode; }
    std::string caption() const;
    std::string okCaption() const;
    std::string newCaption() const;
    std::string deleteCaption() const;

    void Form_Load();
    // A click on one of the four type options selects it and reloads the list.
    void opt_Click(AlbumType type);
    // The person selected the entry at `index` (-1: none).
    void lstCategory_Click(int index);
    void mnueDeleteCat_Click();
    void cmdCategory_Click();
    void cmdDeleteCategory_Click();
    void chkExpireDate_Click(bool checked);
    void dtpExpiryDate_Change(std::chrono::system_clock::time_point value);
    void lblFileName_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    // Reloads the list from the album list query of the selected type. Throws.
    void FillCategoryList();
    // The selection window's OK.
    void ChooseAlbum();
    // The add window's OK: files the page in the selected album.
    void FileAlbumPage();

    // Address tests on PageAddress: the text occurs after its first character (a match at the
    // very start does not count). No step of the windows applies them.
    bool IsYouTubeAddress() const;
    bool IsImageAddress() const;

    // State the widget draws.
    const std::vector<AlbumListEntry>& entries() const { return m_entries; }
    int listIndex() const { return m_listIndex; }
    // The album this window filed the page in; empty while it has filed nothing.
    const std::string& filedAlbum() const { return m_filedAlbum; }
    AlbumType albumType() const { return m_type; }
    bool optionEnabled(AlbumType type) const { return m_optionEnabled[static_cast<std::size_t>(type)]; }
    bool expiryChecked() const { return m_expiryChecked; }
    bool expiryPickerEnabled() const { return m_expiryPickerEnabled; }
    std::chrono::system_clock::time_point expiryDate() const { return m_expiryDate; }
    const std::string& fileNameCaption() const { return m_fileNameCaption; }

    AlbumStore& store() { return m_store; }

private:
    void reportLoadFailure(const std::exception& failure);
    // Empties the list when the album database is no longer open (its file went while the
    // window was open), so that it never shows albums of a database that is gone; reloads it
    // once an action has opened the database again.
    void syncListWithDatabase();
    void message(const std::string& text, MsgIcon icon);
    // Step 5 of filing: insert, after asking for a title where the type calls for one. A failed
    // insert is reported once with its reason, unless that reason is `told` already.
    void fileStep(std::int32_t albumId, const std::string& defaultTitle, const std::string& told = {});

    AlbumWindowMode m_mode;
    AlbumWindowServices m_services;
    AlbumWindowView& m_view;
    AlbumStore m_store;

    std::vector<AlbumListEntry> m_entries;
    int m_listIndex = -1;
    std::string m_filedAlbum;
    AlbumType m_type = AlbumType::Pictures;
    std::array<bool, 4> m_optionEnabled{true, true, true, true};
    bool m_expiryChecked = false;
    bool m_expiryPickerEnabled = false;
    std::chrono::system_clock::time_point m_expiryDate;
    std::string m_fileNameCaption;
    std::string m_newAlbumName;
    std::int16_t m_newAlbumId = 0;
    bool m_listForgotten = false;
};

// The selection window: chooses an album for the album page.
class frmFvSelectWebPages : public AlbumWindowLogic {
public:
    frmFvSelectWebPages(AlbumWindowServices services, AlbumWindowView& view)
        : AlbumWindowLogic(AlbumWindowMode::Select, std::move(services), view) {}
};

// The add window: files the current page in an album.
class frmFvAddWebPages : public AlbumWindowLogic {
public:
    frmFvAddWebPages(AlbumWindowServices services, AlbumWindowView& view)
        : AlbumWindowLogic(AlbumWindowMode::Add, std::move(services), view) {}
};

}  // namespace tessaly
