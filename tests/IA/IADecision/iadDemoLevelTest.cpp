// The shipped demo level, loaded as "-load mission_demo.level" loads it and played headless in run
// mode 0: the script dispatches its station, whose truck drives from its start location to its end
// location with the firemen seated aboard and lets them out there (the arrival's move and debark
// orders); they stand beside the truck, each in a cell of his own. Then a lit hot point of the type-A
// class in front of one of them, the crew ordered onto it as the interface orders a selection, is put
// out.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace fs = std::filesystem;

sbCoSimplePosition& PositionOf(weEntity* entity)
{
    return *static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
}

float Planar(const sbSPosition& a, const sbSPosition& b)
{
    return std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
}

class iadDemoLevel : public tsGameFixture
{
protected:
    // The fixed steps of the shipped level, for up to 200 000 frames.
    template <class Done>
    static void RunUntil(amaMainController& controller, float seconds, Done done)
    {
        tsGameFixture::RunUntil(controller, seconds, done, 200000);
    }
    // The station's dispatch within 30 s: the truck, once it carries its crew (noted in `crew`); null
    // when it does not come.
    static const sacCoSimuActor* WaitForTruck(amaMainController& controller, aenEntityManager* entities,
                                              std::vector<uint32_t>& crew)
    {
        const sacCoSimuActor* truck = nullptr;
        RunUntil(controller, 30.0f, [&] {
            aenEntity* e = entities->FindEntityByName(kxString("truck1"));
            auto* unit = e ? dynamic_cast<sacCoSimuActor*>(e->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
            if (unit && !unit->GetPassengers().empty())
            {
                truck = unit;
                crew.assign(unit->GetPassengers().begin(), unit->GetPassengers().end());
            }
            return truck != nullptr;
        });
        return truck;
    }
};

TEST_F(iadDemoLevel, DebarkedFiremenOfTheShippedLevelPutOutAFireInFrontOfThem)
{
    {
        amaMainApplication application;
        amaMainController* controller = StartLevel(application, 1);
        ASSERT_NE(controller, nullptr);
        aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();

        // The station's dispatch: a truck with its firemen aboard.
        std::vector<uint32_t> crew;
        const sacCoSimuActor* truck = WaitForTruck(*controller, entities, crew);
        ASSERT_NE(truck, nullptr) << "the demo station sends a truck with its crew";
        ASSERT_FALSE(crew.empty());
        for (uint32_t uid : crew)
        {
            aenEntity* man = entities->FindEntityByUID(uid);
            ASSERT_NE(man, nullptr);
            EXPECT_EQ(man->GetType(), sbENTITY_FIREMAN);
        }

        // On arrival at its end location the truck lets its crew out; they settle beside it.
        aenEntity* end = entities->FindEntityByName(kxString("locend1_1"));
        ASSERT_NE(end, nullptr);
        const float dispatched = controller->GetScheduler()->GetSimulatedTime();
        // Out, every fireman standing where he stood three seconds before.
        auto standing = [&] {
            std::vector<sbSPosition> poses;
            for (uint32_t uid : crew)
                if (aenEntity* man = entities->FindEntityByUID(uid))
                {
                    poses.emplace_back();
                    PositionOf(man).GetPosition(poses.back());
                }
            return poses;
        };
        std::vector<sbSPosition> last;
        float since = 0.0f;
        bool settled = false;
        RunUntil(*controller, dispatched + 120.0f, [&] {
            const float now = controller->GetScheduler()->GetSimulatedTime();
            if (!truck->GetPassengers().empty())
                return false;
            std::vector<sbSPosition> poses = standing();
            bool same = poses.size() == last.size();
            for (size_t i = 0; same && i < poses.size(); ++i)
                same = Planar(poses[i], last[i]) < 1.0f;
            if (!same)
            {
                last = std::move(poses);
                since = now;
            }
            settled = now - since >= 3.0f;
            return settled;
        });
        ASSERT_TRUE(truck->GetPassengers().empty()) << "the truck lets its crew out on arrival";
        ASSERT_TRUE(settled) << "the whole crew gets out and stands still";
        {
            sbSPosition at, goal;
            PositionOf(truck->GetEntity()).GetPosition(at);
            PositionOf(end).GetPosition(goal);
            EXPECT_LT(Planar(at, goal), 500.0f) << "the truck stops at its end location";
            aenEntity* man = nullptr;
            sbSPosition pose;
            for (uint32_t uid : crew)
            {
                man = entities->FindEntityByUID(uid);
                ASSERT_NE(man, nullptr);
                PositionOf(man).GetPosition(pose);
                EXPECT_LT(Planar(pose, at), 1000.0f) << "each fireman stands beside the truck";
                EXPECT_GT(Planar(pose, at), 100.0f) << "and not inside it";
            }
            // Each in a cell of his own: they step out apart, not onto one spot.
            std::set<std::pair<int32_t, int32_t>> cells;
            for (const sbSPosition& p : standing())
                cells.emplace(sbWorldToCell(p.position.x), sbWorldToCell(p.position.y));
            EXPECT_EQ(cells.size(), crew.size()) << "the firemen stand apart";
            // Within his hose's reach (100 to 800 cm), on open ground on the far side from the truck.
            const float away = Planar(pose, at);
            ASSERT_GT(away, 1.0f);
            const float fx = pose.position.x + 400.0f * (pose.position.x - at.position.x) / away;
            const float fy = pose.position.y + 400.0f * (pose.position.y - at.position.y) / away;
            aenEntity* fire = entities->CreateEntity("demo_fire", "Data\\Design\\Fire\\HotPoint_A.class", 0, false,
                                                     fx, fy, 0.0f, 0.0f, 0.0f, 0.0f);
            ASSERT_NE(fire, nullptr);
            auto* hot = static_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT));
            ASSERT_NE(hot, nullptr);
            constexpr int32_t half = sfiAttackZone::HALF_WIDTH;
            for (int32_t dy = -half; dy <= half; ++dy)
                for (int32_t dx = -half; dx <= half; ++dx)
                    hot->GetAttackZone().SetFlag(dx, dy, 0, true);
            wpProperty* intensity = fire->GetPropertySet()->GetProperty("HOTPOINT_PROPS", "CurrentIntensity");
            ASSERT_NE(intensity, nullptr);
            const kxString lit("50");
            ASSERT_TRUE(intensity->FromString(&lit));

            // The crew ordered onto it, as the interface orders a selection.
            awdGameCommandsManager::UnitList units;
            for (uint32_t uid : crew)
                units.push_back(uid);
            controller->GetWorldManager()->GetGameCommandsManager()->CmdAttackFire(units, fire->GetUID(), 0);
            bool attacked = false;
            const float lighted = controller->GetScheduler()->GetSimulatedTime();
            RunUntil(*controller, lighted + 60.0f, [&] {
                for (uint32_t uid : crew)
                    if (aenEntity* e = entities->FindEntityByUID(uid))
                        if (auto* stack = static_cast<iacCoCommandStack*>(e->GetComponent(weCOMP_IAC_COMMAND_STACK)))
                        {
                            const sbCommand* head = stack->GetCurrent();
                            attacked |= head && head->GetName().EqualsNoCase("CmdAttackFire");
                        }
                return hot->GetIntensity() <= 0.0f;
            });
            EXPECT_TRUE(attacked) << "the crew takes the order";
            EXPECT_LE(hot->GetIntensity(), 0.0f) << "and puts the fire out";
        }
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}
} // namespace

