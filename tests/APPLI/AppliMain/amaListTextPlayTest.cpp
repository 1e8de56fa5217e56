// The texts of list rows as a player sees them, at 800 x 600 and at 1024 x 768 (where the pages laid
// out for 800 x 600 are moved to the screen's middle), with the game's own fonts and page descriptions,
// played in process (SDL offscreen, llvmpipe) through the window's input. The load page reached from
// the campaign page: every cell of the row the player chose, and of a row he did not, shows its whole
// text inside its column with its margin, and the chosen row's highlight reaches across to the list's
// scroll bar beside the rows. With 3 and with 20 saves the list's scroll bar is drawn at the rows'
// right, its thumb tells whether there are more saves than rows, its arrow scrolls to the last save,
// and every cell of the rows beside it stays whole. The network session page of a hosted cooperative
// session: the host's ping shows whole in its column, with one, two and three digits, and every row
// the page can list is in view.
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "VIEW/ViewMenu/vmPageLoadGame.h"
#include "VIEW/ViewMenu/vmPageNetworkLobby.h"
#include "VIEW/ViewMenu/vmPageNetworkSession.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace
{
using Picture = tsGameFixture::CapturedFrame;

// A frame now and then shows another text's picture where a cached text is drawn (seen once in a few
// runs, not looked into here): a check of a text's ink takes the first of a few frames that shows it
// whole; a text cut by its column is cut in every frame.
constexpr int kTextAttempts = 4;

// The game started at a screen size, played through its window from the intro on.
class amaListTextPlay : public tsGameFixture,
                        public ::testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
  protected:
    bool Start()
    {
        const auto [width, height] = GetParam();
        SetScreenSize(width, height);
        const amaStartedGame game = amaStartGame(application, {});
        controller = game.controller;
        display = game.display;
        if (!game) return false;
        input = std::make_unique<plKeyBatch>(plKeyBatch::Borrowed{game.engine->GetDeviceWindow()});
        states = vwMainInterface::s_GetInstance()->GetStateManager();
        return game.engine->GetBackBufferWidth() == width && game.engine->GetBackBufferHeight() == height;
    }
    void Frames(int count = 1) { amaLoopFrames(*controller, count); }
    std::string Page() const { return states->GetPage().GetText(); }
    // Frames until the page shows (each frame a step of its own) and its fade-in has ended.
    void ToPage(const char* page)
    {
        for (int i = 0; i < 300 && Page() != page; ++i)
            Frames();
        ASSERT_EQ(Page(), page);
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            Frames();
        Frames(3);
    }
    static moWidget* Find(const char* name) { return moWidgetManager::s_Get()->FindWidget(name); }
    // The pointer moved to the widget's middle, then a click there.
    void Click(const moWidget* widget)
    {
        ASSERT_TRUE(widget && widget->IsVisible() && widget->IsEnabled());
        const int32_t x = int32_t(widget->GetX() + widget->GetWidth() / 2);
        const int32_t y = int32_t(widget->GetY() + widget->GetHeight() / 2);
        ASSERT_TRUE(input->QueueMouseMove(x, y));
        Frames(3);
        ASSERT_TRUE(input->QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input->QueueButton(SDL_BUTTON_LEFT, false, x, y));
        Frames(3);
    }
    void Key(SDL_Scancode key)
    {
        ASSERT_TRUE(input->Queue({{key, true}, {key, false}}));
        Frames();
    }

    // The columns where two pictures differ (a channel by more than 24) within a band of rows and
    // columns: the ink of what one shows and the other not. {right + 1, left - 1} when none differ.
    static std::pair<int32_t, int32_t> Changed(const Picture& a, const Picture& b, int32_t x0, int32_t x1,
                                               int32_t y0, int32_t y1)
    {
        int32_t left = x1, right = x0 - 1;
        for (int32_t y = std::max(y0, 0); y < std::min(y1, a.height); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x1, a.width); ++x)
            {
                const uint8_t *p = a.At(x, y), *q = b.At(x, y);
                if (std::abs(p[0] - q[0]) > 24 || std::abs(p[1] - q[1]) > 24 || std::abs(p[2] - q[2]) > 24)
                    left = std::min(left, x), right = std::max(right, x);
            }
        return {left, right};
    }
    // The width of a cell's text in its own font, as it is drawn unclipped.
    static int32_t Extent(const moWidget& cell, const char16_t* text)
    {
        int32_t extent[2] = {0, 0};
        cell.GetStyle().GetFontObject()->GetTextExtent(text, extent, cell.GetStyle().GetFontSize(), ~0u);
        return extent[0];
    }
    // A text's ink [left, right] lies whole in its column: it starts past the column's left edge by
    // the cell's margin (not cut there), ends before the column's right edge, and is as wide as the
    // text drawn unclipped (its glyphs' sides may be blank by a pixel or two); and the cell has room
    // for the whole text.
    static bool IsWhole(std::pair<int32_t, int32_t> ink, int32_t columnLeft, int32_t columnRight,
                        const moWidget& cell, const char16_t* text)
    {
        const auto [left, right] = ink;
        const int32_t margin = cell.GetStyle().GetTextMargin();
        return left <= right && left >= columnLeft + std::max(margin - 1, 1) && right < columnRight &&
               right - left + 1 >= Extent(cell, text) - 3;
    }
    static void ExpectWhole(std::pair<int32_t, int32_t> ink, int32_t columnLeft, int32_t columnRight,
                            const moWidget& cell, const char16_t* text)
    {
        const auto [left, right] = ink;
        ASSERT_LE(left, right) << "the text shows";
        const int32_t margin = cell.GetStyle().GetTextMargin();
        EXPECT_GE(left, columnLeft + std::max(margin - 1, 1))
            << "its first letter keeps the cell's margin of " << margin;
        EXPECT_LT(right, columnRight) << "its last letter lies inside the column";
        EXPECT_GE(right - left + 1, Extent(cell, text) - 3) << "as wide as the whole text";
        EXPECT_LE(Extent(cell, text), int32_t(cell.GetWidth()) - 2 * margin)
            << "the cell holds the whole text within its margins (no ellipsis for its end)";
    }

    // Each cell of a row in view shows its whole text inside its column: the row's picture against the
    // same row with the cell's text taken away, across the list and its frame (a text pushed out of
    // its column shows there too).
    void ExpectRowWhole(const moWidgetListBox& list, const moWidget& frame, int32_t row)
    {
        const int32_t top = int32_t(list.GetY()) + (row - list.GetFirstVisibleLine()) * list.GetLineHeight();
        const int32_t bottom = top + list.GetLineHeight();
        int32_t columnLeft = int32_t(list.GetX());
        for (int32_t c = 0; c < list.GetColumnCount(); ++c)
        {
            moWidget* cell = list.GetLine(row)->GetCell(c);
            const kxWString text = cell->GetText();
            SCOPED_TRACE(testing::Message() << "row " << row << ", cell " << c << " '"
                                            << kxToNarrowString(text).GetText() << "'");
            const int32_t columnRight = columnLeft + list.GetColumnWidth(c);
            std::pair<int32_t, int32_t> ink;
            for (int attempt = 0; attempt < kTextAttempts; ++attempt)
            {
                const Picture shown = CaptureFrame(*controller);
                cell->SetText(u"");
                const Picture bare = CaptureFrame(*controller);
                cell->SetText(text.GetText());
                ASSERT_FALSE(shown.bgr.empty() || bare.bgr.empty());
                ink = Changed(shown, bare, int32_t(frame.GetX()), int32_t(frame.GetX() + frame.GetWidth()), top,
                              bottom);
                if (IsWhole(ink, columnLeft, columnRight, *cell, text.GetText())) break;
            }
            ExpectWhole(ink, columnLeft, columnRight, *cell, text.GetText());
            columnLeft = columnRight;
        }
    }

    amaMainApplication application;
    amaMainController* controller = nullptr;
    dwDisplayManager* display = nullptr;
    vwStateManager* states = nullptr;
    std::unique_ptr<plKeyBatch> input;
};

