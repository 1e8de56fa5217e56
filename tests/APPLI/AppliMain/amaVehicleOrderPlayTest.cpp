// Fire vehicles ordered by the player, on the demo level in process through the real window loop
// (llvmpipe) at 640 x 480, seeded, once the station's crew stands beside its truck: the truck selected
// with a click on it and sent with a right click onto the wall of the house it faces is refused (the
// pointer shows it) and stays where it stood, out of the house; sent up a slope of the ground (the
// level's ground tile behind it tilted by the test), it stops on the slope tilted with it, resting on
// its wheels. BRIGADE_SHOTS=folder keeps pictures of both to look at.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "DISPLAY/DisplayLevel/dlGroundManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr uint32_t SEED = 20261217;
// The demo's house stands on this rectangle of the ground (cm); its eaves are 5 m up.
constexpr float HOUSE_X0 = 7200.0f, HOUSE_X1 = 8000.0f, HOUSE_Y0 = 6200.0f, HOUSE_Y1 = 7000.0f;

// Where pictures of the run go when BRIGADE_SHOTS names a folder (to look at them); none otherwise.
void Save(const amaPlayShot& shot, const char* name)
{
    const char* folder = std::getenv("BRIGADE_SHOTS");
    if (!folder || shot.rgb.empty())
        return;
    const std::string path = std::string(folder) + "/" + name + ".ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fprintf(f, "P6\n%d %d\n255\n", shot.width, shot.height);
        for (uint32_t p : shot.rgb)
        {
            const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
}
} // namespace

class amaVehicleOrderPlay : public amaCrewPlayFixture
{
protected:
    // How many points of the truck's footprint (its box's corners, the middles of its sides and its
    // centre, placed by its pose) stand over ground no vehicle drives on: under a building.
    int32_t PointsInBuildings() const
    {
        const aenEntity* e = Entities()->FindEntityByUID(truck->GetOwnerUID());
        const auto* position = static_cast<const sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
        const mmAABB& box = position->GetNodeBoundingBox();
        const sbSPosition pose = PoseOf(e);
        mmMatrix44 m;
        sbCoSimplePosition::s_BuildNodeMatrix(m, pose.position, pose.rotation);
        const sbGridManager* grid = controller->GetWorldManager()->GetSimuManager()->GetCellManager();
        int32_t count = 0;
        for (const float u : {0.0f, 0.5f, 1.0f})
            for (const float v : {0.0f, 0.5f, 1.0f})
            {
                mmPnt3<float> at;
                mmTransformPoint(at, m, mmPnt3<float>(box.min.x + u * (box.max.x - box.min.x),
                                                      box.min.y + v * (box.max.y - box.min.y), 0.0f));
                const sbCell* cell = grid->GetCell(sbWorldToCell(at.x), sbWorldToCell(at.y));
                count += cell && cell->vehicleSector == 0;
            }
        return count;
    }
};

TEST_F(amaVehicleOrderPlay, TheTruckSentOntoTheHousesWallIsRefusedAndStaysOutOfTheHouse)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Seed(SEED);
    ASSERT_TRUE(WaitForTruck(30.0f)) << "the demo station sends a truck with its crew";
    Settle();
    ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
    Hold();

    // The point of the house's wall nearest the truck, 2.5 m up and 30 cm into the wall.
    const mmPnt3<float> from = TruckAt();
    mmPnt3<float> wall(std::clamp(from.x, HOUSE_X0 + 30.0f, HOUSE_X1 - 30.0f),
                       std::clamp(from.y, HOUSE_Y0 + 30.0f, HOUSE_Y1 - 30.0f), 250.0f);
    // Seen from behind the truck, the truck and the wall in view.
    const mmPnt3<float> middle((from.x + wall.x) * 0.5f, (from.y + wall.y) * 0.5f, 0.0f);
    LookAt(middle, wall);

    // The truck selected with a click on it.
    {
        const auto [x, y] = Pixel(from + mmPnt3<float>(0, 0, 150));
        ASSERT_TRUE(OnScreen(x, y));
        PointTo(x, y);
        Click(SDL_BUTTON_LEFT, x, y);
    }
    ASSERT_EQ(Selection(), std::vector<uint32_t>{truck->GetOwnerUID()}) << "the click selects the truck";

    // The pointer on the wall: the order is refused there; the right click sends nothing.
    const auto [wx, wy] = Pixel(wall);
    ASSERT_TRUE(OnScreen(wx, wy));
    input->QueueMouseMove(wx + 20, wy);
    PointTo(wx, wy);
    Save(Capture(), "order_on_wall");
    EXPECT_EQ(PlayCursor()->GetMouseCursorKind(), v3CursorPlay::KIND_REFUSED) << "the red cross over the wall";
    input->QueueButton(SDL_BUTTON_RIGHT, true, wx, wy);
    input->QueueButton(SDL_BUTTON_RIGHT, false, wx, wy);
    Turn();

    // Half a minute of play: the truck is never inside the house.
    ASSERT_EQ(PointsInBuildings(), 0) << "the truck starts on open ground";
    int32_t most = 0;
    RunUntil(*controller, Now() + 30.0f, [&] {
        most = std::max(most, PointsInBuildings());
        return false;
    }, 200000);
    Hold();
    LookAt(middle, wall);
    Save(Capture(), "after_order");
    EXPECT_EQ(most, 0) << "points of the truck's footprint went into the house";
    const mmPnt3<float> to = TruckAt();
    EXPECT_LT(std::hypot(to.x - from.x, to.y - from.y), 100.0f) << "the refused order did not move the truck";
}

