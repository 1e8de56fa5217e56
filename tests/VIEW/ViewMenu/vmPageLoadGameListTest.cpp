// The load and save page with the shipped widgets: the list of the save folder (the newest first, an old
// or damaged file after them by its name only, dates for the user's locale), the name's key filter, OK in both
// modes with the overwrite question, and Cancel.
#include "VIEW/ViewMenu/vmPageLoadGame.h"

#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "VIEW/ViewBase/vbaMessageBox.h"
#include "VIEW/ViewBase/vbaStateGenericPage.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/VIEW/ViewMenu/vmMenuInterfaceFixture.h"

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

// A save game's beginning: kind, version, game version, step count, then the summary from version 13.
void WriteSave(const char* name, const char* version, const char* title, const kxDateTime& time)
{
    kxHDFile file;
    // ASSERT_TRUE returns from this helper only, so a failed write is reported but the calling
    // test goes on.
    ASSERT_TRUE(file.OpenFile(kxString((std::string("Save/") + name + ".sav").c_str()), kxString("wb")));
    uint32_t steps = 10;
    kxString text("SAVEGAME"), stored(version), game("1.0"), heading(title);
    kxDateTime date = time;
    ASSERT_TRUE(text.Write(file) && stored.Write(file) && game.Write(file) && file.Move(steps));
    // atoi stops at the first character that is no digit: 13 and 14 get a summary, 12 does not,
    // and 1x3 counts as 1 and so ends after the step count.
    if (std::atoi(version) >= 13)
        ASSERT_TRUE(vmPageLoadGame::s_SerializeSaveHeader(file, heading, date));
    file.Close();
}

// A missing line, a missing cell widget and a null text all come back as the empty string, so a
// test can compare a cell without checking pointers first.
std::u16string Cell(const moWidgetListBox* list, int32_t line, int32_t cell)
{
    const moWidgetListBoxLine* row = list->GetLine(line);
    const moWidget* widget = row ? row->GetCell(cell) : nullptr;
    const char16_t* text = widget ? widget->GetText().GetText() : nullptr;
    return text ? text : u"";
}

class vmLoadGamePage : public vmMenuFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because main and Menu() are used right after it. A failed ASSERT in
        // SetUp keeps the test body from running with a null page.
        vmMenuFixture::SetUp();
        ASSERT_TRUE(main->GetServices()->Init(main->GetKeyMapper())); // the message box
        ASSERT_TRUE(Menu()->Build());
        page = Menu()->GetLoadGamePage();
    }
    // Sends each character as a key press of its own, so the text goes through the name's key
    // filter one character at a time.
    void Type(const char16_t* text)
    {
        for (; *text; ++text)
            page->GetEditBox()->SendEvent(moWidget::EV_KEY_DOWN, *text);
    }
    std::u16string Name() const
    {
        const char16_t* text = page->GetEditBox()->GetText().GetText();
        return text ? text : u"";
    }
    // Borrowed from the menu once that is built, and not deleted here.
    vmPageLoadGame* page = nullptr;
};

TEST_F(vmLoadGamePage, TheListShowsTheNewestSaveFirstAndTheSummaryOfReadableSaves)
{
    const kxDateTime saved(2026, 3, 9, 17, 5, 0);
    // zulu is written before Alpha with the same time, so the order of writing would put the two
    // the wrong way round. Version 13 is the lowest that carries a summary.
    WriteSave("zulu", "13", "&Loading", saved);
    WriteSave("Alpha", "14", "&Save", saved);
    WriteSave("m1a", "14", "&Save", kxDateTime(2026, 3, 9, 9, 30, 0));
    WriteSave("m10a", "14", "&Save", kxDateTime(2026, 3, 8, 21, 0, 0)); // the day before, later hour
    WriteSave("m2a", "14", "&Save", kxDateTime(2026, 3, 10, 8, 0, 0));
    WriteSave("old", "12", "&Load", saved);   // before the summary: its name only
    WriteSave("bad", "1x3", "&Load", saved); // not a number
    std::ofstream("Save/empty.sav");
    // Nine files are written and eight lines expected: the .txt file is left out, while the save
    // without a single byte is still listed.
    std::ofstream("Save/notes.txt") << "not a save";
    page->Activate(true);
    const moWidgetListBox* list = page->GetList();
    ASSERT_EQ(list->GetLineCount(), 8u);
    // The newest first (two of one time by name), then those without a time by name.
    const struct
    {
        const char16_t* name;
        const char16_t* time; // empty: no summary
    } rows[] = {{u"m2a", u"08:00"},  {u"Alpha", u"17:05"}, {u"zulu", u"17:05"}, {u"m1a", u"09:30"},
                {u"m10a", u"21:00"}, {u"bad", u""},        {u"empty", u""},     {u"old", u""}};
    for (int32_t line = 0; line < 8; ++line)
    {
        SCOPED_TRACE(line);
        // An empty time marks a row without a summary, whose cells 1 to 3 must all be empty. In
        // the other rows cells 1 and 3 are only tested for having text, while the time is compared
        // exactly.
        const bool summary = *rows[line].time != 0;
        EXPECT_EQ(Cell(list, line, 0), rows[line].name);
        EXPECT_EQ(Cell(list, line, 1).empty(), !summary);
        EXPECT_EQ(Cell(list, line, 2), rows[line].time);
        EXPECT_EQ(Cell(list, line, 3).empty(), !summary);
    }
    EXPECT_STREQ(vmPageLoadGame::s_FormatTime(saved).GetText(), "17:05");
    EXPECT_FALSE(vmPageLoadGame::s_FormatDate(saved).IsEmpty());
    EXPECT_TRUE(page->GetPanel()->IsVisible() && page->GetPanel()->IsEnabled());
    EXPECT_FALSE(page->GetNameBackdrop()->IsVisible()) << "loading needs no name";
    page->Activate(false);
    EXPECT_FALSE(page->GetPanel()->IsVisible() || page->GetPanel()->IsEnabled());
}