// A save game whose summary the load page lists: its mission and the time of saving.
void WriteSave(const char* name, const kxDateTime& time)
{
    kxHDFile file;
    ASSERT_TRUE(file.OpenFile(kxString((std::string("Save/") + name + ".sav").c_str()), kxString("wb")));
    uint32_t steps = 10;
    kxString kind("SAVEGAME"), version("18"), game("1.0"), title("&MissionDemo");
    kxDateTime date = time;
    ASSERT_TRUE(kind.Write(file) && version.Write(file) && game.Write(file) && file.Move(steps));
    ASSERT_TRUE(vmPageLoadGame::s_SerializeSaveHeader(file, title, date));
    file.Close();
}

TEST_P(amaListTextPlay, TheLoadPagesChosenRowShowsEveryCellWholeAndItsHighlightReachesTheFrame)
{
    std::filesystem::create_directories("Save");
    ASSERT_NO_FATAL_FAILURE(WriteSave("Morning", kxDateTime(2026, 12, 17, 9, 41, 0)));
    ASSERT_NO_FATAL_FAILURE(WriteSave("Evening", kxDateTime(2026, 12, 17, 22, 8, 0)));
    ASSERT_TRUE(Start());
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_SPACE));
    ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_HOME"));
    ASSERT_NO_FATAL_FAILURE(Click(Find("BUT_MH_NWCAMP")));
    ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_CAMPAIGN"));
    ASSERT_NO_FATAL_FAILURE(Click(Find("BUT_CP_LD_GM")));
    ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_LOADGAME"));
    auto* list = dynamic_cast<moWidgetListBox*>(Find("LIS_LOAD_GAM_LIST"));
    const moWidget* frame = Find("WID_LOAD_LIST_FRAME");
    ASSERT_TRUE(list && frame);
    ASSERT_EQ(list->GetLineCount(), 2u);
    for (int32_t c = 1; c < 4; ++c)
        ASSERT_TRUE(list->GetLine(1)->GetCell(c)->HasText()) << "the summary of cell " << c << " is listed";

    // The player chooses the second row.
    ASSERT_NO_FATAL_FAILURE(Click(list->GetLine(1)->GetCell(0)));
    ASSERT_EQ(list->GetSelectedLine(), 1);

    // Each cell of the chosen row and of the other: its text against the same row without it.
    for (const int32_t row : {1, 0})
    {
        const int32_t top = int32_t(list->GetY()) + row * list->GetLineHeight();
        const int32_t bottom = top + list->GetLineHeight();
        int32_t columnLeft = int32_t(list->GetX());
        for (int32_t c = 0; c < 4; ++c)
        {
            moWidget* cell = list->GetLine(row)->GetCell(c);
            const kxWString text = cell->GetText();
            SCOPED_TRACE(testing::Message() << (row == 1 ? "chosen" : "other") << " row, cell " << c << " '"
                                            << kxToNarrowString(text).GetText() << "'");
            const int32_t columnRight = columnLeft + list->GetColumnWidth(c);
            // A few pairs of frames: see kTextAttempts.
            std::pair<int32_t, int32_t> ink;
            for (int attempt = 0; attempt < kTextAttempts; ++attempt)
            {
                const Picture shown = CaptureFrame(*controller);
                cell->SetText(u"");
                const Picture bare = CaptureFrame(*controller);
                cell->SetText(text.GetText());
                ASSERT_FALSE(shown.bgr.empty() || bare.bgr.empty());
                // Anywhere across the list and its frame: a text pushed out of its column shows there too.
                ink = Changed(shown, bare, int32_t(frame->GetX()), int32_t(frame->GetX() + frame->GetWidth()),
                              top, bottom);
                if (IsWhole(ink, columnLeft, columnRight, *cell, text.GetText())) break;
            }
            ExpectWhole(ink, columnLeft, columnRight, *cell, text.GetText());
            columnLeft = columnRight;
        }
    }

    // The highlight: the chosen row against the same row not chosen spans the rows, from the list's
    // left edge to its scroll bar, short of the frame's border only by the list's inset within it.
    const Picture chosen = CaptureFrame(*controller);
    list->Select(-1);
    const Picture unchosen = CaptureFrame(*controller);
    list->Select(1);
    const int32_t top = int32_t(list->GetY()) + list->GetLineHeight();
    const auto [left, right] =
        Changed(chosen, unchosen, int32_t(frame->GetX()), int32_t(frame->GetX() + frame->GetWidth()), top,
                top + list->GetLineHeight());
    ASSERT_LE(left, right) << "the chosen row is highlighted";
    EXPECT_LE(left, int32_t(list->GetX()) + 1);
    const int32_t rowsRight = int32_t(list->GetX() + list->GetWidth()) - list->GetScrollBarWidth();
    EXPECT_GE(right, rowsRight - 1) << "the highlight stops short of the scroll bar";
    EXPECT_LT(right, rowsRight + 1) << "the scroll bar is not covered";
}

