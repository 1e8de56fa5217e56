// The network session page's lists on the real device, from the game's own widget description and
// fonts: a player's name of 32 characters keeps to its column of the player list (the station column
// beside it shows only its own text), and a chat line wider than the chat goes on to a second line.
// At 800 x 600 and 1024 x 768: the texts of fields and list rows start inside their frames, a long
// field text is cut or scrolled within it, a name too long for its column ends there with an
// ellipsis, and the station panel's owner label keeps to its frame.
#include "VIEW/ViewMenu/vmPageNetworkSession.h"

#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "PLATFORM/System/plFileSystem.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgDrawDeviceFixture.h"

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;
constexpr uint32_t kClear = 0x000000;

class vmPageNetworkSessionDraw : public mgDrawDevice
{
protected:
    virtual std::pair<int32_t, int32_t> ScreenSize() const { return {800, 600}; }
    void SetUp() override
    {
        mgDrawDevice::SetUp();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        char folder[] = "/tmp/vmsession_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        m_previous = fs::current_path();
        fs::current_path(m_folder);
        // The shipped data seen from the test's own folder.
        fs::create_directories("Data");
        for (const auto& entry : fs::directory_iterator(BRIGADE_DATA_FOLDER))
            fs::create_directory_symlink(entry.path(), fs::path("Data") / entry.path().filename());
        plFlushDirectoryCache();
        const auto [width, height] = ScreenSize();
        ASSERT_TRUE(Open(width, height));
        manager.Init();
        ASSERT_TRUE(manager.GetGraphicCtrl()->CreateVertexBuffer());
        ASSERT_TRUE(manager.LoadDescription("Data/Overlay/GameCoreWidgetDefinitionDB.ini"));
        // The pages are laid out for 800 x 600 and follow the screen, as the game's interface does.
        if (width != 800 || height != 600)
            manager.GetRoot()->ApplyAlignment(width, height, 800, 600);
    }
    void TearDown() override
    {
        page.reset();
        manager.Shutdown();
        mgDrawDevice::TearDown();
        std::error_code ec;
        fs::current_path(m_previous, ec);
        fs::remove_all(m_folder, ec);
    }
    std::vector<uint32_t> Frame()
    {
        Clear(0xFF000000 | kClear);
        m_engine->GetDevice()->BeginScene();
        manager.Update();
        manager.Render();
        m_engine->GetDevice()->EndScene();
        return Read();
    }

    moWidgetManager manager;
    std::unique_ptr<vmPageNetworkSession> page = std::make_unique<vmPageNetworkSession>();
    fs::path m_folder, m_previous;
};
} // namespace

TEST_F(vmPageNetworkSessionDraw, ALongNameKeepsToItsColumnOfThePlayerList)
{
    ASSERT_TRUE(page->Build());
    manager.FindWidget(vmPageNetworkSession::PAGE)->SetVisibleEnabled(true);
    auto* list = dynamic_cast<moWidgetListBox*>(manager.FindWidget(vmPageNetworkSession::PLAYERS));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetStyle().GetFontObject(), nullptr) << "the list's font is loaded";
    // A player's row as the page writes it, with a name of 32 wide characters or of one.
    const auto draw = [&](const char16_t* name) {
        list->Clear();
        moWidgetListBoxLine* line = list->AddLineTyped(std::vector<int32_t>(4, 0));
        line->SetCellText(0, u"Waiting");
        line->SetCellText(1, name);
        line->SetCellText(2, u"Shared");
        line->SetCellText(3, u"12");
        list->UpdateLinePositions();
        Frame();
        return Frame();
    };
    const std::u16string longName(32, u'W');
    int32_t extent[2] = {0, 0};
    list->GetStyle().GetFontObject()->GetTextExtent(longName.c_str(), extent, list->GetStyle().GetFontSize(), ~0u);
    ASSERT_GT(extent[0], list->GetColumnWidth(1)) << "the name is wider than its column";
    const std::vector<uint32_t> withLong = draw(longName.c_str());
    const std::vector<uint32_t> withShort = draw(u"W");
    // From the station column's left edge to the list's right edge, across the row, the pixels are the
    // same: nothing of the long name reaches past its column.
    const int32_t from = int32_t(list->GetX()) + list->GetColumnWidth(0) + list->GetColumnWidth(1);
    const int32_t to = int32_t(list->GetX() + list->GetWidth());
    const int32_t top = int32_t(list->GetY()), bottom = top + 30;
    int32_t differ = 0, lit = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = from; x < to; ++x)
        {
            differ += At(withLong, x, y) != At(withShort, x, y);
            lit += (At(withLong, x, y) & 0xFF) > 0xC0;
        }
    EXPECT_EQ(differ, 0) << "the name runs into the station column";
    EXPECT_GT(lit, 20) << "the station column shows its own text";
    // Its own column does show the long name up to its end (an ellipsis within the cell's margin).
    int32_t nameLit = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = from - 60; x < from; ++x)
            nameLit += (At(withLong, x, y) & 0xFF) > 0xC0;
    EXPECT_GT(nameLit, 20);
}