TEST_F(amaVehicleOrderPlay, TheTruckSentUpASlopeStopsOnItTiltedWithItsWheelsOnTheGround)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    Seed(SEED);
    ASSERT_TRUE(WaitForTruck(30.0f)) << "the demo station sends a truck with its crew";
    Settle();
    ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
    Hold();

    // The ground tile the truck stands on (the level's ground is cut in tiles of 25 m) turned about
    // its north edge so that it rises southward, away from the house: a slope of 5 degrees (the
    // level's cell heights stay those of the flat ground: the slope is kept low enough for the
    // wheels' ground picks, which start the truck's height above them, to find it from above).
    const mmPnt3<float> from = TruckAt();
    sgGraphic* tile = nullptr;
    for (sgGraphic* piece : display->GetLevelManager()->GetGroundManager()->GetMeshes())
    {
        const mmAABB box = piece->GetBoundingBox();
        if (from.x > box.min.x && from.x < box.max.x && from.y > box.min.y && from.y < box.max.y)
            tile = piece;
    }
    ASSERT_NE(tile, nullptr) << "a ground tile under the truck";
    const float edge = tile->GetBoundingBox().max.y, south = tile->GetBoundingBox().min.y;
    const float slope = 5.0f * 3.14159265f / 180.0f;
    {
        mmMatrix44 turn;
        turn.SetRotationX(-slope);
        turn.SetTranslation(mmPnt3<float>(0.0f, edge - edge * std::cos(slope), edge * std::sin(slope)));
        tile->SetLocalMatrix(turn);
    }
    const auto groundAt = [&](float y) { return (edge - y) * std::tan(slope); };

    // Seen from the east, the truck and the slope south of it in view.
    const mmPnt3<float> goal(from.x, edge - 1300.0f, groundAt(edge - 1300.0f));
    const mmPnt3<float> middle(from.x, (from.y + goal.y) * 0.5f, groundAt((from.y + goal.y) * 0.5f));
    LookAt(middle, middle + mmPnt3<float>(-100.0f, 0.0f, 0.0f));
    {
        const auto [x, y] = Pixel(from + mmPnt3<float>(0, 0, 150));
        ASSERT_TRUE(OnScreen(x, y));
        PointTo(x, y);
        Click(SDL_BUTTON_LEFT, x, y);
    }
    ASSERT_EQ(Selection(), std::vector<uint32_t>{truck->GetOwnerUID()}) << "the click selects the truck";
    const auto [gx, gy] = Pixel(goal);
    ASSERT_TRUE(OnScreen(gx, gy));
    input->QueueMouseMove(gx + 20, gy);
    PointTo(gx, gy);
    EXPECT_EQ(PlayCursor()->GetMouseCursorKind(), v3CursorPlay::KIND_MOVE) << "open ground";
    input->QueueButton(SDL_BUTTON_RIGHT, true, gx, gy);
    input->QueueButton(SDL_BUTTON_RIGHT, false, gx, gy);
    Turn();

    // Until it has stood still for 3 s (a minute at most).
    sbSPosition last;
    float since = Now();
    RunUntil(*controller, Now() + 60.0f, [&] {
        const sbSPosition pose = PoseOf(Entities()->FindEntityByUID(truck->GetOwnerUID()));
        if (std::hypot(pose.x - last.x, pose.y - last.y) > 1.0f)
            last = pose, since = Now();
        return Now() - since >= 3.0f;
    }, 200000);
    Hold();
    const sbSPosition pose = PoseOf(Entities()->FindEntityByUID(truck->GetOwnerUID()));
    ASSERT_LT(pose.y, edge - 1000.0f) << "the truck drove 10 m and more up the slope";

    // Its wheels' contact points (each wheel's x and y at the body's floor, placed by its pose) on the
    // slope: at least three touch it (to 3 cm) and none is in it; its body leans as the slope.
    mmMatrix44 m;
    sbCoSimplePosition::s_BuildNodeMatrix(m, pose.position, pose.rotation);
    const auto* unit = dynamic_cast<const sacCoUnit*>(truck);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->GetWheelPositions().size(), 4u) << "the truck's model has its four wheels";
    int32_t touching = 0;
    for (const mmPnt3<float>& wheel : unit->GetWheelPositions())
    {
        mmPnt3<float> at;
        mmTransformPoint(at, m, mmPnt3<float>(wheel.x, wheel.y, 0.0f));
        const float gap = at.z - groundAt(at.y);
        EXPECT_GT(gap, -3.0f) << "a wheel in the ground";
        touching += std::fabs(gap) < 3.0f;
    }
    EXPECT_GE(touching, 3);
    mmPnt3<float> up, origin;
    mmTransformPoint(up, m, mmPnt3<float>(0, 0, 100));
    mmTransformPoint(origin, m, mmPnt3<float>(0, 0, 0));
    const mmPnt3<float> lean = mmNormalize(up - origin);
    EXPECT_NEAR(std::acos(lean.z), slope, 0.01f) << "tilted as the slope";
    EXPECT_GT(lean.y, 0.0f) << "leaning toward the slope's foot, north";
    LookAt(pose.position, pose.position + mmPnt3<float>(-100.0f, 0.0f, 0.0f));
    Save(Capture(), "truck_on_slope");
}