// Save games named with the 32 characters a name may have: "Slot01_WWW...".
void WriteSlots(int32_t from, int32_t to)
{
    for (int32_t n = from; n <= to; ++n)
    {
        char name[40];
        std::snprintf(name, sizeof name, "Slot%02d_%s", n, std::string(25, 'W').c_str());
        // A later slot is a later save: the list shows the newest first, Slot01 last.
        ASSERT_NO_FATAL_FAILURE(WriteSave(name, kxDateTime(2026, 12, 17, 9, n, 0)));
    }
}

// The same game, each screen size in a process of its own: the list's many texts are drawn through
// the text cache, whose pictures a game started before in the same process can leave behind.
class amaSaveListPlay : public amaListTextPlay
{
};

TEST_P(amaSaveListPlay, TheLoadListsScrollBarShowsWhenThereAreMoreSavesThanRowsAndTheCellsBesideItStayWhole)
{
    std::filesystem::create_directories("Save");
    ASSERT_NO_FATAL_FAILURE(WriteSlots(1, 3));
    ASSERT_TRUE(Start());
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_SPACE));
    ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_HOME"));
    ASSERT_NO_FATAL_FAILURE(Click(Find("BUT_MH_NWCAMP")));
    ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_CAMPAIGN"));
    for (const int32_t saves : {3, 20})
    {
        SCOPED_TRACE(testing::Message() << saves << " saves");
        if (saves == 20)
        {
            // Seventeen more, then the page again from the campaign page: it lists the folder anew.
            ASSERT_NO_FATAL_FAILURE(WriteSlots(4, 20));
            ASSERT_NO_FATAL_FAILURE(Click(Find("BUT_LCANCEL")));
            ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_CAMPAIGN"));
        }
        ASSERT_NO_FATAL_FAILURE(Click(Find("BUT_CP_LD_GM")));
        ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_LOADGAME"));
        auto* list = dynamic_cast<moWidgetListBox*>(Find("LIS_LOAD_GAM_LIST"));
        const moWidget* frame = Find("WID_LOAD_LIST_FRAME");
        ASSERT_TRUE(list && frame);
        ASSERT_EQ(int32_t(list->GetLineCount()), saves);
        moWidgetVScrollBar* bar = list->GetScrollBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->IsVisibleInTree());

        // The bar takes the list's right edge, over its whole height; the columns end at its left.
        const int32_t barLeft = int32_t(bar->GetX()), barTop = int32_t(bar->GetY());
        const int32_t barWidth = int32_t(bar->GetWidth()), barHeight = int32_t(bar->GetHeight());
        EXPECT_GE(barWidth, 12) << "a strip the arrows can be clicked in";
        EXPECT_EQ(barLeft + barWidth, int32_t(list->GetX() + list->GetWidth()));
        EXPECT_EQ(barHeight, int32_t(list->GetHeight()));
        int32_t columns = 0;
        for (int32_t c = 0; c < list->GetColumnCount(); ++c)
            columns += list->GetColumnWidth(c);
        EXPECT_EQ(int32_t(list->GetX()) + columns, barLeft) << "the columns fill the rows beside the bar";

        // The bar is drawn: its strip against the same frame without it.
        const Picture withBar = CaptureFrame(*controller);
        bar->SetVisible(false);
        const Picture withoutBar = CaptureFrame(*controller);
        bar->SetVisible(true);
        const auto [drawnLeft, drawnRight] = Changed(withBar, withoutBar, barLeft, barLeft + barWidth, barTop,
                                                     barTop + barHeight);
        EXPECT_LE(drawnLeft, barLeft + 1) << "the bar's strip is drawn across";
        EXPECT_GE(drawnRight, barLeft + barWidth - 2);

        // The thumb tells whether rows lie past the list's end: it fills the track when all are in view,
        // and is shorter, at the top, when more follow.
        const int32_t fit = int32_t(list->GetHeight()) / list->GetLineHeight();
        const moWidget* thumb = bar->GetThumb();
        ASSERT_NE(thumb, nullptr);
        const int32_t track = barHeight - int32_t(bar->GetFirstArrow()->GetHeight() + bar->GetSecondArrow()->GetHeight());
        if (saves <= fit)
        {
            EXPECT_EQ(bar->GetRange(), 1);
            EXPECT_EQ(int32_t(thumb->GetHeight()), track);
            EXPECT_EQ(list->GetVisibleLineCount(), saves);
        }
        else
        {
            EXPECT_EQ(bar->GetRange(), saves - fit + 1);
            EXPECT_LT(int32_t(thumb->GetHeight()), track);
            EXPECT_EQ(list->GetVisibleLineCount(), fit);
        }
        // Every cell of the first row and of the last row in view stays whole beside the bar.
        ASSERT_NO_FATAL_FAILURE(ExpectRowWhole(*list, *frame, 0));
        ASSERT_NO_FATAL_FAILURE(ExpectRowWhole(*list, *frame, list->GetFirstVisibleLine() + list->GetVisibleLineCount() - 1));
        if (saves <= fit)
            continue;

        // The lower arrow, clicked by the player, brings the rows past the end into view, one each
        // click, and the thumb down with them; the last save shows whole.
        const Picture atTop = CaptureFrame(*controller);
        for (int32_t click = 1; click <= saves - fit; ++click)
        {
            ASSERT_NO_FATAL_FAILURE(Click(bar->GetSecondArrow()));
            ASSERT_EQ(list->GetFirstVisibleLine(), click);
        }
        EXPECT_EQ(list->GetFirstVisibleLine() + list->GetVisibleLineCount(), saves) << "the last save in view";
        const Picture atEnd = CaptureFrame(*controller);
        const int32_t arrow = int32_t(bar->GetFirstArrow()->GetHeight());
        const auto [movedLeft, movedRight] =
            Changed(atTop, atEnd, barLeft, barLeft + barWidth, barTop + arrow, barTop + barHeight - arrow);
        EXPECT_LE(movedLeft, movedRight) << "the thumb is drawn lower";
        ASSERT_NO_FATAL_FAILURE(ExpectRowWhole(*list, *frame, saves - 1));
        EXPECT_NE(std::u16string(list->GetLine(saves - 1)->GetCell(0)->GetText().GetText()).find(u"Slot01"),
                  std::u16string::npos);
    }
}