TEST_F(vmLoadGamePage, OnlyLettersDigitsAndUnderscoresMakeAName)
{
    vmMenuFlags::s_loadGameSaveMode = true;
    page->Activate(true);
    ASSERT_TRUE(page->GetEditBox()->IsEditing());
    // The space, the dots, the slash, the backslash, the colon and the star are dropped one by
    // one, which leaves a, b, c, _, 9 and D in the order typed.
    Type(u"a b.c_9/..\\:*D");
    EXPECT_EQ(Name(), u"abc_9D");
    page->GetEditBox()->SendEvent(moWidget::EV_KEY_DOWN, 0xFFFF0000u | moWidgetEditText::VK_LEFT);
    EXPECT_EQ(Name(), u"abc_9D") << "key presses are not filtered";
    page->Activate(false);

    // s_SavePath checks the whole name by itself, apart from the key filter, and answers a refused
    // one with an empty path. Accented letters are refused like signs. The last two names have 26
    // letters plus 6 or 7 digits, so 32 characters still pass and 33 do not.
    const struct
    {
        const char16_t* name;
        const char* path;
    } names[] = {{u"t1", "Save/t1.sav"},
                 {u"My_Save_02", "Save/My_Save_02.sav"},
                 {u"", ""},
                 {u"a b", ""},
                 {u"..", ""},
                 {u"../x", ""},
                 {u"a/b", ""},
                 {u"\u00e9t\u00e9", ""},
                 {u"abcdefghijklmnopqrstuvwxyz012345", "Save/abcdefghijklmnopqrstuvwxyz012345.sav"},
                 {u"abcdefghijklmnopqrstuvwxyz0123456", ""}};
    for (const auto& n : names)
    {
        SCOPED_TRACE(n.path);
        EXPECT_STREQ(vmPageLoadGame::s_SavePath(n.name).GetText(), n.path);
    }
}

TEST_F(vmLoadGamePage, SavingAsksBeforeOverwritingAndOnlyTheFirstAnswerSaves)
{
    WriteSave("t1", "14", "&Load", kxDateTime(2026, 1, 1, 8, 0, 0));
    vmMenuFlags::s_loadGameSaveMode = true;
    vbaMessageBox* box = main->GetServices()->GetMessageBox();
    const struct
    {
        const char16_t* name;
        bool asks;
        // The button pressed in the question, 1 for OK and 2 for Cancel; 0 stands where no
        // question comes up.
        int32_t answer;
        bool saves;
    } cases[] = {{u"", false, 0, false}, {u"t2", false, 0, true}, {u"t1", true, 2, false}, {u"t1", true, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.asks << " " << c.answer);
        page->Activate(true);
        // Empties the record of events left by activating the page, so that the next Take() holds
        // only what the press caused.
        Take();
        page->GetEditBox()->SetText(c.name);
        EXPECT_TRUE(Press("BUT_LOK"));
        EXPECT_EQ(box->IsActive(), c.asks);
        if (c.asks)
        {
            EXPECT_EQ(box->GetType(), vmPageLoadGame::OVERWRITE_BOX);
            // Taking here also parts the events before the answer from those after it, so the
            // count checked below belongs to the answer alone.
            EXPECT_TRUE(Take().empty()) << "nothing saved before the answer";
            box->Press(c.answer == 1 ? box->GetOkButton() : box->GetCancelButton());
            EXPECT_EQ(box->GetLastResult(), c.answer);
        }
        const auto seen = Take();
        // ASSERT rather than EXPECT, because seen[0] is read next and must exist. For t2 its text
        // is Save/t2.sav.
        ASSERT_EQ(seen.size(), c.saves ? 1u : 0u);
        if (c.saves)
        {
            EXPECT_EQ(seen[0].type, vbaEVENT_SAVE);
            EXPECT_EQ(seen[0].text, "Save/" + std::string(kxToNarrowString(kxWString(c.name)).GetText()) + ".sav");
        }
        page->Activate(false);
    }
}

