// A building burns in the game loop: a level of two rooms and a door between them, built through the
// world manager from class files, saved and loaded back as a level file is, its clock resumed and the
// mission run (run mode 0) as the interface does once the player starts. The fire of the closed room
// goes to sleep; the door, opened through the state switch task, bursts the backdraft: the sleeping
// points flare up at the door's intensity, the room's windows blow, the door hears the burst; the
// smoke of the room escapes through the open door into the other room.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "IA/IAWorld/iawIAManager.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuBase/sbTask.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"
#include "tests/KXLIB/Core/kxStreamTestBytes.h"
#include "tests/support/tsWorldFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

void Record(uint32_t argument, void* user)
{
    static_cast<std::vector<uint32_t>*>(user)->push_back(argument);
}

const char* const kEntityTypes = "Type#TYPE = ENUM INVALID CHARACTER ITEM ROOM OPENING CAMERA SETTINGS LEVEL WAYPOINT "
                                 "CONTACT CLONE HOTPOINT SMOKEPOINT FIREMAN FIREVEHICLE GROUP TRIGGER LIGHT CIVIL "
                                 "STATIC_ITEM SOUND\n";

class awdBuildingFire : public tsWorldFixture
{
protected:
    void SetUp() override
    {
        tsWorldFixture::SetUp();
        WriteFile("Data/Design/Mission/mission_house.mis", "[MISSION]\nName=house\n[SIMU]\nGridSizeX=40\nGridSizeY=20\n");
        // Room points: they burn without harming the openings (the test opens and blows them itself),
        // and may sleep as a backdraft at 80 % of their maximum.
        WriteFile("Data/Design/Fire/RoomFire.class",
                  std::string("[ENTITY]\nType = HOTPOINT\n") + kEntityTypes +
                      "[HOTPOINT_PROPS]\nEnable = 1\nIntensityMax = 100\nIntensityMin = -100\nLifeDamageRange = 100\n"
                      "HeatRangeMax = 1000\nLightingRange = 800\nLightingThreshold = 20\nTempo = 1\nGrowthRate = 5\n"
                      "DeathRate = -1\nGrowthTime = 1000\n[HOTPOINT_TAGS]\nMakeBackdraft = 1\nSleepingThreshold = 80\n"
                      "SmokeGenerationRate = 20\n[HOTPOINT_DAMAGE]\nUnitLifeDamage = 0\nUnitHeatDamage = 0\n");
        // The other room's point takes no part in a backdraft.
        WriteFile("Data/Design/Fire/HallFire.class",
                  std::string("[ENTITY]\nType = HOTPOINT\n") + kEntityTypes +
                      "[HOTPOINT_PROPS]\nEnable = 1\nIntensityMax = 100\nIntensityMin = -100\nLifeDamageRange = 100\n"
                      "HeatRangeMax = 400\nLightingRange = 800\nLightingThreshold = 20\nTempo = 1\nGrowthRate = 5\n"
                      "DeathRate = -1\nGrowthTime = 1000\n[HOTPOINT_TAGS]\nMakeBackdraft = 0\nSleepingThreshold = 0\n"
                      "[HOTPOINT_DAMAGE]\nUnitLifeDamage = 0\nUnitHeatDamage = 0\n");
        WriteFile("Data/Design/Fire/Smoke.class",
                  std::string("[ENTITY]\nType = SMOKEPOINT\n") + kEntityTypes +
                      "[SMOKEPOINT_PROPS]\nEnable = 1\nIntensityMax = 100\nHeatRange = 0\nInfluenceRange = 1200\n"
                      "FirstFlashoverTempo = -1\nFlashoverTempo = -1\n");
        const std::string opening = std::string("[ENTITY]\nType = ITEM\nFeaturesAuto = 1\n") + kEntityTypes +
                                    "[DAMAGE]\nMaxLifePoints = 100\nLifePoints = 100\nFireDamageCoef = 0\n";
        WriteFile("Data/Design/Item/Door.class",
                  opening + "[ITEM]\nType = 1\n[LOGICAL_STATE]\nS01__NAME = close\nS02__NAME = open\n");
        WriteFile("Data/Design/Item/Window.class", opening + "[ITEM]\nType = 2\n");
        OpenWorld();
    }

