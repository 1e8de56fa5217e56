/*
 * Drives the simulation manager through client and server game types joined by an in-memory link,
 * and checks which orders leave the client, when they run and in which network mode. The fixture
 * binds one commands object to the manager and registers a station button that logs its presses. A
 * test then wires up the game types, steps frames and delivers the queued events between steps.
 */
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "NETWORK/NetGame/netgSimManager.h"
#include "VIEW/ViewPanel/vpPanelFirestation.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/NETWORK/NetGame/netgTestLink.h"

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
        // The lambda captures nothing, so the fixture comes back to it as self; the button must be
        // cleared before the fixture is destroyed.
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

TEST_F(netgSimManagerTest, AnOrderIsSentWithItsFrameAndRunsWhenItsBatchIsExecuted)
{
    netgTestLink link;
    link.AddClient("Host");
    sim.SetClientGameType(&link.AddClient("Bob")); // slot 1, whose station button it presses
    sim.SetServerGameType(&link.server);
    sim.ResetFrames();
    cglSFrameInfo info{};
    // Delivering after the step empties the queue in both directions, so the next frame starts
    // with nothing in flight.
    auto step = [&](int32_t f) {
        info.stepCounter = f;
        sim.FrameStep(&info);
        link.Deliver();
    };
    step(0);
    step(1);
    commands.PressStationButton(kxString("BtnStation1"), 1);
    EXPECT_TRUE(presses.empty()) << "no local effect when given";
    link.Deliver();
    step(2);
    EXPECT_TRUE(presses.empty()) << "the batch of frame 1 runs after step 3";
    step(3);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].player, 1);
    EXPECT_FALSE(presses[0].networkMode) << "replays run the alone path";
    EXPECT_TRUE(commands.GetNetworkMode()) << "and switch network mode back on";
    // Frame 3 again and then frame 4: neither may replay the batch that already ran, so the count
    // stays at 1.
    step(3);
    step(4);
    EXPECT_EQ(presses.size(), 1u) << "a batch is executed once";
}

TEST_F(netgSimManagerTest, AHugeBufferIsReportedAndNotSent)
{
    netgTestLink link;
    link.AddClient("Host");
    sim.SetClientGameType(link.clients[0]->gameType.get());
    const struct
    {
        uint32_t size;
        bool sent;
    } cases[] = {{netgSimManager::MAX_COMMAND_BYTES, true}, {netgSimManager::MAX_COMMAND_BYTES + 1, false}, {1501, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        auto& posted = link.clients[0]->atClient->posted;
        // The end keeps all it ever posted, so without this the second case would still see the
        // first one's event.
        posted.clear();
        kxErrorCapture capture({kxERR_FAILED});
        kxStreamBin stream;
        stream.SetDirection(kxSTREAM_WRITE);
        std::vector<uint8_t> bytes(c.size, 0);
        stream.Write(bytes.data(), 1, c.size);
        netgSimManager::s_SendCommands(&stream);
        EXPECT_EQ(posted.size(), c.sent ? 1u : 0u);
        if (c.sent)
            continue;
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].text, "Huge command buffer! " + std::to_string(c.size) + " bytes");
    }
}

TEST_F(netgSimManagerTest, ShutdownSwitchesNetworkModeOffAndRemovesTheCallback)
{
    // TearDown calls Shutdown again after this, so a second call has to be harmless.
    sim.Shutdown();
    EXPECT_FALSE(commands.GetNetworkMode());
    EXPECT_EQ(commands.GetSendCallback(), nullptr);
}