// OK is offered only when it can act: saving once a name is typed (and no longer once it is rubbed
// out), loading once a line is chosen (and no longer once a right click takes the choice back).
TEST_F(vmLoadGamePage, OkIsEnabledOnlyWhenItCanAct)
{
    WriteSave("harbour", "14", "&Loading", kxDateTime(2026, 1, 1, 8, 0, 0));
    moWidget* ok = Widget("BUT_LOK");
    ASSERT_NE(ok, nullptr);

    vmMenuFlags::s_loadGameSaveMode = true;
    page->Activate(true);
    EXPECT_FALSE(ok->IsEnabled()) << "no name yet";
    Type(u" .");
    EXPECT_FALSE(ok->IsEnabled()) << "what the filter took out makes no name";
    Type(u"a");
    EXPECT_TRUE(ok->IsEnabled());
    page->GetEditBox()->SendEvent(moWidget::EV_KEY_DOWN, moWidgetEditText::VK_BACK);
    EXPECT_EQ(Name(), u"");
    EXPECT_FALSE(ok->IsEnabled()) << "rubbed out";
    page->GetList()->Select(0);
    EXPECT_EQ(Name(), u"harbour");
    EXPECT_TRUE(ok->IsEnabled()) << "a line chosen names the save";
    page->Activate(false);

    // The mode changes while the page is hidden. The line chosen while saving must not carry over:
    // when the page opens again nothing is selected, and OK is off until a line is chosen anew.
    vmMenuFlags::s_loadGameSaveMode = false;
    page->Activate(true);
    EXPECT_FALSE(ok->IsEnabled()) << "no line chosen";
    page->GetList()->Select(0);
    EXPECT_TRUE(ok->IsEnabled());
    T_MO_INPUT_STATE release{};
    page->GetList()->OnButtonUp(MO_ACTION_DRAG, release); // the right button
    EXPECT_EQ(page->GetList()->GetSelectedLine(), -1);
    EXPECT_FALSE(ok->IsEnabled()) << "the right button took the choice back";
    page->Activate(false);
}

TEST_F(vmLoadGamePage, LoadingTakesTheSelectedLineAndCancelGoesBack)
{
    WriteSave("harbour", "14", "&Loading", kxDateTime(2026, 1, 1, 8, 0, 0));
    // Static because a lambda without captures cannot reach an ordinary local variable. The dash
    // set next tells a hook that was never called from one called with an empty name.
    static std::string chosen;
    chosen = "-";
    vmGetMenuHooks().chooseMissionByName = [](const char* name) { chosen = name; };
    page->Activate(true);
    Take();
    EXPECT_TRUE(Press("BUT_LOK"));
    EXPECT_TRUE(Take().empty()) << "no line selected: nothing";
    page->GetList()->Select(0);
    EXPECT_EQ(Name(), u"harbour") << "the selection names the file";
    EXPECT_TRUE(Press("BUT_LOK"));
    auto seen = Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, vbaEVENT_CHANGE_STATE);
    EXPECT_EQ(seen[0].text, "PAGE_LOADING");
    EXPECT_EQ(seen[1].type, vbaEVENT_LOAD);
    EXPECT_EQ(seen[1].text, page->GetFiles()[0].GetText());
    EXPECT_EQ(chosen, "&Loading") << "the next mission is the saved one";
    page->Activate(false);

    const struct
    {
        bool fromGame;
        int32_t type;
        const char* page;
    } cancels[] = {{true, vbaEVENT_BACK_TO_PLAY, ""}, {false, vbaEVENT_CHANGE_STATE, "PAGE_CAMPAIGN"}};
    for (const auto& c : cancels)
    {
        SCOPED_TRACE(c.fromGame);
        // Set before the page is activated, this flag decides where Cancel leads: back to play
        // with no page name, or to PAGE_CAMPAIGN by a change of state.
        vmMenuFlags::s_loadGameFromGame = c.fromGame;
        page->Activate(true);
        Take();
        EXPECT_TRUE(Press("BUT_LCANCEL"));
        seen = Take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].type, c.type);
        EXPECT_EQ(seen[0].text, c.page);
        page->Activate(false);
    }
}
// Opened from the game's menu, the page keeps the game drawn around its panel: the state that shows it
// leaves the scene on. From the campaign page it is a page of its own, the scene stopped.
TEST_F(vmLoadGamePage, OpenedFromTheGameTheGameStaysDrawnAroundThePanel)
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    dwDisplayManager display;
    vbaPanelList panels;
    panels.Add(page);
    vbaStateGenericPage state;
    ASSERT_TRUE(state.Init(main->GetServices(), &panels));
    state.SetPageName(page->GetName().GetText());
    // Each turn ends with the scene on again, so the second turn shows that activating the state
    // is what stops it when the page was not opened from the game.
    for (const bool fromGame : {true, false})
    {
        SCOPED_TRACE(fromGame);
        vmMenuFlags::s_loadGameFromGame = fromGame;
        state.Activate(true);
        EXPECT_TRUE(page->IsActive());
        EXPECT_EQ(display.GetRenderScene(), fromGame);
        state.Activate(false);
        EXPECT_TRUE(display.GetRenderScene());
    }
    // The flag is static and outlives this test, so it is put back.
    vmMenuFlags::s_loadGameFromGame = false;
    // The menu's page is only lent to this local list and is taken out before the list is
    // destroyed.
    panels.Remove(page);
}
} // namespace
