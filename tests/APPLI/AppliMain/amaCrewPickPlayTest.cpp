// The crew of the demo as the player meets it once it stands still beside its truck, in process
// through the real window loop (llvmpipe), seeded: at 800 x 600 and 1024 x 768 a click on a fireman's
// chest, legs or head selects him, a click on the ground beside him within his picking box (140 x 140
// x 200 cm) selects the man whose box is nearest, a click on the grass clearly beyond every box selects
// nobody and a click on the truck's body selects the truck; at 640 x 480 his green see-through outline
// shows only where something hides him (the truck), never at his feet in the open.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t SEED = 20261215;

int32_t Channel(uint32_t p, int shift) { return int32_t((p >> shift) & 0xFF); }
// The people's see-through colour (64, 255, 0) where it is drawn opaque (near the ground).
bool IsGhostGreen(uint32_t p)
{
    return std::abs(Channel(p, 16) - 64) <= 16 && Channel(p, 8) >= 235 && Channel(p, 0) <= 24;
}
bool IsGrass(uint32_t p) { return Channel(p, 8) > Channel(p, 16) + 8 && Channel(p, 8) > Channel(p, 0) + 8; }

struct ScreenBox
{
    int32_t left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    void Add(int32_t x, int32_t y)
    {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
};
} // namespace

class amaCrewPick : public amaCrewPlayFixture
{
protected:
    // The crew out of its truck and standing still, the play view held (the start camera's view).
    void CrewStandsStill(amaMainApplication& application)
    {
        ASSERT_TRUE(Start(application));
        Seed(SEED);
        ASSERT_TRUE(WaitForTruck(30.0f)) << "the demo station sends a truck with its crew";
        Settle();
        ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
        ASSERT_GE(crew.size(), 3u) << "the truck brings a crew of three";
        people = crew;
        if (const aenEntity* scout = Entities()->FindEntityByName(kxString("demo_scout")))
            people.push_back(scout->GetUID()); // the script's own fireman, walking on the square
        Hold();
        Turn(3);
    }
    std::vector<uint32_t> people; // the crew and the script's scout

    static duCoUnit* UnitOf(const aenEntity* e)
    {
        return e ? static_cast<duCoUnit*>(e->GetComponent(weCOMP_DU_UNIT)) : nullptr;
    }
    // The man's picking box, in his actor's frame.
    static const mmAABB& PickingBoxOf(const aenEntity* man)
    {
        return static_cast<const geFireman*>(UnitOf(man)->GetActor())->GetPickingBox();
    }
    // Where the ray meets the man's picking box under his actor, if it does.
    static bool HitsBox(const mmLine& ray, const aenEntity* man, mmPnt3<float>& at)
    {
        const duCoUnit* unit = UnitOf(man);
        if (!unit || !unit->GetActor() || unit->GetActor()->GetClassId() != geFireman::CLASS_ID)
            return false;
        const mmMatrix44& world = unit->GetActor()->GetWorldMatrix();
        mmPnt3<float> local;
        if (!geRayBoxHit(local, geRay{ray.origin, ray.direction}, world, PickingBoxOf(man)))
            return false;
        mmTransformPoint(at, world, local);
        return true;
    }
    // The pick ray through the pixel, as the display casts it for the pointer there.
    mmLine RayThrough(int32_t x, int32_t y) const
    {
        dwCursorManager* cursors = display->GetCursorManager();
        cursors->SetPointer(x, y);
        mmLine ray;
        EXPECT_TRUE(cursors->ComputePickRay(ray, *display->GetCurrentCamera()));
        return ray;
    }
    // The man (of the crew, or the scout) whose picking box the ray through the pixel meets nearest the
    // eye; 0 for none.
    uint32_t NearestBox(int32_t x, int32_t y) const
    {
        const mmLine ray = RayThrough(x, y);
        uint32_t nearest = 0;
        float best = FLT_MAX;
        for (uint32_t uid : people)
        {
            mmPnt3<float> at;
            if (HitsBox(ray, Entities()->FindEntityByUID(uid), at) && (at - ray.origin).Length() < best)
            {
                best = (at - ray.origin).Length();
                nearest = uid;
            }
        }
        return nearest;
    }
    // The screen box of the man's figure, from the eight corners of his body's box.
    ScreenBox FigureOnScreen(const aenEntity* man) const
    {
        ScreenBox box;
        const duCoUnit* unit = UnitOf(man);
        const mmPnt3<float>& lo = unit->GetMeshBoxMin();
        const mmPnt3<float>& hi = unit->GetMeshBoxMax();
        for (int i = 0; i < 8; ++i)
        {
            mmPnt3<float> corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z), world;
            mmTransformPoint(world, unit->GetActor()->GetWorldMatrix(), corner);
            const auto [px, py] = Pixel(world);
            box.Add(px, py);
        }
        return box;
    }
    // The screen box of the man's picking box, from its eight corners.
    ScreenBox PickingBoxOnScreen(const aenEntity* man) const
    {
        ScreenBox box;
        const mmAABB& pick = PickingBoxOf(man);
        for (int i = 0; i < 8; ++i)
        {
            mmPnt3<float> corner(i & 1 ? pick.max.x : pick.min.x, i & 2 ? pick.max.y : pick.min.y,
                                 i & 4 ? pick.max.z : pick.min.z),
                world;
            mmTransformPoint(world, UnitOf(man)->GetActor()->GetWorldMatrix(), corner);
            const auto [px, py] = Pixel(world);
            box.Add(px, py);
        }
        return box;
    }
    void SetGhost(bool on)
    {
        wpProperty* p = display->GetPropertySet()->GetProperty("FX", "FxGhostEnable");
        ASSERT_NE(p, nullptr);
        kxString text(on ? "1" : "0");
        ASSERT_TRUE(p->FromString(&text));
    }
};

