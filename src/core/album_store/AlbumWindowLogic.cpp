#include "album_store/AlbumWindowLogic.h"

#include "album_store/AlbumName.h"
#include "album_store/OpenOnUseConnection.h"
#include "browser_host/BrowserHost.h"
#include "shared/ShowFailure.h"
#include "shared/ProgramTexts.h"
#include "shared/Text.h"

namespace tessaly {

namespace {
constexpr auto kExpiryOffset = std::chrono::hours(24 * 7);

// Exact, case-sensitive; a match counts only after the first character.
bool occursAfterStart(const std::string& text, const char* piece) {
    const auto at = text.find(piece);
    return at != std::string::npos && at > 0;
}
}  // namespace

AlbumWindowLogic::AlbumWindowLogic(AlbumWindowMode mode, AlbumWindowServices services, AlbumWindowView& view)
    : m_mode(mode),
      m_services(std::move(services)),
      m_view(view),
      m_store(m_services.state, m_services.prompts, m_services.clock),
      m_expiryDate(m_services.clock() + kExpiryOffset) {}

std::string AlbumWindowLogic::caption() const { return m_mode == AlbumWindowMode::Select ? kSelectCaption : kAddCaption; }
std::string AlbumWindowLogic::okCaption() const {
    return m_mode == AlbumWindowMode::Select ? "Select Picture" : "Add Picture";
}
std::string AlbumWindowLogic::newCaption() const {
    return m_mode == AlbumWindowMode::Select ? "New Category" : "New Album";
}
std::string AlbumWindowLogic::deleteCaption() const {
    return m_mode == AlbumWindowMode::Select ? "DEL Category" : "DEL Album";
}

void AlbumWindowLogic::message(const std::string& text, MsgIcon icon) {
    m_services.prompts.messageBox(text, caption(), icon, MsgButtons::Ok);
}

void AlbumWindowLogic::reportLoadFailure(const std::exception& failure) {
    showFailure(m_services.prompts, failure);
}

void AlbumWindowLogic::syncListWithDatabase() {
    const auto* onUse = dynamic_cast<const OpenOnUseConnection*>(m_services.state.AlbumConnection.get());
    if (!onUse) return;
    if (!onUse->isOpen()) {
        // The album database was let go (its file was deleted or moved): the albums listed are in
        // no database Tessaly has open, so none is listed until an action opens it again.
        m_entries.clear();
        m_listIndex = -1;
        m_listForgotten = true;
        return;
    }
    if (!m_listForgotten) return;
    // An action opened the database again (the file put back, or a new one): the list shows
    // what it holds, the entry the action chose still chosen.
    m_listForgotten = false;
    const bool chosen = m_listIndex >= 0 && m_listIndex < static_cast<int>(m_entries.size());
    const std::int32_t chosenId = chosen ? m_entries[static_cast<std::size_t>(m_listIndex)].data : 0;
    try {
        FillCategoryList();
    } catch (const std::exception& failure) {
        reportLoadFailure(failure);
        return;
    }
    if (!chosen) return;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].data == chosenId) m_listIndex = static_cast<int>(i);
}

void AlbumWindowLogic::Form_Load() {
    try {
        m_fileNameCaption = m_services.state.PageAddress;
        if (m_mode == AlbumWindowMode::Add) {
            // The label opens the page's file name: the address as it was given, which the
            // desktop opener can open (the page key has lost its scheme).
            SharedState& s = m_services.state;
            s.PageFileName = text::trim(s.PageUrl).empty() ? s.PageAddress : text::trim(s.PageUrl);
            // Selecting Pictures reloads the list, as its click does; a failure goes to the
            // load's own report.
            m_type = AlbumType::Pictures;
            FillCategoryList();
            m_optionEnabled[static_cast<std::size_t>(AlbumType::YouTube)] = false;
            m_optionEnabled[static_cast<std::size_t>(AlbumType::Page)] = false;
            m_optionEnabled[static_cast<std::size_t>(AlbumType::Content)] = false;
        }
        FillCategoryList();
    } catch (const std::exception& failure) {
        reportLoadFailure(failure);
    }
    syncListWithDatabase();
    m_view.refresh();
}

