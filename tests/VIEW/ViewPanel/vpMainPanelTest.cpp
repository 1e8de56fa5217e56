// The main panel: the frame goes to an active full-screen page instead of the play view, the reset
// order, and its save block around the cameras' and the game panel's.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPageBriefing.h"
#include "VIEW/ViewPanel/vpPageScoring.h"
#include "VIEW/ViewPanel/vpPageStory.h"
#include "WORLD/WorldBase/wbTag.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

class vpMainPanelTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        services.Create();
        panel = std::make_unique<vpMainPanel>();
        ASSERT_TRUE(panel->Init(&services, &keys));
    }
    void TearDown() override
    {
        panel.reset();
        weWorldFixture::TearDown();
    }
    // A selected unique id without entity: the play cursor's update deselects it, so it stays
    // selected exactly while the cursors get no update.
    void SelectGhost() { services.GetEventStack()->PushEntitySelected(4242); }
    bool CursorsUpdated() const { return services.GetSelectionList().empty(); }

    vbaServices services;
    ckKeyMapper keys;
    std::unique_ptr<vpMainPanel> panel;
};

TEST_F(vpMainPanelTest, AnActivePageTakesTheFrameInPlaceOfThePlayView)
{
    cglSFrameInfo frame{};
    frame.dt = 0.04f;
    const struct
    {
        bool story, briefing, scoring;
        bool cursors;
    } cases[] = {{false, false, false, true}, {true, false, false, false}, {false, true, false, false},
                 {false, false, true, false}, {true, true, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.story << c.briefing << c.scoring);
        panel->GetPageStory()->Activate(c.story);
        panel->GetPageBriefing()->Activate(c.briefing);
        panel->GetPageScoring()->Activate(c.scoring);
        services.GetEventStack()->PushEntityDeselected(0);
        SelectGhost();
        panel->Update(&frame);
        EXPECT_EQ(CursorsUpdated(), c.cursors);
    }
}

TEST_F(vpMainPanelTest, TheResetFreesTheInputFirstAndDeselectsAll)
{
    int cursor = 0;
    services.SetInputOwner(&cursor);
    SelectGhost();
    panel->Reset();
    EXPECT_EQ(services.GetInputOwner(), nullptr);
    EXPECT_TRUE(services.GetSelectionList().empty());
    EXPECT_EQ(panel->GetResetCount(), 1u);
}

TEST_F(vpMainPanelTest, ReleaseLeavesTheKeysAndTheEventStackButKeepsTheParts)
{
    const uint32_t listeners = services.GetEventStack()->GetListenerCount();
    panel->Release();
    EXPECT_EQ(services.GetEventStack()->GetListenerCount(), listeners - 1);
    EXPECT_EQ(panel->GetServices(), nullptr);
    EXPECT_EQ(panel->GetKeyMapper(), nullptr);
    EXPECT_NE(panel->GetCameraManager(), nullptr);
    EXPECT_EQ(panel->GetCursorManager()->GetCurrentCursor(), nullptr);
    ASSERT_TRUE(panel->Init(&services, &keys));
    EXPECT_NE(panel->GetCursorManager()->GetPlayCursor(), nullptr);
}

TEST_F(vpMainPanelTest, TheBlockHoldsTheCamerasAndFromVersionTwoTheGamePanelOfEitherForm)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(panel->Serialize(out, 0));
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    kxStreamBin cameras;
    cameras.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(panel->GetCameraManager()->Serialize(cameras, 0));
    kxStreamBin game;
    game.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(panel->GetPanelGame()->Serialize(game, 0));
    EXPECT_EQ(written.size(), 4u + 1u + cameras.GetSize() + game.GetSize() + 4u);
    EXPECT_EQ(written[4], 2) << "version";

    // The same block again reads whole; a version-1 block (cameras alone) too.
    std::vector<uint8_t> oneBytes(written.begin(), written.begin() + 5 + cameras.GetSize());
    oneBytes[4] = 1;
    oneBytes.insert(oneBytes.end(), written.end() - 4, written.end());
    const std::vector<uint8_t>& one = oneBytes;
    // A version-2 block whose game panel block is the older one, written before the minimap panel
    // had its state: the game panel's version, then straight its end tag.
    std::vector<uint8_t> olderGame(written.begin(), written.begin() + 5 + cameras.GetSize());
    const uint8_t emptyGame[] = {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB};
    olderGame.insert(olderGame.end(), std::begin(emptyGame), std::end(emptyGame));
    olderGame.insert(olderGame.end(), written.end() - 4, written.end());
    for (const std::vector<uint8_t>* bytes : std::initializer_list<const std::vector<uint8_t>*>{&written, &one, &olderGame})
    {
        kxStreamBin in;
        in.CopyFrom(bytes->data(), static_cast<uint32_t>(bytes->size()), 0);
        in.SetDirection(kxSTREAM_READ);
        const size_t before = Reports(kxERR_FAILED).size();
        EXPECT_TRUE(panel->Serialize(in, 0));
        EXPECT_EQ(in.GetPosition(), bytes->size());
        EXPECT_EQ(Reports(kxERR_FAILED).size(), before) << "no framing report";
    }
}