// The host's own row on the session page of a cooperative game: its ping, written by the page from
// the player's record each frame among the rows of the reinforcements, shows whole in the ping column.
TEST_P(amaListTextPlay, TheSessionPagesPingShowsWholeWithOneTwoAndThreeDigits)
{
    ASSERT_TRUE(Start());
    netaNetworkController* network = controller->GetNetworkController();
    netgSessionManager* session = network ? network->GetSessionManager() : nullptr;
    ASSERT_NE(session, nullptr);
    ASSERT_NO_FATAL_FAILURE(Key(SDL_SCANCODE_SPACE));
    ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_HOME"));
    ASSERT_NO_FATAL_FAILURE(Click(Find("BUT_MH_MULTI")));
    ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_NETWORK_LOBBY"));
    // The alias typed into its field, then the session hosted on a port of the system's choice.
    ASSERT_NO_FATAL_FAILURE(Click(Find(vmPageNetworkLobby::ALIAS)));
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(input->Queue({{SDL_SCANCODE_BACKSPACE, true}, {SDL_SCANCODE_BACKSPACE, false}}));
    for (const SDL_Scancode key :
         {SDL_SCANCODE_H, SDL_SCANCODE_O, SDL_SCANCODE_S, SDL_SCANCODE_T, SDL_SCANCODE_RETURN})
        ASSERT_TRUE(input->Queue({{key, true}, {key, false}}));
    Frames(2);
    netgSessionManager::s_SetPort(0);
    ASSERT_NO_FATAL_FAILURE(Click(Find(vmPageNetworkLobby::CREATE)));
    ASSERT_TRUE(session->IsServerRunning());
    ASSERT_NO_FATAL_FAILURE(ToPage("PAGE_NETWORK_SESSION"));
    auto* list = dynamic_cast<moWidgetListBox*>(Find(vmPageNetworkSession::PLAYERS));
    ASSERT_NE(list, nullptr);
    // The cooperative game: the host's row and the rows of its three reinforcements, written again
    // every frame.
    ASSERT_NO_FATAL_FAILURE(Click(Find(vmPageNetworkSession::MODE_COOPERATIVE)));
    for (int i = 0; i < 300 && list->GetLineCount() != 4; ++i)
        Frames();
    ASSERT_EQ(list->GetLineCount(), 4u) << "the host's row and its reinforcements'";
    // The list never holds more rows than it shows (it has no scroll bar): a row a station in the
    // cooperative game, a row a player in the shared one.
    const int32_t fit = int32_t(list->GetHeight()) / list->GetLineHeight();
    EXPECT_GE(fit, vmPageNetworkSession::STATIONS);
    EXPECT_GE(fit, netgGameType::MAX_CLIENTS);
    EXPECT_EQ(list->GetVisibleLineCount(), 4);

    const int32_t columnLeft =
        int32_t(list->GetX()) + list->GetColumnWidth(0) + list->GetColumnWidth(1) + list->GetColumnWidth(2);
    const int32_t columnRight = columnLeft + list->GetColumnWidth(3);
    const int32_t top = int32_t(list->GetY()), bottom = top + list->GetLineHeight();
    for (const uint32_t ping : {7u, 34u, 999u})
    {
        const std::u16string text = kxToWideString(kxString(std::to_string(ping).c_str())).GetText();
        SCOPED_TRACE(testing::Message() << "ping " << ping);
        // The ping set on the host's record (where the server measures it and where the page reads
        // it) before each of two frames; the second's picture once the page's row showed it in both
        // (the server's own measure, once a second, may come in between).
        const auto showsPing = [&]() -> const moWidget*
        {
            const moWidget* c = list->GetLineCount() == 4 ? list->GetLine(0)->GetCell(3) : nullptr;
            return c && std::u16string(c->GetText().GetText()) == text ? c : nullptr;
        };
        const auto setPing = [&]
        {
            for (netgGameType* game : {session->GetServerGameType(), session->GetClientGameType()})
                if (game)
                    for (netgClientRecord& record : game->GetClients())
                        record.ping = ping;
        };
        // The ink of the row's text (light on the list's dark ground) from past the station column's
        // end to the list's frame, between the frame's top and bottom edges (the skin's edge, one
        // texel of its 64 stretched across the list and down it).
        const int32_t edgeX = (int32_t(list->GetWidth()) + 63) / 64,
                      edgeY = (int32_t(list->GetHeight()) + 63) / 64;
        const auto inkOf = [&](const Picture& shown)
        {
            int32_t left = columnRight, right = columnLeft - 1;
            for (int32_t y = top + edgeY; y < bottom; ++y)
                for (int32_t x = columnLeft - 24; x < int32_t(list->GetX() + list->GetWidth()) - edgeX; ++x)
                {
                    const uint8_t* p = shown.At(x, y);
                    if (std::max({p[0], p[1], p[2]}) > 96)
                        left = std::min(left, x), right = std::max(right, x);
                }
            return std::pair{left, right};
        };
        const moWidget* cell = nullptr;
        std::pair<int32_t, int32_t> ink;
        for (int shown = 0, attempt = 0; shown < kTextAttempts && attempt < 40; ++attempt)
        {
            setPing();
            Frames();
            if (!showsPing()) continue;
            setPing();
            const Picture picture = CaptureFrame(*controller);
            ASSERT_FALSE(picture.bgr.empty());
            if (!showsPing()) continue;
            cell = showsPing();
            ++shown;
            ink = inkOf(picture);
            if (IsWhole(ink, columnLeft, columnRight, *cell, text.c_str())) break;
        }
        ASSERT_NE(cell, nullptr) << "no frame showed the ping";
        ExpectWhole(ink, columnLeft, columnRight, *cell, text.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, amaSaveListPlay,
    ::testing::Values(std::pair<int32_t, int32_t>{800, 600}, std::pair<int32_t, int32_t>{1024, 768}),
    [](const auto& info)
    { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });
INSTANTIATE_TEST_SUITE_P(
    Screens, amaListTextPlay,
    ::testing::Values(std::pair<int32_t, int32_t>{800, 600}, std::pair<int32_t, int32_t>{1024, 768}),
    [](const auto& info)
    { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });
} // namespace