void AlbumWindowLogic::opt_Click(AlbumType type) {
    m_type = type;
    try {
        FillCategoryList();
    } catch (const std::exception& failure) {
        // No step of the windows catches a failing list query here: it is reported like a
        // failure while loading, and the list keeps what it held.
        reportLoadFailure(failure);
    }
    syncListWithDatabase();
    m_view.refresh();
}

void AlbumWindowLogic::FillCategoryList() {
    std::vector<AlbumRow> rows = m_store.albumList(m_type);
    m_entries.clear();
    for (AlbumRow& row : rows) m_entries.push_back({std::move(row.Description), row.id});
    m_listIndex = m_entries.empty() ? -1 : 0;
}

void AlbumWindowLogic::lstCategory_Click(int index) {
    m_listIndex = index >= 0 && index < static_cast<int>(m_entries.size()) ? index : -1;
}

void AlbumWindowLogic::mnueDeleteCat_Click() {
    // With no entry selected (after a button delete) there is nothing to act on.
    if (m_entries.empty() || m_listIndex < 0) return;
    // The list changes only when the database did: an album whose delete failed stays listed.
    if (m_store.DeleteCategory(m_entries[static_cast<std::size_t>(m_listIndex)].data)) {
        m_entries.erase(m_entries.begin() + m_listIndex);
        m_listIndex = m_entries.empty() ? -1 : 0;
    }
    syncListWithDatabase();
    m_view.refresh();
}

void AlbumWindowLogic::cmdCategory_Click() {
    m_newAlbumName = m_services.prompts.inputBox(kEnterCategoryName, caption(), "");
    if (text::trim(m_newAlbumName).empty()) return;
    if (text::charCount(m_newAlbumName) > kMaxAlbumNameChars) {
        message(kAlbumNameTooLong, MsgIcon::Exclamation);
        return;
    }
    bool exists = false;
    try {
        exists = m_store.CategoryExists(m_newAlbumName);
    } catch (const std::exception& failure) {
        // The name could not be checked: nothing is created.
        reportLoadFailure(failure);
        syncListWithDatabase();
        m_view.refresh();
        return;
    }
    if (exists) {
        message(kCategoryExistsPrefix + m_newAlbumName + kCategoryExistsSuffix, MsgIcon::Exclamation);
        return;
    }
    if (m_store.InsertCategory(m_newAlbumName, m_type, m_newAlbumId)) {
        m_entries.push_back({text::trim(m_newAlbumName), m_newAlbumId});
        m_listIndex = static_cast<int>(m_entries.size()) - 1;
    }
    syncListWithDatabase();
    m_view.refresh();
}

void AlbumWindowLogic::cmdDeleteCategory_Click() {
    if (m_listIndex < 0) {
        message(kSelectCategoryFirst, MsgIcon::Information);
        return;
    }
    if (m_services.prompts.messageBox(kConfirmDeleteCategory, caption(), MsgIcon::Information, MsgButtons::YesNo) !=
        MsgAnswer::Yes)
        return;
    if (m_store.DeleteCategoryWithPages(m_entries[static_cast<std::size_t>(m_listIndex)].data)) {
        m_entries.erase(m_entries.begin() + m_listIndex);
        m_listIndex = -1;
    }
    syncListWithDatabase();
    m_view.refresh();
}

void AlbumWindowLogic::chkExpireDate_Click(bool checked) {
    m_expiryChecked = checked;
    m_expiryDate = m_services.clock() + kExpiryOffset;
    m_expiryPickerEnabled = checked;
    m_view.refresh();
}

void AlbumWindowLogic::dtpExpiryDate_Change(std::chrono::system_clock::time_point value) { m_expiryDate = value; }

void AlbumWindowLogic::lblFileName_Click() {
    // The opener's answer is not examined; an empty name has nothing to open.
    if (!m_services.state.PageFileName.empty()) m_services.shell.open(m_services.state.PageFileName);
}

