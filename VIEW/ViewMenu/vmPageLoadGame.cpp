/*
 * Lists the save files and either loads the chosen one or saves under a typed name. vmMenuFlags
 * picks the behaviour: s_loadGameSaveMode chooses saving or loading, s_loadGameFromGame tells
 * whether a game waits behind the panel; both must be set before Activate(true). FillList reads
 * each file's summary and fills the list box and m_files in the same order, so a selected line is
 * an index into m_files. List and edit events keep the OK button in step with CanAct, and OnOk
 * checks again before it pushes a save or load event.
 */
#include "VIEW/ViewMenu/vmPageLoadGame.h"

#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "VIEW/ViewMenu/vmMenuHooks.h"
#include "WORLD/WorldBase/wbTag.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A date field, held as int32 and stored as u16.
bool MoveU16(kxStreamIO& stream, int32_t& field)
{
    // Starts from the field's value so that one call serves both directions: writing sends it,
    // reading replaces it. Only the low 16 bits travel, so 2024 survives and a negative number
    // would not. When the move fails the field keeps its old value.
    uint16_t value = static_cast<uint16_t>(field);
    if (!stream.Move(value))
        return false;
    field = value;
    return true;
}

moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}

kxWString Localized(const char* key)
{
    // Stays empty for a null or empty key and when there is no widget manager.
    kxWString text;
    if (moWidgetManager* widgets = moWidgetManager::s_Get(); widgets && key && *key)
        widgets->GetText(key, text);
    return text;
}

bool IsNameCharacter(char16_t c)
{
    // ASCII only, without dots, spaces or slashes: a name is one path component with no extension
    // of its own, and it narrows without loss in s_SavePath.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The file name without folder and extension.
kxString Stem(const kxString& path)
{
    kxString drive, directory, name, extension;
    kxSplitPath(drive, directory, name, extension, path);
    return name;
}

// The user's time locale (LANG, LC_ALL, LC_TIME), made once; null when it is unknown.
locale_t UserTimeLocale()
{
    static const locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    return user;
}

// strftime in the user's locale, without touching the process's locale.
kxString Format(const kxDateTime& time, const char* format)
{
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    when.tm_year = time.year - 1900;
    when.tm_mon = time.month - 1;
    when.tm_mday = time.day;
    when.tm_hour = time.hour;
    when.tm_min = time.minute;
    when.tm_isdst = -1;
    char text[64] = {};
    if (const locale_t user = UserTimeLocale())
        strftime_l(text, sizeof text, format, &when, user);
    else
        std::strftime(text, sizeof text, format, &when); // an unknown user locale: the C one
    return kxString(text);
}
} // namespace

vmPageLoadGame::vmPageLoadGame()
    : vbaPage(ID, "PAGE_LOADGAME", "BACKGROUND_LOADGAME_800")
{
}

vmPageLoadGame::~vmPageLoadGame()
{
    if (s_built == this)
        s_built = nullptr;
}

bool vmPageLoadGame::Build()
{
    m_panel = Find("WID_LOAD_PAN");
    m_title = Find("WID_PAN_LOAD_TITLE");
    m_nameBack = Find("WID_FILENAME_BACK");
    // The casts give null for a missing widget and also for one of another type, so the null tests
    // elsewhere cover both cases.
    m_edit = dynamic_cast<moWidgetEditText*>(Find("EDI_PAN_LOAD_FILE_NAME"));
    m_list = dynamic_cast<moWidgetListBox*>(Find("LIS_LOAD_GAM_LIST"));
    if (m_panel)
        m_panel->SetVisibleEnabled(false);
    if (m_edit)
    {
        m_edit->CreateCallbacks();
        m_edit->GetCallbacks()->onEvent = &s_OnEditEvent;
    }
    if (m_list)
    {
        m_list->CreateCallbacks();
        m_list->GetCallbacks()->onEvent = &s_OnListEvent;
        // Name, mission, time, date: the widths are the description's (LB_COLUMNn_WIDTH).
        if (m_list->GetColumnCount() < 4)
            m_list->SetColumnCount(4);
    }
    // Kept as a member because RefreshOkButton switches it later; the cancel button is needed only
    // for binding.
    m_ok = Find("BUT_LOK");
    if (m_ok)
    {
        m_ok->CreateCallbacks();
        m_ok->GetCallbacks()->onButtonDown = &s_OnOkButton;
    }
    if (moWidget* cancel = Find("BUT_LCANCEL"))
    {
        cancel->CreateCallbacks();
        cancel->GetCallbacks()->onButtonDown = &s_OnCancelButton;
    }
    s_built = this;
    return true;
}