TEST_F(vmPageNetworkSessionDraw, AChatLineWiderThanTheChatGoesOnToTheNextLine)
{
    ASSERT_TRUE(page->Build());
    const auto* chat = dynamic_cast<moWidgetListBox*>(manager.FindWidget(vmPageNetworkSession::CHAT_OUTPUT));
    ASSERT_NE(chat, nullptr);
    const mgFontDx* font = chat->GetStyle().GetFontObject();
    ASSERT_NE(font, nullptr);
    const auto width = [&](const std::u16string& text) {
        int32_t extent[2] = {0, 0};
        font->GetTextExtent(text.c_str(), extent, chat->GetStyle().GetFontSize(), ~0u);
        return extent[0];
    };
    const std::u16string joined = std::u16string(32, u'W') + u" joined the session.";
    ASSERT_GT(width(joined), chat->GetColumnWidth(0));
    page->AddChatLine(kxWString(u"short line"));
    page->AddChatLine(kxWString(joined.c_str()));
    ASSERT_EQ(page->GetChatLinesUsed(), 3);
    EXPECT_EQ(std::u16string(page->GetChatLine(0).GetText()), u"short line") << "a line that fits stays whole";
    const std::u16string first = page->GetChatLine(1).GetText(), second = page->GetChatLine(2).GetText();
    // Wrapped between words, nothing lost, each piece within the chat's column.
    std::u16string rejoined = first;
    if (!rejoined.empty() && rejoined.back() != u' ')
        rejoined += u' ';
    EXPECT_EQ(rejoined + second, joined);
    EXPECT_LE(width(first), chat->GetColumnWidth(0));
    EXPECT_LE(width(second), chat->GetColumnWidth(0));
    EXPECT_FALSE(second.empty());
}

namespace
{
// The same page at the two screen sizes the game is played at.
class vmTextInFrames : public vmPageNetworkSessionDraw, public testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
protected:
    std::pair<int32_t, int32_t> ScreenSize() const override { return GetParam(); }
    // Shows a widget and every widget above it, its page alone on the screen.
    void ShowChain(moWidget* widget)
    {
        manager.GetRoot()->ForEachChild([](moWidget* page) { page->SetVisibleEnabled(false); });
        for (moWidget* w = widget; w; w = w->GetParent())
            w->SetVisibleEnabled(true);
    }
    // The columns, within the band of rows top .. bottom, where two frames differ: the text drawn.
    std::pair<int32_t, int32_t> Drawn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t top,
                                      int32_t bottom) const
    {
        int32_t left = m_width, right = -1;
        for (int32_t y = std::max(top, 0); y < std::min(bottom, m_height); ++y)
            for (int32_t x = 0; x < m_width; ++x)
                if (At(a, x, y) != At(b, x, y))
                    left = std::min(left, x), right = std::max(right, x);
        return {left, right};
    }
    // The frame's edge: one texel of the skin's 64 stretched across the widget.
    static int32_t FrameEdge(const moWidget* widget) { return (int32_t(widget->GetWidth()) + 63) / 64; }
};

