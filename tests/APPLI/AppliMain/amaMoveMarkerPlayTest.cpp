// A move order's marker as the player sees it, on the demo level in process through the real window
// loop (llvmpipe) at 800 x 600 and 1024 x 768, seeded: once the station's crew stands still beside its
// truck, a fireman is selected with a click and sent with a right click onto open grass 12 m beside
// him; the frames read back show the order's marker at the clicked point, then show it gone within two
// seconds and not back while he is still on his way. The game's frames are timed by the test's own
// clock, 50 ms a frame, so that its seconds are the game's whatever the machine's load.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxClock.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t SEED = 20261215;
constexpr int64_t FRAME_MS = 50;

int32_t Channel(uint32_t p, int shift) { return int32_t((p >> shift) & 0xFF); }
int32_t Distance(uint32_t a, uint32_t b)
{
    int32_t most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
    return most;
}
bool IsGrass(uint32_t p) { return Channel(p, 8) > Channel(p, 16) + 8 && Channel(p, 8) > Channel(p, 0) + 8; }

// The frames' real-time clock, moved on by the test.
class StepClock : public kxClock
{
public:
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};
} // namespace

class amaMoveMarkerPlay : public amaCrewPlayFixture, public testing::WithParamInterface<std::pair<int32_t, int32_t>>
{
protected:
    void SetUp() override
    {
        tsGameFixture::SetUp(); // the size of the parameter, not the play tests' 640 x 480
        SetScreenSize(GetParam().first, GetParam().second);
    }
    // Each frame 50 ms of the test's clock (which times the game's frames once it is installed).
    void Turn(int frames = 1) override
    {
        for (int i = 0; i < frames; ++i)
        {
            clock.now += FRAME_MS;
            amaCrewPlayFixture::Turn(1);
        }
    }

    // The screen box of the order's marker standing at a point of the ground (its ring 50 cm about the
    // point, its arrow up to 140 cm over it), 4 pixels wider each way.
    struct Box
    {
        int32_t left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    };
    Box MarkerBox(const mmPnt3<float>& at) const
    {
        Box box;
        for (const mmPnt3<float>& offset : {mmPnt3<float>(-50, 0, 0), mmPnt3<float>(50, 0, 0), mmPnt3<float>(0, -50, 0),
                                            mmPnt3<float>(0, 50, 0), mmPnt3<float>(0, 0, 140)})
        {
            const auto [x, y] = Pixel(at + offset);
            box.left = std::min(box.left, x - 4), box.right = std::max(box.right, x + 4);
            box.top = std::min(box.top, y - 4), box.bottom = std::max(box.bottom, y + 4);
        }
        return box;
    }
    // The pixels of the box that the frame shows other than the reference, in a colour that is not the
    // grass's: the marker's.
    static int32_t MarkerPixels(const amaPlayShot& shot, const amaPlayShot& reference, const Box& box)
    {
        int32_t count = 0;
        for (int32_t y = std::max(0, box.top); y <= std::min(shot.height - 1, box.bottom); ++y)
            for (int32_t x = std::max(0, box.left); x <= std::min(shot.width - 1, box.right); ++x)
                count += Distance(shot.At(x, y), reference.At(x, y)) > 40 && !IsGrass(shot.At(x, y));
        return count;
    }

    StepClock clock;
};