void vmPageLoadGame::Activate(bool on)
{
    vbaPage::Activate(on);
    // The folder is read anew at each activation, so saves made since the last visit appear.
    if (on)
        FillList();
    // The pause set on entry is lifted by the same branch on exit, so the flag must not change
    // while the page is active, or the game would stay paused.
    if (vmMenuFlags::s_loadGameFromGame)
    {
        if (vbaServices* services = vbaServices::s_GetInstance())
            services->SetPause(on);
        if (on)
            RefreshBackground(false); // the game view stays visible behind the panel
    }
    if (on)
        s_CentreOnScreen(m_panel);
    if (m_panel)
        m_panel->SetVisibleEnabled(on);
    if (on && m_edit)
    {
        m_edit->SetText(u"");
        m_edit->SetEditMode(true);
    }
    else if (m_edit && m_edit->IsEditing())
        m_edit->SetEditMode(false); // the keys are the game's again once the page is gone
    // FillList has already refreshed the button, but with the name left from the last visit still
    // in the edit box. Now that the text is empty, the answer can differ.
    if (on)
        RefreshOkButton();
}

bool vmPageLoadGame::KeepsView3D() const
{
    return vmMenuFlags::s_loadGameFromGame;
}

// Saving needs a valid name; loading needs a selected line that has a file. The sign is tested
// before the cast, since -1 would turn into a huge index. With no saves m_files is empty and
// loading is refused.
bool vmPageLoadGame::CanAct() const
{
    if (vmMenuFlags::s_loadGameSaveMode)
        return m_edit && s_IsValidName(m_edit->GetText().GetText());
    const int32_t selected = m_list ? m_list->GetSelectedLine() : -1;
    return selected >= 0 && static_cast<size_t>(selected) < m_files.size();
}

void vmPageLoadGame::RefreshOkButton()
{
    if (m_ok)
        m_ok->SetEnabled(CanAct());
}

// Works in three passes: collect the files with their summaries, sort them, then add the lines. It
// also sets the title, the name background and the edit box for the current mode.
void vmPageLoadGame::FillList()
{
    const bool save = vmMenuFlags::s_loadGameSaveMode;
    if (m_title)
        m_title->SetText(Localized(save ? "&Save" : "&Load").GetText());
    if (m_list)
        m_list->Clear();
    m_files.clear();
    kxVString found;
    kxListFiles(found, kxString(SAVE_FOLDER), kxString("*.sav"));
    // The newest save first, as a player looks for the game he saved last: the listing's own order is
    // the folder's, which here follows neither the names nor the dates. Saves whose summary does not
    // read (no time) come after, by name.
    struct Save
    {
        kxString name, path, title;
        kxDateTime time;
        bool summary = false;
    };
    std::vector<Save> saves;
    saves.reserve(found.size());
    for (const kxString& path : found)
    {
        Save save{Stem(path), path, kxString(), kxDateTime()};
        // A failed read can still leave a title behind, so the summary flag, not the title,
        // decides what is shown.
        save.summary = ReadSaveHeader(path.GetText(), save.title, save.time);
        saves.push_back(save);
    }
    // For example, saves of 10 March and 12 March and one without a summary come out as 12 March,
    // 10 March, then the unreadable one. Times hold no seconds, so two saves of the same minute
    // tie and are ordered by name, ignoring case.
    std::stable_sort(saves.begin(), saves.end(), [](const Save& a, const Save& b) {
        if (a.summary != b.summary)
            return a.summary;
        if (a.summary && a.time != b.time)
            return b.time < a.time;
        return kxStrICmp(a.name.GetText(), b.name.GetText()) < 0;
    });
    for (const Save& save : saves)
    {
        // Added in the same pass as the list line: line n must stay m_files[n], because CanAct and
        // OnOk index the vector with the selected line. Sorting or filtering one without the other
        // would load the wrong game.
        m_files.push_back(save.path);
        // Name, and when the summary reads, mission, time and date.
        kxWString cells[4] = {kxToWideString(save.name)};
        if (save.summary)
        {
            cells[1] = Localized(save.title.GetText());
            cells[2] = kxToWideString(s_FormatTime(save.time));
            cells[3] = kxToWideString(s_FormatDate(save.time));
        }
        moWidgetListBoxLine* line = m_list ? m_list->AddLine(moWidgetListBox::CELL_PLAIN) : nullptr;
        for (int32_t c = 0; line && c < 4; ++c)
            if (!cells[c].IsEmpty())
                line->SetCellText(c, cells[c].GetText());
    }
    if (m_list)
        m_list->UpdateLinePositions();
    if (m_nameBack)
        m_nameBack->SetVisible(save);
    // When loading, the edit box cannot be typed in, yet it still shows the name of the chosen
    // save.
    if (m_edit)
        m_edit->SetEnabled(save);
    RefreshOkButton();
}

