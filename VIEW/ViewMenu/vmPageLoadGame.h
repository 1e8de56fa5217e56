#pragma once
// The load and save page (19971, "PAGE_LOADGAME", background "BACKGROUND_LOADGAME_800"): lists the save
// games of the folder "Save" by name (name, mission, time and date of saving) and loads the chosen
// one, or saves the running game under a name the player types. The campaign page opens it to load,
// the game menu to save or load during a mission (vmMenuFlags says which). Its release does nothing:
// the game menu opens it after the menu has been released. Main thread only.
//
// It also owns the summary block that every save game carries for this list: the title of the
// mission being played and the local date and time of saving.
// Block layout: BEGIN tag (u32 0xFFFFAAAA), version byte 0, the title (u32 length with the zero,
// the bytes, the zero), year, month, day, hour and minute (u16 each), END tag (u32 0xBBBBCCCC).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class kxDateTime;
class kxStreamIO;
class moWidgetEditText;
class moWidgetListBox;

class vmPageLoadGame : public vbaPage
{
public:
    static constexpr uint16_t ID = 19971;
    static constexpr uint8_t SAVE_HEADER_VERSION = 0;
    static constexpr uint32_t MAX_TITLE_BYTES = 4096; // a longer stored title is refused
    static constexpr const char* SAVE_FOLDER = "Save";
    static constexpr int32_t MAX_NAME = 32;            // characters of a save game's name
    static constexpr uint32_t OVERWRITE_BOX = 0x1004;  // modal, two buttons answering 1 and 2
    static constexpr int32_t FIRST_SUMMARY_VERSION = 13; // save games from this version carry the block

    vmPageLoadGame();
    ~vmPageLoadGame() override;

    // Finds the panel (hidden), the title, the name's backdrop, the edit box and the list; installs the
    // edit box's key filter and the list's selection handler; binds "BUT_LCANCEL" and "BUT_LOK". True.
    bool Build() override;
    // On: the list filled; the edit box emptied and editing. From the game, the game is paused while
    // the page shows (and resumed when it goes), and the game view stays visible behind the panel.
    // The panel shown and enabled with on; OK enabled only once it can act (CanAct).
    void Activate(bool on) override;
    // Opened from the game, the game's view stays drawn around the panel (its background is removed).
    bool KeepsView3D() const override;

    // Fills the list from the folder: one line per "*.sav" file, sorted by name, with the mission and
    // the time and date of saving when the file's summary reads; the title says "&Save" or "&Load".
    void FillList();
    // OK: saves under the typed name (asking before overwriting) or loads the selected line.
    void OnOk();
    // Whether OK can act: a valid name typed (save) or a line selected (load). "BUT_LOK" is enabled
    // only then, so that a click that could do nothing is not offered.
    bool CanAct() const;
    void RefreshOkButton();
    // Cancel: back to the game (event 25) when opened from it, else the campaign page.
    void OnCancel();
    // The overwrite question's answer: 1 saves.
    void OnOverwriteAnswer(int32_t result);

    // A save game's summary: true when the file starts "SAVEGAME", a numeric version above 12, the game
    // version, the step count and a summary block that reads.
    static bool ReadSaveHeader(const char* path, kxString& title, kxDateTime& time);
    // Writes the block from title and time, or reads it into them, by the stream's direction.
    // Reading reports a wrong BEGIN or END tag ("File Error : Invalid BEGIN Tag", "... END Tag") and a
    // version byte other than 0 ("Incompatible file version. Unable to load file") on channel -1 and
    // reads on. A stored title length of 0, above MAX_TITLE_BYTES or beyond the bytes left is refused.
    // False when the stream ended or refused (the outputs then hold what was read).
    static bool s_SerializeSaveHeader(kxStreamIO& stream, kxString& title, kxDateTime& time);
    // A save game's name: 1 to 32 of "A"-"Z", "a"-"z", "0"-"9" and "_".
    static bool s_IsValidName(const char16_t* name);
    // "Save/" + name + ".sav"; empty for a name that is not valid.
    static kxString s_SavePath(const char16_t* name);
    // The time of saving for the user's locale: hours and minutes in 24-hour form, and the short date.
    static kxString s_FormatTime(const kxDateTime& time);
    static kxString s_FormatDate(const kxDateTime& time);

    const kxVString& GetFiles() const { return m_files; } // the listed paths, in list order
    moWidget* GetPanel() const { return m_panel; }
    moWidget* GetTitle() const { return m_title; }
    moWidget* GetNameBackdrop() const { return m_nameBack; }
    moWidgetEditText* GetEditBox() const { return m_edit; }
    moWidgetListBox* GetList() const { return m_list; }

private:
    static bool s_OnOkButton(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnCancelButton(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static void s_OnOverwrite(int32_t result, void* page);
    static int32_t s_OnEditEvent(moWidget* edit, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
    static int32_t s_OnListEvent(moWidget* list, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);

    moWidget* m_panel = nullptr;
    moWidget* m_title = nullptr;
    moWidget* m_nameBack = nullptr;
    moWidgetEditText* m_edit = nullptr;
    moWidgetListBox* m_list = nullptr;
    moWidget* m_ok = nullptr; // "BUT_LOK"
    kxVString m_files;

    static inline vmPageLoadGame* s_built = nullptr;
};