TEST_P(amaMoveMarkerPlay, TheMarkerShowsAtTheClickedPointAndIsGoneWithinTwoSeconds)
{
    amaMainApplication application;
    ASSERT_TRUE(Start(application));
    ASSERT_EQ(engine->GetBackBufferWidth(), GetParam().first);
    Seed(SEED);
    ASSERT_TRUE(WaitForTruck(30.0f)) << "the demo station sends a truck with its crew";
    Settle();
    ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
    Hold();
    controller->GetScheduler()->SetTickSource(&clock);
    // The crew seen from their side away from the truck, from high enough that the ground 12 m to
    // either side of them is in view: 30 m up, 25 m back.
    {
        const mmPnt3<float> at = CrewCentre(), truckAt = TruckAt();
        const mmPnt3<float> toward = mmNormalize(mmPnt3<float>(truckAt.x - at.x, truckAt.y - at.y, 0.0f));
        v3CamPlay* camera = v3CameraManager::s_GetInstance()->GetPlayCamera();
        ASSERT_TRUE(camera->SetView(mmPnt3<float>(at.x - toward.x * 2500.0f, at.y - toward.y * 2500.0f, at.z + 3000.0f), at));
        camera->SetHeightAboveGround(3000.0f);
        Turn(3);
    }

    // A fireman selected by a click on his chest (standing close, another's figure may be in front:
    // one of them).
    {
        const auto [x, y] = Pixel(PoseOf(Entities()->FindEntityByUID(crew[0])).position + mmPnt3<float>(0, 0, 130));
        PointTo(x, y);
        Click(SDL_BUTTON_LEFT, x, y);
    }
    ASSERT_EQ(Selection().size(), 1u) << "the click selects one fireman";
    const aenEntity* man = Entities()->FindEntityByUID(Selection()[0]);
    ASSERT_NE(std::find(crew.begin(), crew.end(), man->GetUID()), crew.end()) << "one of the crew";
    const mmPnt3<float> from = PoseOf(man).position;
    // Where the pointer rests while the frames are read: 60 pixels in from a top corner (clear of the
    // edges that scroll the view), on the side of the screen away from the point clicked.
    const int32_t width = engine->GetBackBufferWidth();
    const auto restFor = [&](int32_t x) { return std::make_pair(x < width / 2 ? width - 60 : 60, 60); };

    // The view before the order, the pointer at rest on either side: the reference of the marker's
    // pixels.
    amaPlayShot before[2];
    for (int32_t side = 0; side < 2; ++side)
    {
        const auto [rx, ry] = restFor(side == 0 ? 0 : width);
        PointTo(rx, ry);
        before[side] = Capture();
        ASSERT_FALSE(before[side].rgb.empty());
    }
    // Open grass 12 m beside him, to a side of the view first: running there he takes long enough for
    // the marker's whole life to be seen without him (his own selection ring is another ring).
    const int32_t turns[] = {2, 6, 1, 7, 3, 5, 0, 4};
    const GroundSpot spot = FindOpenGround(
        [&](int32_t turn) { return AwayFrom(from, TruckAt(), 1200.0f, turns[turn]); },
        [&](int32_t px, int32_t, const mmPnt3<float>& point) {
            const Box box = MarkerBox(point);
            if (!OnScreen(box.left, box.top) || !OnScreen(box.right, box.bottom))
                return false;
            const amaPlayShot& view = before[px < width / 2 ? 0 : 1];
            for (int32_t y = box.top; y <= box.bottom; ++y)
                for (int32_t x = box.left; x <= box.right; ++x)
                    if (!IsGrass(view.At(x, y)))
                        return false;
            return true;
        });
    ASSERT_TRUE(spot.Found()) << "open grass beside the fireman";
    const Box box = MarkerBox(spot.point);
    const amaPlayShot& reference = before[spot.x < width / 2 ? 0 : 1];
    const auto [restX, restY] = restFor(spot.x);

    // The right click there (after a step of the pointer, past the repeat guard), the pointer then at
    // rest, and the game runs.
    input->QueueMouseMove(spot.x + 20, spot.y);
    input->QueueMouseMove(spot.x, spot.y);
    input->QueueButton(SDL_BUTTON_RIGHT, true, spot.x, spot.y);
    input->QueueButton(SDL_BUTTON_RIGHT, false, spot.x, spot.y);
    Turn();
    input->QueueMouseMove(restX, restY);
    controller->GetWorldManager()->SetPause(false);

    // Frame by frame: the marker is seen at the point within a second of the order, then gone within
    // two seconds of being seen, and not seen again while the man is still on his way (his figure and
    // his selection ring 2.5 m or more from the point), for at least half a second.
    const int32_t second = int32_t(1000 / FRAME_MS);
    int32_t seenAt = -1, goneAt = -1, most = 0;
    std::vector<int32_t> counts;
    for (int32_t frame = 0; frame < 6 * second; ++frame)
    {
        const amaPlayShot shot = Capture();
        ASSERT_EQ(shot.rgb.size(), reference.rgb.size());
        const mmPnt3<float> at = PoseOf(man).position;
        if (std::hypot(at.x - spot.point.x, at.y - spot.point.y) < 250.0f)
            break; // the man is about to stand in the marker's box
        const int32_t count = MarkerPixels(shot, reference, box);
        counts.push_back(count);
        most = std::max(most, count);
        if (seenAt < 0 && count >= 30)
            seenAt = frame;
        if (seenAt >= 0 && goneAt < 0 && count == 0)
            goneAt = frame;
        if (seenAt < 0 && frame >= second)
            break; // never seen in the first second
    }
    std::string trace;
    for (const int32_t c : counts)
        trace += std::to_string(c) + " ";
    std::printf("marker pixels per frame, from the order on: %s\n", trace.c_str());
    SCOPED_TRACE("marker pixels per frame: " + trace);
    ASSERT_GE(seenAt, 0) << "the marker at the clicked point (at most " << most << " pixels)";
    ASSERT_GE(goneAt, 0) << "the marker gone";
    EXPECT_LE(goneAt - seenAt, 2 * second) << "the marker gone within two seconds";
    for (int32_t i = goneAt; i < int32_t(counts.size()); ++i)
        EXPECT_EQ(counts[size_t(i)], 0) << "the marker back " << (i - goneAt) * FRAME_MS << " ms after it went";
    EXPECT_GE(int32_t(counts.size()) - goneAt, second / 2) << "frames looked at after the marker went";
    // The order itself: the man ran towards the point.
    const mmPnt3<float> now = PoseOf(man).position;
    EXPECT_LT(std::hypot(now.x - spot.point.x, now.y - spot.point.y),
              std::hypot(from.x - spot.point.x, from.y - spot.point.y) - 500.0f)
        << "the fireman goes to the clicked point";
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, amaMoveMarkerPlay,
                         testing::Values(std::make_pair(800, 600), std::make_pair(1024, 768)),
                         [](const testing::TestParamInfo<std::pair<int32_t, int32_t>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