bool vmPageLoadGame::s_IsValidName(const char16_t* name)
{
    if (!name)
        return false;
    int32_t length = 0;
    // The length is tested at each character, so a name of exactly MAX_NAME characters passes and
    // the next character rejects it. An overlong string is not scanned to its end.
    for (; name[length]; ++length)
        if (length >= MAX_NAME || !IsNameCharacter(name[length]))
            return false;
    return length > 0;
}

// "Game_1" gives "Game_1.sav" in SAVE_FOLDER, with the extension FillList searches for. An empty
// result means the name is invalid, and callers must test for it.
kxString vmPageLoadGame::s_SavePath(const char16_t* name)
{
    if (!s_IsValidName(name))
        return kxString("");
    kxString path(SAVE_FOLDER);
    path += "/";
    path += kxToNarrowString(kxWString(name)).GetText();
    path += ".sav";
    return path;
}

kxString vmPageLoadGame::s_FormatTime(const kxDateTime& time)
{
    return Format(time, "%H:%M");
}

kxString vmPageLoadGame::s_FormatDate(const kxDateTime& time)
{
    return Format(time, "%x");
}

// Saving ends in a save event, or in a question if the file exists. Loading tells the mission hook
// the title first, then requests the loading page and the load.
void vmPageLoadGame::OnOk()
{
    vbaInterfaceEventStack* events = Events();
    if (vmMenuFlags::s_loadGameSaveMode)
    {
        const kxWString name = m_edit ? m_edit->GetText() : kxWString();
        // An empty name is ignored silently; any other invalid name is reported as an error.
        if (name.IsEmpty())
            return;
        const kxString path = s_SavePath(name.GetText());
        if (path.IsEmpty())
        {
            kxERROR(kxERR_FAILED, "Invalid save game name");
            return;
        }
        if (kxFileExists(path, true))
        {
            // Nothing is saved yet: the answer arrives later in OnOverwriteAnswer. The box is
            // given this page as a plain pointer, so the page has to outlive the question.
            if (vbaServices* services = vbaServices::s_GetInstance())
                services->ShowMessageBox(Localized("&SAVE_FILE_OVERWRITE").GetText(), nullptr, OVERWRITE_BOX,
                                         &s_OnOverwrite, this);
            return;
        }
        if (events)
            events->PushSave(path.GetText());
        return;
    }
    const int32_t selected = m_list ? m_list->GetSelectedLine() : -1;
    if (selected < 0 || static_cast<size_t>(selected) >= m_files.size())
        return;
    const kxString path = m_files[static_cast<size_t>(selected)];
    kxString title;
    kxDateTime time;
    // A save without a readable summary can still be loaded. Its title is cleared because a failed
    // read may have filled it, and the hook then gets an empty string.
    if (!ReadSaveHeader(path.GetText(), title, time))
        title.Clear();
    if (vmGetMenuHooks().chooseMissionByName)
        vmGetMenuHooks().chooseMissionByName(title.GetText());
    if (!events)
        return;
    events->PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADING", 0);
    events->PushLoad(path.GetText(), 0, 0);
}

// Only the result 1 saves. The callback brings no file name, so the path is built again from the
// edit box.
void vmPageLoadGame::OnOverwriteAnswer(int32_t result)
{
    if (result != 1 || !m_edit)
        return;
    const kxString path = s_SavePath(m_edit->GetText().GetText());
    if (path.IsEmpty())
        return;
    if (vbaInterfaceEventStack* events = Events())
        events->PushSave(path.GetText());
}

void vmPageLoadGame::OnCancel()
{
    vbaInterfaceEventStack* events = Events();
    if (!events)
        return;
    // A running game is resumed; from the menu the way back is the campaign page.
    if (vmMenuFlags::s_loadGameFromGame)
        events->PushBackToPlay();
    else
        events->PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_CAMPAIGN", 0);
}

void vmPageLoadGame::s_OnOverwrite(int32_t result, void* page)
{
    if (page)
        static_cast<vmPageLoadGame*>(page)->OnOverwriteAnswer(result);
}

bool vmPageLoadGame::s_OnOkButton(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    // A press counts only while the panel is enabled, which Activate(false) ends.
    if (action != MO_ACTION_PRIMARY || !s_built || !s_built->m_panel || !s_built->m_panel->IsEnabled())
        return false;
    s_built->OnOk();
    return true;
}

bool vmPageLoadGame::s_OnCancelButton(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    if (action != MO_ACTION_PRIMARY || !s_built)
        return false;
    s_built->OnCancel();
    return true;
}

