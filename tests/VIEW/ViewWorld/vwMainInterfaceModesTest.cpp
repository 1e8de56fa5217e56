// The main interface's modes and the view states they set, its update's upkeep of the event stack,
// and its block in save games.
#include "VIEW/ViewWorld/vwMainInterface.h"

#include "KXLIB/Core/kxStreamBin.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

// Works without a scheduler, window or key file: the tests call the mode switches, Update and
// Serialize directly and read the result from the state manager, the event stack or the bytes
// written. The interface is a singleton, so each test creates it anew and destroys it afterwards.
class vwMainInterfaceModes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = vwMainInterface::s_CreateInstance();
        main->LoadInterfaceData(nullptr);
    }
    void TearDown() override
    {
        vwMainInterface::s_DestroyInstance();
        // Services and cameras are singletons that belong to the interface and must go with it, or
        // the next test would start with the old ones.
        EXPECT_EQ(vbaServices::s_GetInstance(), nullptr);
        EXPECT_EQ(v3CameraManager::s_GetInstance(), nullptr);
    }
    vwStateManager* States() const { return main->GetStateManager(); }

    kxErrorCapture capture{kxERR_TRACE};
    vwMainInterface* main = nullptr;
};

TEST_F(vwMainInterfaceModes, TheSingletonComesWithItsServicesStatesAndCameras)
{
    // A second call hands out the existing instance instead of building another.
    EXPECT_EQ(vwMainInterface::s_CreateInstance(), main);
    EXPECT_EQ(vbaServices::s_GetInstance(), main->GetServices());
    ASSERT_NE(main->GetServices()->GetEventStack(), nullptr);
    EXPECT_EQ(v3CameraManager::s_GetInstance(), main->GetCameraManager());
    EXPECT_EQ(main->GetMode(), vwMainInterface::MODE_NONE);
    EXPECT_EQ(States()->GetState(), vbaSTATE_NONE);
}

TEST_F(vwMainInterfaceModes, EachSwitchSetsItsModeAndState)
{
    main->StartMenuInterface("PAGE_HOME");
    EXPECT_EQ(main->GetMode(), vwMainInterface::MODE_MENU);
    EXPECT_EQ(States()->GetState(), vbaSTATE_GENERIC_PAGE);
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_HOME");
    // The argument decides what becomes of the view state: 1 keeps it, 0 (further down) sets it
    // back to none. The mode ends either way.
    main->StopMenuInterface(1);
    EXPECT_EQ(main->GetMode(), vwMainInterface::MODE_NONE);
    EXPECT_EQ(States()->GetState(), vbaSTATE_GENERIC_PAGE) << "the state kept";
    // Passing no state starts the game mode and leaves the view state alone, so the menu's page is
    // still there.
    main->StartGameInterface(vbaSTATE_NONE);
    EXPECT_EQ(main->GetMode(), vwMainInterface::MODE_GAME);
    EXPECT_EQ(States()->GetState(), vbaSTATE_GENERIC_PAGE) << "no view state given";
    main->StopGameInterface();
    EXPECT_EQ(main->GetMode(), vwMainInterface::MODE_NONE);
    EXPECT_EQ(States()->GetState(), vbaSTATE_NONE);
    main->StartMenuInterface("PAGE_VIDEO");
    main->StopMenuInterface(0);
    EXPECT_EQ(States()->GetState(), vbaSTATE_NONE);
    main->StartGameInterface(vbaSTATE_BUY);
    EXPECT_EQ(States()->GetState(), vbaSTATE_BUY);
}

TEST_F(vwMainInterfaceModes, TheUpdateDeletesEventsEveryReaderHasRead)
{
    vbaInterfaceEventStack* events = main->GetServices()->GetEventStack();
    // Stands in for a reader that comes after the interface's update and so still has the events
    // to read.
    const uint32_t controller = events->AllocConsumer(); // a reader after the interface update
    // From buy to occupation: the request, and the deselections of the 3D cursors that the two states
    // switch between (each lets go of the selection).
    main->StartGameInterface(vbaSTATE_BUY);
    events->PushChangeState(vbaSTATE_OCCUPATION, nullptr, 0);
    main->Update(nullptr); // the state manager and the services read the request
    EXPECT_EQ(States()->GetState(), vbaSTATE_OCCUPATION);
    // The interface's own readers are done, but this one has read nothing yet, so the events must
    // survive the update.
    EXPECT_GE(events->GetCount(), 1u);
    uint32_t read = 0;
    for (wbEvent* event = events->GetNext(controller, nullptr); event; event = events->GetNext(controller, event))
        ++read;
    EXPECT_EQ(read, events->GetCount());
    // Deletion happens in the update and not at the moment of reading, hence a second one.
    main->Update(nullptr); // every reader has read them
    EXPECT_EQ(events->GetCount(), 0u);
    events->FreeConsumer(controller);
    events->PushLevelLoaded(); // read by the interface's readers alone: gone after one update
    main->Update(nullptr);
    EXPECT_EQ(events->GetCount(), 0u);
}

TEST_F(vwMainInterfaceModes, OutsideMenuAndGameNoRequestIsCarriedOut)
{
    main->GetServices()->GetEventStack()->PushChangeState(vbaSTATE_BUY, nullptr, 0);
    // With mode none the request is not acted on, so the state stays as it was.
    main->Update(nullptr);
    EXPECT_EQ(States()->GetState(), vbaSTATE_NONE);
}