namespace
{
// Let out of the parked truck, the crew stands beside it on the side the start camera sees, each on a
// cell of his own outside the truck's (which hold it as a vehicle's), and stands still without orders;
// ordered aboard again, all of them board. The truck's cells took no occupation flag, so the crew was
// let out into its body; and a fireman sharing a cell was sent to where he stood, arrived without a
// step and was sent again, for as long as nobody gave him an order.
TEST_F(iadDemoLevel, TheCrewStandsBesideTheTruckInViewStillAndBoardsItAgain)
{
    {
        amaMainApplication application;
        amaMainController* controller = StartLevel(application, 1);
        ASSERT_NE(controller, nullptr);
        aenEntityManager* entities = controller->GetWorldManager()->GetEntityManager();
        std::vector<uint32_t> crew;
        const sacCoSimuActor* truck = WaitForTruck(*controller, entities, crew);
        ASSERT_NE(truck, nullptr);
        const auto head = [&](uint32_t uid) -> const sbCommand* {
            aenEntity* man = entities->FindEntityByUID(uid);
            auto* stack = man ? static_cast<iacCoCommandStack*>(man->GetComponent(weCOMP_IAC_COMMAND_STACK)) : nullptr;
            return stack ? stack->GetCurrent() : nullptr;
        };
        // Out, then 20 s more: each move any of them takes from then on is counted with its place.
        RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 120.0f,
                 [&] { return truck->GetPassengers().empty(); });
        ASSERT_TRUE(truck->GetPassengers().empty()) << "the truck lets its crew out";
        RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 10.0f, [] { return false; });
        std::vector<const sbCommand*> last(crew.size(), nullptr);
        std::vector<int> moves(crew.size(), 0);
        for (size_t i = 0; i < crew.size(); ++i)
            last[i] = head(crew[i]);
        RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 20.0f, [&] {
            for (size_t i = 0; i < crew.size(); ++i)
            {
                const sbCommand* current = head(crew[i]);
                if (current != last[i] && current && current->GetName().EqualsNoCase("CmdMoveTo"))
                    ++moves[i];
                last[i] = current;
            }
            return false;
        });
        for (size_t i = 0; i < crew.size(); ++i)
        {
            sbSPosition pose;
            PositionOf(entities->FindEntityByUID(crew[i])).GetPosition(pose);
            EXPECT_EQ(moves[i], 0) << crew[i] << " was sent on " << moves[i] << " moves while standing at "
                                   << pose.position.x << ", " << pose.position.y;
            const sbCommand* current = head(crew[i]);
            EXPECT_TRUE(!current || !current->GetName().EqualsNoCase("CmdMoveTo")) << crew[i] << " holds a move";
        }
        // Beside the truck, on its side toward the start camera, each on a cell of his own, none on
        // one of the truck's cells.
        auto* truckPosition = static_cast<sbCoEntityPosition*>(truck->GetEntity()->GetComponent(weCOMP_SB_ENTITY_POSITION));
        aenEntity* camera = entities->FindEntityByName(kxString("Cam_StartPos"));
        ASSERT_NE(camera, nullptr);
        sbSPosition truckAt, cameraAt;
        truckPosition->GetPosition(truckAt);
        PositionOf(camera).GetPosition(cameraAt);
        uint16_t gx = 0, gy = 0;
        truckPosition->GetGridCell(gx, gy);
        const sbGridManager* grid = controller->GetWorldManager()->GetSimuManager()->GetCellManager();
        std::set<std::pair<int32_t, int32_t>> truckCells, crewCells;
        ASSERT_FALSE(truckPosition->GetFootprint().empty());
        for (const sbFootprintCell& cell : truckPosition->GetFootprint())
        {
            truckCells.emplace(gx + cell.dx, gy + cell.dy);
            EXPECT_NE(grid->GetCell(gx + cell.dx, gy + cell.dy)->flags & sbCELL_OCCUPATION_2, 0)
                << "the truck's cell " << gx + cell.dx << "," << gy + cell.dy << " holds it as a vehicle";
        }
        for (uint32_t uid : crew)
        {
            sbSPosition pose;
            PositionOf(entities->FindEntityByUID(uid)).GetPosition(pose);
            const std::pair<int32_t, int32_t> cell(sbWorldToCell(pose.position.x), sbWorldToCell(pose.position.y));
            crewCells.insert(cell);
            EXPECT_EQ(truckCells.count(cell), 0u) << uid << " stands in the truck's cell " << cell.first << "," << cell.second;
            EXPECT_LT(Planar(pose, truckAt), 1000.0f) << uid << " stands beside the truck";
            // The camera's line to him crosses none of the truck's cells.
            for (int k = 0; k <= 100; ++k)
            {
                const float t = float(k) / 100.0f;
                const std::pair<int32_t, int32_t> on(sbWorldToCell(cameraAt.position.x + t * (pose.position.x - cameraAt.position.x)),
                                                     sbWorldToCell(cameraAt.position.y + t * (pose.position.y - cameraAt.position.y)));
                if (truckCells.count(on))
                {
                    ADD_FAILURE() << uid << " stands behind the truck from the start camera";
                    break;
                }
            }
        }
        EXPECT_EQ(crewCells.size(), crew.size()) << "the firemen stand apart";
        // Back aboard, as the interface orders a selection into the truck.
        controller->GetWorldManager()->GetGameCommandsManager()->CmdEmbark(
            awdGameCommandsManager::UnitList(crew.begin(), crew.end()), truck->GetEntity()->GetUID(), 0);
        RunUntil(*controller, controller->GetScheduler()->GetSimulatedTime() + 30.0f,
                 [&] { return truck->GetPassengers().size() == crew.size(); });
        EXPECT_EQ(truck->GetPassengers().size(), crew.size()) << "the whole crew boards the truck again";
    }
    kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
}
} // namespace