int32_t vmPageLoadGame::s_OnEditEvent(moWidget* edit, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    if (!s_built || !s_built->m_panel || !s_built->m_panel->IsEnabled())
        return 0;
    // OK saves once the name is one: after every key and every new text.
    struct Refresh
    {
        // Runs at every return below, thus after a refused character has been rubbed out, so the
        // button is judged by the final text. The null test of s_built above must stay before it.
        ~Refresh() { s_built->RefreshOkButton(); }
    } refresh;
    if (code != moWidget::EV_KEY_DOWN)
        return 0;
    // Key presses carry 0xFFFF in the high half; they are not filtered.
    if (a < 0 || a > 0xFFFF || a == moWidgetEditText::VK_BACK)
        return 0;
    const char16_t typed = static_cast<char16_t>(a);
    if (IsNameCharacter(typed))
        return 0;
    // The edit box has taken the character: rub it out again. Only when it did take it (a full box
    // refuses it, and the character before the caret is then one of the name's).
    auto* box = static_cast<moWidgetEditText*>(edit);
    // Typing '-' after "ab" gives "ab-" with the caret at 3, and text[2] is '-', so it is erased.
    // If a full box refused it, the caret is still at 2 and text[1] is 'b', so the name is left
    // alone. The backspace sent here cannot loop, as VK_BACK returns early above.
    const kxWString& text = box->GetText();
    const int32_t caret = box->GetCursor();
    if (caret > 0 && caret <= text.GetLength() && text.GetText()[caret - 1] == typed)
        box->SendEvent(moWidget::EV_KEY_DOWN, moWidgetEditText::VK_BACK);
    return 0;
}

int32_t vmPageLoadGame::s_OnListEvent(moWidget* list, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    if (code != moWidgetListBox::EV_SELECT || !s_built)
        return 0;
    // OK loads once a line is chosen (a right click takes the choice back).
    s_built->RefreshOkButton();
    if (a < 0 || !s_built->m_edit || !s_built->m_panel || !s_built->m_panel->IsEnabled())
        return 0;
    // Copies the name column into the edit box, so in save mode choosing a line proposes
    // overwriting that file. A file name with other characters, such as a space, is copied too,
    // but CanAct then refuses it.
    const moWidgetListBoxLine* line = static_cast<moWidgetListBox*>(list)->GetLine(static_cast<int32_t>(a));
    const moWidget* cell = line ? line->GetCell(0) : nullptr;
    if (cell)
        s_built->m_edit->SetText(cell->GetText().GetText());
    return 0;
}

// Reads just the start of the file: kind, file version, game version, a number, then the summary.
// A file of another kind, or older than FIRST_SUMMARY_VERSION, gives false. On false, title and
// time may already have been changed, so callers must not use them.
bool vmPageLoadGame::ReadSaveHeader(const char* path, kxString& title, kxDateTime& time)
{
    kxHDFile file;
    if (!path || !file.OpenFile(kxString(path), kxString("rb")))
        return false;
    kxString text;
    bool ok = file.MoveText(text, 64, "file kind") && text.EqualsNoCase("SAVEGAME") &&
              file.MoveText(text, 64, "file version") && text.IsNumeric() &&
              std::atoi(text.GetText()) >= FIRST_SUMMARY_VERSION;
    // Neither this number nor the game version is used; they are read to bring the stream to the
    // summary.
    uint32_t steps = 0;
    ok = ok && file.MoveText(text, 256, "game version") && file.Move(steps) && s_SerializeSaveHeader(file, title, time);
    file.Close();
    return ok;
}

// One routine for both directions, so the order of the fields here is the file format: changing it
// makes existing saves unreadable.
bool vmPageLoadGame::s_SerializeSaveHeader(kxStreamIO& stream, kxString& title, kxDateTime& time)
{
    uint8_t stored = SAVE_HEADER_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, SAVE_HEADER_VERSION, &stored))
        return false;
    if (!stream.MoveText(title, MAX_TITLE_BYTES, "save game title"))
        return false;
    // The fields move through a copy, so a date that breaks off halfway leaves the caller's time
    // as it was.
    kxDateTime read = time;
    if (!MoveU16(stream, read.year) || !MoveU16(stream, read.month) || !MoveU16(stream, read.day) ||
        !MoveU16(stream, read.hour) || !MoveU16(stream, read.minute))
        return false;
    // Seconds are not stored and become 0. When writing, the caller's time is not touched. The end
    // tag is checked only afterwards, so a false result can come with a new time.
    if (stream.GetDirection() == kxSTREAM_READ)
        time.Set(read.year, read.month, read.day, read.hour, read.minute, 0);
    return wbSerializeTag(stream, wbTAG_END);
}