TEST_F(vwMainInterfaceModes, TheSaveBlockHoldsTheStateManagersAndTheGameInterfacesBlocks)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(main->Serialize(out, 18));
    const std::string bytes(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
    const std::string block("\xAA\xAA\xFF\xFF\x01\xCC\xCC\xBB\xBB", 9); // an empty block of version 1
    // 27 bytes in all: 4 for the BEGIN tag, 1 for the version, two blocks of 9 for the state
    // manager and the game interface, and 4 for the END tag.
    EXPECT_EQ(bytes, std::string("\xAA\xAA\xFF\xFF\x01", 5) + block + block + std::string("\xCC\xCC\xBB\xBB", 4));
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    EXPECT_TRUE(main->Serialize(in, 18));
    EXPECT_EQ(in.GetRemaining(), 0u);
    kxStreamBin shortIn;
    // The game interface's block covers bytes 14 to 22 and its END tag starts at 19, so 21 bytes
    // cut that tag in half. Unlike a wrong value, missing data makes the read fail.
    shortIn.CopyFrom(bytes.data(), 21, 0);
    shortIn.SetDirection(kxSTREAM_READ);
    {
        kxErrorCapture failed{kxERR_FAILED};
        EXPECT_FALSE(main->Serialize(shortIn, 18));
    }

    // A later version and a wrong tag are reported; reading goes on.
    std::string later = bytes;
    // Byte 4 is the outer version. Byte 23, after 5 + 9 + 9 bytes, is the first of the outer END
    // tag. One changed byte in each causes one of the two reports.
    later[4] = 2;
    later[23] = 0;
    kxStreamBin laterIn;
    laterIn.CopyFrom(later.data(), static_cast<uint32_t>(later.size()), 0);
    laterIn.SetDirection(kxSTREAM_READ);
    kxErrorCapture reports{kxERR_FAILED};
    EXPECT_TRUE(main->Serialize(laterIn, 18));
    EXPECT_EQ(laterIn.GetRemaining(), 0u);
    EXPECT_TRUE(reports.Has(kxERR_FAILED, "Incompatible file version. Unable to load file"));
    EXPECT_TRUE(reports.Has(kxERR_FAILED, "File Error : Invalid END Tag"));

    // A block written before the game interface had one still reads whole.
    reports.Clear();
    // 18 bytes: the END tag follows directly on the state manager's block, and the reader has to
    // accept it there without a report.
    const std::string older = std::string("\xAA\xAA\xFF\xFF\x01", 5) + block + std::string("\xCC\xCC\xBB\xBB", 4);
    kxStreamBin olderIn;
    olderIn.CopyFrom(older.data(), static_cast<uint32_t>(older.size()), 0);
    olderIn.SetDirection(kxSTREAM_READ);
    EXPECT_TRUE(main->Serialize(olderIn, 18));
    EXPECT_EQ(olderIn.GetRemaining(), 0u);
    EXPECT_TRUE(reports.Texts(kxERR_FAILED).empty());
}

TEST_F(vwMainInterfaceModes, OnlySaveGamesCarryTheViewInTheGameInterfacesBlock)
{
    wbGlobalSettings::s_Create();
    // Outside a save game the block stays at version 1; a save game raises it to 2.
    struct Case
    {
        int32_t saveGameMode;
        uint8_t version; // of the game interface's block
    } cases[] = {{0, 1}, {1, 2}};
    std::string saved;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.saveGameMode);
        wbGlobalSettings::s_Get()->saveGameMode = c.saveGameMode;
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(main->Serialize(out, 18));
        const std::string bytes(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
        // Guards the access to byte 18 below, which is the game interface's version: 5 bytes of
        // head, 9 of the state manager's block and 4 of its own BEGIN tag.
        ASSERT_GT(bytes.size(), 19u);
        // The main interface's BEGIN and version, the state manager's block, then the game interface's.
        EXPECT_EQ(uint8_t(bytes[18]), c.version);
        if (c.saveGameMode == 0)
            EXPECT_EQ(bytes.size(), 27u) << "a level file keeps its block as it was";
        else
            saved = bytes;
    }
    // A save game's block holds the cameras: they come back as they were written.
    v3CamPlay* play = main->GetCameraManager()->GetPlayCamera();
    ASSERT_NE(play, nullptr);
    const mgCamera before = *play->GetCamera();
    // Moves the camera 500 units away first, so that finding it within 0.01 of the old place
    // proves that the read brought it back.
    ASSERT_TRUE(play->SetView(before.position + mmPnt3<float>(500.0f, 0.0f, 0.0f), before.target));
    kxStreamBin in;
    in.CopyFrom(saved.data(), static_cast<uint32_t>(saved.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    EXPECT_TRUE(main->Serialize(in, 18));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_LT((play->GetCamera()->position - before.position).Length(), 0.01f);
    wbGlobalSettings::s_Destroy();
}

TEST_F(vwMainInterfaceModes, EveryControllerEventIsCounted)
{
    wbEvent first(9, 0, 0);
    wbEvent second(42, 0, 0);
    main->HandleControllerEvent(&first);
    main->HandleControllerEvent(&second);
    // A null event is ignored: the count stays at 2 and the last type at 42.
    main->HandleControllerEvent(nullptr);
    EXPECT_EQ(main->GetControllerEventCount(), 2u);
    EXPECT_EQ(main->GetLastControllerEvent(), 42);
}
