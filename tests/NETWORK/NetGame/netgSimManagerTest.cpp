#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "VIEW/ViewPanel/vpPanelFirestation.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The station button records the network mode it was pressed in: replays run with it off.
struct Press
{
    int32_t player;
    bool networkMode;
};

class netgSimManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim.Init(&commands);
        sim.SetNetworkMode(true);
        vpPanelFirestation::s_RegisterStationButton(
            "BtnStation1", 1,
            [](int32_t, const void*, int32_t player, void* self) {
                auto* t = static_cast<netgSimManagerTest*>(self);
                t->presses.push_back({player, t->commands.GetNetworkMode()});
            },
            this);
    }
    void TearDown() override
    {
        sim.Shutdown();
        vpPanelFirestation::s_ClearStationButtons();
    }

    awdGameCommandsManager commands;
    netgSimManager sim;
    std::vector<Press> presses;
};
} // namespace

TEST_F(netgSimManagerTest, AnOrderIsSentWithItsFrameAndRunsWhenTheFrameIsReplayed)
{
    sim.SetFrame(41);
    sim.SetLocalSlot(1);
    commands.PressStationButton(kxString("BtnStation1"), 1);
    EXPECT_TRUE(presses.empty()) << "no local effect when given";
    ASSERT_EQ(sim.GetOutbox().size(), 1u);
    const netgSimManager::Buffer sent = sim.GetOutbox()[0];
    EXPECT_EQ(sent.frame, 41u);

    sim.ReceiveCommands(42, 1, sent.bytes.data(), static_cast<uint32_t>(sent.bytes.size()));
    sim.ExecuteFrame(41);
    EXPECT_TRUE(presses.empty()) << "nothing was received for frame 41";
    sim.ExecuteFrame(42);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].player, 1);
    EXPECT_FALSE(presses[0].networkMode) << "replays run the alone path";
    EXPECT_TRUE(commands.GetNetworkMode()) << "and switch network mode back on";
    sim.ExecuteFrame(42);
    EXPECT_EQ(presses.size(), 1u) << "a frame is replayed once";
}

TEST_F(netgSimManagerTest, AHugeBufferIsReportedAndNotSent)
{
    kxErrorCapture capture({kxERR_FAILED});
    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    std::vector<uint8_t> bytes(1501, 0);
    stream.Write(bytes.data(), 1, 1501);
    netgSimManager::s_SendCommands(&stream);
    EXPECT_TRUE(sim.GetOutbox().empty());
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "Huge command buffer! 1501 bytes");
}

TEST_F(netgSimManagerTest, ShutdownSwitchesNetworkModeOffAndRemovesTheCallback)
{
    sim.Shutdown();
    EXPECT_FALSE(commands.GetNetworkMode());
    EXPECT_EQ(commands.GetSendCallback(), nullptr);
}
