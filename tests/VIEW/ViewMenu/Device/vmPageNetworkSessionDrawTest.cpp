// The network session page's lists on the real device, from the game's own widget description and
// fonts: a player's name of 32 characters keeps to its column of the player list (the station column
// beside it shows only its own text), and a chat line wider than the chat goes on to a second line.
#include "VIEW/ViewMenu/vmPageNetworkSession.h"

#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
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
        ASSERT_TRUE(Open(800, 600));
        manager.Init();
        ASSERT_TRUE(manager.GetGraphicCtrl()->CreateVertexBuffer());
        ASSERT_TRUE(manager.LoadDescription("Data/Overlay/GameCoreWidgetDefinitionDB.ini"));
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
    // Its own column does show the long name to its edge.
    int32_t nameLit = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = from - 30; x < from; ++x)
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