bool AlbumWindowLogic::IsYouTubeAddress() const { return occursAfterStart(m_services.state.PageAddress, "youtube"); }

bool AlbumWindowLogic::IsImageAddress() const {
    const std::string& a = m_services.state.PageAddress;
    return occursAfterStart(a, ".jpg") || occursAfterStart(a, ".gif") || occursAfterStart(a, ".png");
}

void AlbumWindowLogic::cmdOK_Click() {
    if (m_mode == AlbumWindowMode::Select)
        ChooseAlbum();
    else
        FileAlbumPage();
}

void AlbumWindowLogic::cmdCancel_Click() {
    if (m_mode == AlbumWindowMode::Select) {
        m_services.state.SelectedAlbumId = 0;
        m_services.state.SelectedAlbumName.clear();
    }
    m_view.closeView();
}

void AlbumWindowLogic::ChooseAlbum() {
    if (m_listIndex < 0 || m_listIndex >= static_cast<int>(m_entries.size())) {
        message(kSelectAlbumFirst, MsgIcon::Information);
        return;
    }
    const AlbumListEntry& entry = m_entries[static_cast<std::size_t>(m_listIndex)];
    if (entry.data < INT16_MIN || entry.data > INT16_MAX) {
        // The chosen album travels as a 16-bit id; this one does not fit, so nothing is chosen.
        m_services.prompts.messageBox(albumIdOutOfRange(std::to_string(entry.data)), kProgramTitle,
                                      MsgIcon::Exclamation, MsgButtons::Ok);
        return;
    }
    m_services.state.SelectedAlbumId = static_cast<std::int16_t>(entry.data);
    m_services.state.SelectedAlbumName = entry.text;
    m_view.closeView();
}

void AlbumWindowLogic::FileAlbumPage() {
    if (m_listIndex < 0) {
        message(kSelectCategoryFirst, MsgIcon::Information);
        return;
    }
    SharedState& s = m_services.state;
    const std::int32_t albumId = m_entries.at(static_cast<std::size_t>(m_listIndex)).data;
    s.PageFileTitle.clear();
    std::string defaultTitle;
    try {
        if (s.CurrentBrowser) defaultTitle = s.CurrentBrowser->LocationName();
    } catch (const std::exception&) {
        // The browser window went away: told like a failed insert, then filed without the
        // duplicate check.
        message(kInvalidFileName, MsgIcon::Information);
        fileStep(albumId, defaultTitle);
        return;
    }
    std::string checkFailure;
    if (m_type != AlbumType::Content && m_store.PageExistsByUrl(albumId, &checkFailure)) {
        message(kUrlAlreadyFiled, MsgIcon::Information);
        s.PageFileTitle.clear();
        return;
    }
    // A failed check was reported; the filing goes on, and an insert that fails for the same
    // reason (a locked database, say) is not told a second time.
    fileStep(albumId, defaultTitle, checkFailure);
}

void AlbumWindowLogic::fileStep(std::int32_t albumId, const std::string& defaultTitle, const std::string& told) {
    SharedState& s = m_services.state;
    if (m_type == AlbumType::Page || m_type == AlbumType::YouTube) {
        s.PageFileTitle = m_services.prompts.inputBox(kEnterUrlDescription, caption(), defaultTitle);
        if (s.PageFileTitle.empty()) return;
    }
    std::string reason;
    if (m_store.InsertPage(albumId, m_type, m_expiryChecked, m_expiryDate, &reason)) {
        m_filedAlbum = m_entries.at(static_cast<std::size_t>(m_listIndex)).text;
        m_view.closeView();
        return;
    }
    // Any title is stored as typed, so a failed insert is the database's (or an id's) doing:
    // said once, with its reason; the window stays open for another try.
    if (reason != told) m_services.prompts.messageBox(reason, kProgramTitle, MsgIcon::Exclamation, MsgButtons::Ok);
    syncListWithDatabase();
    m_view.refresh();
}

}  // namespace tessaly