// The same at the screen sizes a player plays at.
class amaCrewPickAtSize : public amaCrewPick, public testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp(); // the size of the parameter, not the play tests' 640 x 480
        SetScreenSize(GetParam().first, GetParam().second);
    }
    // The pixel of a point in the man's own frame (x to his right side, z up, cm).
    std::pair<int32_t, int32_t> PixelOnMan(const aenEntity* man, const mmPnt3<float>& local) const
    {
        mmPnt3<float> world;
        mmTransformPoint(world, UnitOf(man)->GetActor()->GetWorldMatrix(), local);
        return Pixel(world);
    }
    // The distance along the ray to the nearest triangle of the man's drawn figure (his model's meshes,
    // which carry his entity); FLT_MAX where the ray misses it.
    static float FigureDistance(const mmLine& ray, sgINode& node, const aenEntity* man)
    {
        float best = FLT_MAX;
        for (int32_t i = 0; i < node.GetChildCount(); ++i)
        {
            sgINode* child = node.GetChild(i);
            if (!child)
                continue;
            if (child->GetClassId() == sgCLASS_MESH && child->GetUserData() == reinterpret_cast<uintptr_t>(man))
            {
                uint32_t result = 0;
                sgMeshHit hit;
                sgMesh::ActionPicking(*child, ray, result, hit);
                if (hit.found)
                {
                    mmPnt3<float> at;
                    mmTransformPoint(at, child->GetWorldMatrix(), hit.point);
                    best = std::min(best, (at - ray.origin).Length());
                }
            }
            best = std::min(best, FigureDistance(ray, *child, man));
        }
        return best;
    }
    // The man of the crew whose figure is drawn at the pixel (the nearest the ray meets); 0 for none.
    uint32_t FigureAt(int32_t x, int32_t y) const
    {
        const mmLine ray = RayThrough(x, y);
        uint32_t nearest = 0;
        float best = FLT_MAX;
        for (uint32_t uid : crew)
        {
            const aenEntity* man = Entities()->FindEntityByUID(uid);
            const float d = FigureDistance(ray, *UnitOf(man)->GetActor(), man);
            if (d < best)
                best = d, nearest = uid;
        }
        return nearest;
    }
    // Whether the pick under the pointer met a man's drawn figure.
    bool FigureUnderPointer() const
    {
        for (const dwPickedNodeInfos& hit : display->GetCursorManager()->GetPickedNodes())
            if (hit.figure)
                return true;
        return false;
    }
};