TEST_P(vmTextInFrames, FieldAndRowTextsStartInsideTheirFrames)
{
    ASSERT_TRUE(page->Build());
    struct Case
    {
        const char* widget;
        const char16_t* text;
    } const cases[] = {
        {vmPageNetworkSession::PLAYERS, u"Waiting"},
        {vmPageNetworkSession::MISSIONS, u"Fire brigade mission"},
        {vmPageNetworkSession::DESCRIPTION, u"127.0.0.1"},
        {vmPageNetworkSession::CHAT_INPUT, u"Player"},
        {"EDI_ALIAS", u"Player"},
        {"EDI_IP_ADRESS_JOIN", u"127.0.0.1"},
        {"LIS_SESSION_LIST", u"127.0.0.1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.widget);
        moWidget* widget = manager.FindWidget(c.widget);
        ASSERT_NE(widget, nullptr);
        ShowChain(widget);
        auto* list = dynamic_cast<moWidgetListBox*>(widget);
        const auto draw = [&](const char16_t* text) {
            if (list)
            {
                list->Clear();
                moWidgetListBoxLine* line = list->AddLine(moWidgetListBox::CELL_PLAIN);
                line->SetCellText(0, text);
                list->UpdateLinePositions();
            }
            else
                widget->SetText(text);
            Frame();
            return Frame();
        };
        const std::vector<uint32_t> empty = draw(u"");
        const std::vector<uint32_t> shown = draw(c.text);
        const int32_t top = int32_t(widget->GetY());
        const int32_t bottom = top + (list ? list->GetLineHeight() : int32_t(widget->GetHeight()));
        const auto [left, right] = Drawn(empty, shown, top, bottom);
        ASSERT_GE(right, left) << "the text shows";
        EXPECT_GT(left, int32_t(widget->GetX()) + FrameEdge(widget)) << "the first letter clears the frame's edge";
        EXPECT_LT(right, int32_t(widget->GetX() + widget->GetWidth()) - FrameEdge(widget));
        if (list)
            list->Clear();
        else
            widget->SetText(u"");
    }
}

TEST_P(vmTextInFrames, ALongFieldTextIsCutWithinTheFieldAndFollowsTheCaretWhileTyped)
{
    ASSERT_TRUE(page->Build());
    auto* edit = dynamic_cast<moWidgetEditText*>(manager.FindWidget(vmPageNetworkSession::CHAT_INPUT));
    ASSERT_NE(edit, nullptr);
    ShowChain(edit);
    const int32_t inner = int32_t(edit->GetX()) + FrameEdge(edit);
    const int32_t outer = int32_t(edit->GetX() + edit->GetWidth()) - FrameEdge(edit);
    edit->SetText(u"");
    Frame();
    const std::vector<uint32_t> empty = Frame();
    std::u16string text = u"A";
    text += std::u16string(120, u'w');
    text += u"Z";
    ASSERT_GT(edit->GetStyle().MeasureText(text.c_str()), int32_t(edit->GetWidth()));
    edit->SetText(text.c_str());
    Frame();
    const auto [left, right] = Drawn(empty, Frame(), int32_t(edit->GetY()), int32_t(edit->GetY() + edit->GetHeight()));
    EXPECT_GT(left, inner) << "its start shows inside the frame";
    EXPECT_LT(right, outer) << "and it is cut before the frame's right edge";
    EXPECT_EQ(edit->GetScroll(), 0.0f);

    // Typed at the end: the text moves left so that the caret stays inside the field.
    edit->SetEditMode(true);
    Frame();
    EXPECT_GT(edit->GetScroll(), 0.0f);
    float caret[4];
    ASSERT_TRUE(edit->GetCaretRect(caret));
    EXPECT_GT(caret[0], float(inner));
    EXPECT_LT(caret[0] + caret[2], float(outer) + 1.0f);
    edit->SetEditMode(false);
    edit->SetText(u"");
}

TEST_P(vmTextInFrames, ANameTooLongForItsColumnEndsThereWithAnEllipsis)
{
    ASSERT_TRUE(page->Build());
    auto* list = dynamic_cast<moWidgetListBox*>(manager.FindWidget(vmPageNetworkSession::PLAYERS));
    ASSERT_NE(list, nullptr);
    ShowChain(list);
    const std::u16string name = u"Sir_Reginald_Worthington_Smythe3"; // 32 characters
    ASSERT_EQ(name.size(), 32u);
    const auto draw = [&](const char16_t* text) {
        list->Clear();
        moWidgetListBoxLine* line = list->AddLineTyped(std::vector<int32_t>(4, 0));
        line->SetCellText(1, text);
        line->SetCellText(2, u"Central fire station");
        list->UpdateLinePositions();
        Frame();
        return Frame();
    };
    const moWidget* cell = nullptr;
    draw(u"");
    cell = list->GetLine(0)->GetCell(1);
    const float room = float(list->GetColumnWidth(1)) - 2.0f * float(cell->GetStyle().GetTextMargin());
    std::u16string fitted;
    ASSERT_TRUE(cell->GetStyle().FitText(name.c_str(), room, fitted)) << "the name is too long for its column";
    const bool ellipsis = fitted.ends_with(u"\u2026") || fitted.ends_with(u"...");
    EXPECT_TRUE(ellipsis);
    EXPECT_LE(cell->GetStyle().MeasureText(fitted.c_str()), int32_t(room));
    EXPECT_GT(fitted.size(), 10u) << "as much of the name as the column holds";
    // The row shows exactly the shortened name: the same pixels as the shortened text itself.
    const std::vector<uint32_t> withName = draw(name.c_str());
    const std::vector<uint32_t> withFitted = draw(fitted.c_str());
    const std::vector<uint32_t> withNone = draw(u"");
    const int32_t top = int32_t(list->GetY()), bottom = top + list->GetLineHeight();
    int32_t differ = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = int32_t(list->GetX()); x < int32_t(list->GetX() + list->GetWidth()); ++x)
            differ += At(withName, x, y) != At(withFitted, x, y);
    EXPECT_EQ(differ, 0);
    // Its last pixel stays inside the column, short of the station's column.
    const auto [left, right] = Drawn(withNone, withName, top, bottom);
    const int32_t columnEnd = int32_t(list->GetX()) + list->GetColumnWidth(0) + list->GetColumnWidth(1);
    EXPECT_LT(right, columnEnd);
    EXPECT_GT(left, int32_t(list->GetX()) + list->GetColumnWidth(0));
}

TEST_P(vmTextInFrames, TheStationOwnersLabelKeepsToItsFrame)
{
    moWidget* label = manager.FindWidget("WID_STATION0_ETA");
    ASSERT_NE(label, nullptr);
    ShowChain(label);
    label->SetText(u"");
    Frame();
    const std::vector<uint32_t> empty = Frame();
    label->SetText(u"Captain_Mar"); // a player's name as the panel cuts it, 11 characters
    Frame();
    const std::vector<uint32_t> shown = Frame();
    const auto [left, right] = Drawn(empty, shown, int32_t(label->GetY()), int32_t(label->GetY() + label->GetHeight()));
    ASSERT_GE(right, left) << "the label shows";
    EXPECT_GE(left, int32_t(label->GetX()));
    EXPECT_LT(right, int32_t(label->GetX() + label->GetWidth()));
    EXPECT_GE(left, 0) << "on the screen";
}

INSTANTIATE_TEST_SUITE_P(Screens, vmTextInFrames, testing::Values(std::pair{800, 600}, std::pair{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
} // namespace