    aenEntity* Make(const char* name, const char* classPath, float x, float y)
    {
        aenEntity* e = world->GetEntityManager()->CreateEntity(name, classPath, 0, false, x, y, 0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    // Hangs the opening's leaf, a box of 1 x 0.2 x 2 m, on its position and has it enter the grid
    // again, so that the hot points around take it among the items they see. The item display that
    // gives openings their models comes later; the node stays the test's (the entity lets it go when
    // it is released).
    void GiveLeaf(const char* name)
    {
        auto node = std::make_unique<sgGraphic>();
        node->SetBoundingBox(mmAABB(-50, -10, 0, 50, 10, 200));
        node->SetBoundingSphere(mmSphere(mmPnt3<float>(0.0f, 0.0f, 100.0f), 110.0f));
        auto* position = dynamic_cast<sbCoEntityPosition*>(Named(name)->GetComponent(weCOMP_SB_ENTITY_POSITION));
        ASSERT_NE(position, nullptr) << name;
        sbSPosition pose;
        position->GetPosition(pose);
        position->AttachNode(node.get());
        position->Place(pose);
        position->RemoveFromGrid();
        position->AddToGrid();
        nodes.push_back(std::move(node));
    }
    aenEntity* Named(const char* name) { return world->GetEntityManager()->FindEntityByName(kxString(name)); }
    sfiCoHotPoint* Hot(const char* name)
    {
        aenEntity* e = Named(name);
        return e ? dynamic_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
    }
    sfiCoSmokePoint* Smoke(const char* name)
    {
        aenEntity* e = Named(name);
        return e ? dynamic_cast<sfiCoSmokePoint*>(e->GetComponent(weCOMP_SFI_SMOKE_POINT)) : nullptr;
    }
    sacCoItem* Item(const char* name)
    {
        aenEntity* e = Named(name);
        return e ? dynamic_cast<sacCoItem*>(e->GetComponent(weCOMP_SAC_ITEM)) : nullptr;
    }
    static sacCoDamageState* Life(sacCoItem* item)
    {
        return dynamic_cast<sacCoDamageState*>(item->GetEntity()->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    }
    bool DoorCellBlocked() const
    {
        const sbCell* cell = world->GetGridManager()->GetCell(20, 10);
        return cell && (cell->flags & sbCELL_BLOCKED) != 0;
    }
    sfiFireManager* Fire() { return world->GetSimuManager()->GetFireManager(); }


    std::vector<std::unique_ptr<sgGraphic>> nodes; // outlive the world's entities
};
} // namespace

TEST_F(awdBuildingFire, TheClosedRoomSleepsAndBurstsWhenItsDoorOpens)
{
    const char* mission = "Data\\Design\\Mission\\mission_house.mis";
    ASSERT_TRUE(world->LoadMission(mission, nullptr, nullptr, 18, false));

    // Room A (cells x 0 .. 19) burns behind the door at x 20.5 m; room B lies east of it. A2 and B
    // are within each other's reach, so only the closed door keeps them apart; the windows of room A
    // are within its points' reach of heat.
    Make("door", "Data\\Design\\Item\\Door.class", 2050.0f, 1000.0f);
    Make("window1", "Data\\Design\\Item\\Window.class", 1200.0f, 350.0f);
    Make("window2", "Data\\Design\\Item\\Window.class", 1700.0f, 1650.0f);
    Make("A1", "Data\\Design\\Fire\\RoomFire.class", 1200.0f, 1000.0f);
    Make("A2", "Data\\Design\\Fire\\RoomFire.class", 1700.0f, 1000.0f);
    Make("B", "Data\\Design\\Fire\\HallFire.class", 2400.0f, 1000.0f);
    Make("SA", "Data\\Design\\Fire\\Smoke.class", 1500.0f, 1000.0f);
    Make("SB", "Data\\Design\\Fire\\Smoke.class", 2600.0f, 1000.0f);
    ASSERT_NE(Item("door"), nullptr);
    ASSERT_TRUE(Item("door")->IsDoor());
    ASSERT_TRUE(Item("window1")->IsWindow());
    auto* states = dynamic_cast<sacCoLogicalState*>(Named("door")->GetComponent(weCOMP_SAC_LOGICAL_STATE));
    ASSERT_NE(states, nullptr);
    EXPECT_STREQ(states->GetCurrentStateName().GetText(), "close");
    const uint32_t doorUID = Named("door")->GetUID();
    EXPECT_TRUE(DoorCellBlocked()) << "the closed door blocks its cell";
    sfiHotPointLink* heat =
        Fire()->CreateHotPointLink(Named("A2"), Named("B"), sfiLINK_OPENING, sfiLINK_BOTH_WAYS);
    ASSERT_NE(heat, nullptr);
    heat->SetOpeningEntity(doorUID);
    sfiHotPointLink* smoke =
        Fire()->CreateHotPointLink(Named("SA"), Named("SB"), sfiLINK_OPENING, sfiLINK_BOTH_WAYS);
    ASSERT_NE(smoke, nullptr);
    smoke->SetOpeningEntity(doorUID);
    ASSERT_NE(Fire()->CreateHotPointLink(Named("SA"), Named("A1"), sfiLINK_GENERATOR, 0), nullptr);
    for (const char* name : {"A1", "A2"})
    {
        Hot(name)->SetIntensity(60.0f);
        Hot(name)->SetActivated(true);
        Hot(name)->SetFireState(sfiFIRE_GROWING);
    }

    // Saved and loaded back as a level file.
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(world->SaveMission("Data\\Design\\Mission\\house.level", &out, 18, false));
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(world->LoadMission(mission, "Data\\Design\\Mission\\house.level", &in, 18, false));
    EXPECT_TRUE(world->IsPaused());
    for (const char* name : {"A1", "A2", "B"})
        ASSERT_NE(Hot(name), nullptr) << name;
    for (const char* name : {"SA", "SB"})
        ASSERT_NE(Smoke(name), nullptr) << name;
    sacCoItem* door = Item("door");
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(door->IsDoor());
    EXPECT_EQ(Fire()->GetLinksManager().GetLinkCount(), 3u);
    EXPECT_TRUE(DoorCellBlocked()) << "and again once loaded";
    for (const char* name : {"door", "window1", "window2"})
        GiveLeaf(name);
    EXPECT_EQ(Hot("A1")->GetDamagedItems().size(), 3u) << "the windows and the door";
    EXPECT_EQ(Hot("A2")->GetDamagedItems().size(), 3u);
    EXPECT_TRUE(DoorCellBlocked());
    std::vector<uint32_t> backdrafts, bursts;
    door->AddBackdraftObserver(&backdrafts, &Record);
    door->AddBurstObserver(&bursts, &Record);

    // The player starts: the clock runs and so does the mission.
    RegisterGameLoop();
    world->SetPause(false);
    sbSimuSettings::s_Get()->runMode = 0;

    // The closed room heats up until the whole of it sleeps; the door keeps the other room out.
    for (int32_t i = 0; i < 400 && !Hot("A1")->IsSleeping(); ++i)
        Frame();
    ASSERT_TRUE(Hot("A1")->IsSleeping());
    EXPECT_TRUE(Hot("A2")->IsSleeping());
    EXPECT_TRUE(Hot("A1")->IsActivated()) << "a dormant fire stays alight";
    EXPECT_FALSE(Hot("B")->IsActivated());
    EXPECT_FALSE(Hot("B")->IsInfluencer(Hot("A2"))) << "the closed door";
    EXPECT_GT(Smoke("SA")->GetIntensity(), 0.0f) << "the fire fills its room with smoke";
    EXPECT_EQ(Smoke("SB")->GetIntensity(), 0.0f) << "none passes the closed door";
    const float sleepingAt = Hot("A1")->GetIntensity();
    for (int32_t i = 0; i < 25; ++i)
        Frame();
    EXPECT_EQ(Hot("A1")->GetIntensity(), sleepingAt) << "it stays dormant";
    EXPECT_TRUE(backdrafts.empty());

    // The door is opened through the state switch task.
    const iacTaskCreationContext& context = world->GetIAManager()->GetContext();
    ASSERT_NE(context.tasks, nullptr);
    sbTaskOwner open(context.tasks->Create(
        "TskSwitchState", sbArgList::Make(doorUID, 0u, static_cast<const char*>(nullptr), "OPEN", int32_t(1))));
    ASSERT_TRUE(open);
    ASSERT_FALSE(open->HasError());
    open->Start();
    EXPECT_TRUE(door->IsOpen());
    cglSFrameInfo step{};
    open->Process(&step);
    EXPECT_TRUE(open->IsFinished()) << "the state is reached";
    EXPECT_FALSE(DoorCellBlocked());
    for (int32_t i = 0; i < 5; ++i) // a step of the simulation at least
        Frame();

    // The backdraft: the sleeping points flare up at the door's intensity, the room's windows blow,
    // the point across the door is not lit by the burst, and the door hears it once.
    EXPECT_FALSE(Hot("A1")->IsSleeping());
    EXPECT_FALSE(Hot("A2")->IsSleeping());
    EXPECT_FALSE(Hot("A1")->GetMakeBackdraft()) << "a room bursts once";
    EXPECT_NEAR(Hot("A1")->GetIntensity(), door->GetAfterBackdraftIntensity(), 5.0f);
    for (const char* name : {"window1", "window2"})
        EXPECT_LE(Life(Item(name))->GetLifePoints(), 0.0f) << name;
    EXPECT_EQ(backdrafts, std::vector<uint32_t>{Named("A2")->GetUID()});
    EXPECT_EQ(bursts.size(), 1u);
    EXPECT_FALSE(Hot("B")->IsActivated()) << "the burst stops at the door";

    // Through the open door the rooms reach each other again, and the smoke escapes.
    for (int32_t i = 0; i < 100 && Smoke("SB")->GetIntensity() == 0.0f; ++i)
        Frame();
    EXPECT_TRUE(Hot("B")->IsInfluencer(Hot("A2")));
    EXPECT_GT(Smoke("SB")->GetIntensity(), 0.0f);
    for (int32_t i = 0; i < 400 && !Hot("B")->IsActivated(); ++i)
        Frame();
    EXPECT_TRUE(Hot("B")->IsActivated()) << "the fire spreads through the open door";
    EXPECT_EQ(bursts.size(), 1u);
}