// At the start camera's view, the crew standing by its truck as it stepped out: a click on a man's
// chest, legs or head selects him, whatever other man's picking box lies in front of him on the
// screen; a click on the ground beside his feet, within his box and on no figure, selects the man whose
// box is nearest; a click on the grass beyond every box selects nobody; a click on the truck's body
// where no man's box is in front of it selects the truck.
TEST_P(amaCrewPickAtSize, AClickOnAFiremansFigureSelectsHimTheGroundWithinHisBoxTooTheTruckByItsBody)
{
    amaMainApplication application;
    ASSERT_NO_FATAL_FAILURE(CrewStandsStill(application));
    ASSERT_EQ(engine->GetBackBufferWidth(), GetParam().first);
    const amaPlayShot view = Capture();
    ASSERT_FALSE(view.rgb.empty());
    dwCursorSelection* highlighter = display->GetCursorManager()->GetSelectionCursor();
    const aenEntity* truckEntity = Entities()->FindEntityByUID(truck->GetOwnerUID());
    ASSERT_NE(truckEntity, nullptr);
    int32_t beside = 0, grass = 0, boxInFront = 0;
    for (uint32_t uid : crew)
    {
        const aenEntity* man = Entities()->FindEntityByUID(uid);
        ASSERT_NE(man, nullptr);
        // Points of his figure in his own frame (his chest, his thighs and calves, his face), the first
        // of each part where his figure is what is drawn (not hidden by a man in front of him).
        const struct
        {
            const char* name;
            std::vector<mmPnt3<float>> at;
        } parts[] = {
            {"chest", {{0.0f, 0.0f, 130.0f}, {-9.0f, 0.0f, 130.0f}, {9.0f, 0.0f, 130.0f}, {0.0f, 0.0f, 148.0f},
                       {0.0f, 0.0f, 112.0f}}},
            {"legs", {{10.0f, 0.0f, 65.0f}, {-10.0f, 0.0f, 65.0f}, {10.0f, 0.0f, 80.0f}, {-10.0f, 0.0f, 80.0f},
                      {10.0f, 0.0f, 30.0f}, {-10.0f, 0.0f, 30.0f}}},
            {"head", {{0.0f, 0.0f, 174.0f}, {0.0f, 0.0f, 182.0f}, {-6.0f, 0.0f, 168.0f}, {6.0f, 0.0f, 168.0f}}}};
        for (const auto& part : parts)
        {
            int32_t x = -1, y = -1;
            for (const mmPnt3<float>& at : part.at)
            {
                const auto [px, py] = PixelOnMan(man, at);
                if (OnScreen(px, py) && FigureAt(px, py) == uid)
                {
                    x = px, y = py;
                    break;
                }
            }
            SCOPED_TRACE(testing::Message() << "fireman " << uid << "'s " << part.name << " at " << x << "," << y);
            ASSERT_GE(x, 0) << "his " << part.name << " is in view";
            boxInFront += NearestBox(x, y) != uid;
            PointTo(x, y);
            EXPECT_TRUE(FigureUnderPointer()) << "the pointer is on his figure";
            Click(SDL_BUTTON_LEFT, x, y);
            EXPECT_EQ(Selection(), std::vector<uint32_t>{uid}) << "the man clicked on";
            EXPECT_TRUE(highlighter->IsSelected(Entities()->FindEntityByUID(uid))) << "his selection mark";
        }
        // The ground 45 cm to a side of his feet (or before or behind them), within his box, where the
        // pointer meets no man's figure: the man whose box is nearest under the pointer.
        for (const mmPnt3<float>& at : {mmPnt3<float>(45.0f, 0.0f, 0.0f), mmPnt3<float>(-45.0f, 0.0f, 0.0f),
                                        mmPnt3<float>(0.0f, -45.0f, 0.0f), mmPnt3<float>(0.0f, 45.0f, 0.0f)})
        {
            const auto [x, y] = PixelOnMan(man, at);
            if (!OnScreen(x, y))
                continue;
            PointTo(x, y);
            const uint32_t expected = NearestBox(x, y);
            if (FigureUnderPointer() || expected == 0)
                continue;
            SCOPED_TRACE(testing::Message() << "the ground beside fireman " << uid << " at " << x << "," << y);
            beside += expected == uid;
            Click(SDL_BUTTON_LEFT, x, y);
            EXPECT_EQ(Selection(), std::vector<uint32_t>{expected}) << "the man whose box is nearest";
        }
        // The grass beside his picking box's drawn extent, at his waist's height on the screen, 12 or
        // 24 pixels right or left of it and clear of every man's box: a click there deselects.
        const int32_t wy = PixelOnMan(man, mmPnt3<float>(0.0f, 0.0f, 80.0f)).second;
        const ScreenBox own = PickingBoxOnScreen(man);
        const auto clearOfTheCrew = [&](int32_t gx, int32_t gy) {
            for (uint32_t other : people)
            {
                const ScreenBox b = PickingBoxOnScreen(Entities()->FindEntityByUID(other));
                if (gx >= b.left - 12 && gx <= b.right + 12 && gy >= b.top - 12 && gy <= b.bottom + 12)
                    return false;
            }
            return true;
        };
        int32_t gx = -1;
        for (const int32_t x : {own.right + 12, own.right + 24, own.left - 12, own.left - 24})
            if (OnScreen(x, wy) && IsGrass(view.At(x, wy)) && clearOfTheCrew(x, wy) && NearestBox(x, wy) == 0)
            {
                PointTo(x, wy);
                if (display->GetCursorManager()->GetPickedEntity() == truckEntity)
                    continue; // the edge of the truck's body, drawn against the grass
                gx = x;
                break;
            }
        if (gx < 0)
            continue;
        SCOPED_TRACE(testing::Message() << "the grass beside fireman " << uid << " at " << gx << "," << wy);
        ++grass;
        Click(SDL_BUTTON_LEFT, gx, wy);
        EXPECT_EQ(Selection(), std::vector<uint32_t>{}) << "nobody's box is there";
    }
    std::printf("%d clicks on a man's figure where another man's box lies in front of it\n", int(boxInFront));
    EXPECT_GT(boxInFront, 0) << "the crew stands so close that a man's box lies in front of another's figure";
    EXPECT_GT(beside, 0) << "the ground beside a man within his box";
    EXPECT_GT(grass, 0) << "open grass beyond a fireman's box";

    // The truck's body where no man's box lies in front of it: a grid over its side facing the camera.
    sgINode* truckNode = UnitOf(truckEntity)->GetActor();
    int32_t body = 0;
    for (int32_t i = -2; i <= 2 && body < 3; ++i)
        for (const float height : {120.0f, 200.0f})
        {
            mmPnt3<float> world;
            mmTransformPoint(world, truckNode->GetWorldMatrix(), mmPnt3<float>(0.0f, float(i) * 120.0f, height));
            const auto [x, y] = Pixel(world);
            if (!OnScreen(x, y) || NearestBox(x, y) != 0)
                continue;
            PointTo(x, y);
            if (display->GetCursorManager()->GetPickedEntity() != truckEntity)
                continue; // the pointer is off the truck's drawn body there
            SCOPED_TRACE(testing::Message() << "the truck's body at " << x << "," << y);
            ++body;
            Click(SDL_BUTTON_LEFT, x, y);
            EXPECT_EQ(Selection(), std::vector<uint32_t>{truck->GetOwnerUID()}) << "the truck";
        }
    EXPECT_GT(body, 0) << "the truck's body in view clear of the crew's boxes";

    // Each man seen low from the crew's side with the truck behind him: the pointer's line runs on
    // through the truck after his chest; the truck's actor is no hit of its own, so the click still
    // selects him.
    for (uint32_t uid : crew)
    {
        const aenEntity* man = Entities()->FindEntityByUID(uid);
        const mmPnt3<float> at = PoseOf(man).position, truckAt = TruckAt();
        const mmPnt3<float> along = mmNormalize(mmPnt3<float>(truckAt.x - at.x, truckAt.y - at.y, 0.0f));
        const mmPnt3<float> eye(at.x - along.x * 900.0f, at.y - along.y * 900.0f, at.z + 250.0f);
        ASSERT_TRUE(v3CameraManager::s_GetInstance()->GetPlayCamera()->SetView(eye, at + mmPnt3<float>(0, 0, 90.0f)));
        Turn(3);
        const auto [x, y] = PixelOnMan(man, mmPnt3<float>(0.0f, 0.0f, 130.0f));
        SCOPED_TRACE(testing::Message() << "fireman " << uid << "'s chest before the truck at " << x << "," << y);
        ASSERT_TRUE(OnScreen(x, y));
        PointTo(x, y);
        Click(SDL_BUTTON_LEFT, x, y);
        EXPECT_EQ(Selection(), std::vector<uint32_t>{uid}) << "the man clicked on, not the truck behind";
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, amaCrewPickAtSize,
                         testing::Values(std::make_pair(800, 600), std::make_pair(1024, 768)),
                         [](const testing::TestParamInfo<std::pair<int32_t, int32_t>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST_F(amaCrewPick, TheGreenSeeThroughOutlineShowsWhereTheTruckHidesAManNeverAtTheFeetOfTheCrewInTheOpen)
{
    amaMainApplication application;
    ASSERT_NO_FATAL_FAILURE(CrewStandsStill(application));
    // The camera on the crew's side of the truck, so that nothing stands between it and the men; the
    // standing men sway on their feet while the clock runs: every frame over two sways is looked at.
    ASSERT_NO_FATAL_FAILURE(LookAt(CrewCentre(), TruckAt()));
    controller->GetWorldManager()->SetPause(false);
    int32_t frames = 0, green = 0;
    for (int i = 0; i < 40; ++i)
    {
        const amaPlayShot shot = Capture();
        ASSERT_FALSE(shot.rgb.empty());
        ++frames;
        for (uint32_t uid : crew)
        {
            ScreenBox box = FigureOnScreen(Entities()->FindEntityByUID(uid));
            for (int32_t y = std::max(0, box.top - 8); y <= std::min(shot.height - 1, box.bottom + 8); ++y)
                for (int32_t x = std::max(0, box.left - 8); x <= std::min(shot.width - 1, box.right + 8); ++x)
                    green += IsGhostGreen(shot.At(x, y));
        }
    }
    controller->GetWorldManager()->SetPause(true);
    EXPECT_EQ(green, 0) << "see-through green about the crew standing in the open, over " << frames << " frames";

    // A man seen through the truck's body: the camera low beyond the truck, looking at him along it.
    const aenEntity* man = Entities()->FindEntityByUID(crew.front());
    const mmPnt3<float> at = PoseOf(man).position, truckAt = TruckAt();
    mmPnt3<float> along(truckAt.x - at.x, truckAt.y - at.y, 0.0f);
    const float gap = along.Length();
    along = mmNormalize(along);
    const mmPnt3<float> eye(at.x + along.x * (gap + 900.0f), at.y + along.y * (gap + 900.0f), at.z + 180.0f);
    ASSERT_TRUE(v3CameraManager::s_GetInstance()->GetPlayCamera()->SetView(eye, at + mmPnt3<float>(0, 0, 90.0f)));
    Turn(3);
    const ScreenBox hidden = FigureOnScreen(man);
    SetGhost(true);
    const amaPlayShot with = Capture();
    SetGhost(false);
    const amaPlayShot without = Capture();
    SetGhost(true);
    ASSERT_EQ(with.rgb.size(), without.rgb.size());
    int32_t outline = 0;
    for (int32_t y = std::max(0, hidden.top); y <= std::min(with.height - 1, hidden.bottom); ++y)
        for (int32_t x = std::max(0, hidden.left); x <= std::min(with.width - 1, hidden.right); ++x)
        {
            const uint32_t a = with.At(x, y), b = without.At(x, y);
            outline += Channel(a, 8) > Channel(b, 8) + 30 && Channel(a, 8) > Channel(a, 16);
        }
    EXPECT_GT(outline, 20) << "the hidden man's outline shows through the truck, greener than without it";
}
