/*
 * Checks one path component at a time: the costs and speeds it takes from its class values, the
 * cells and headings it derives from a request, its saved block, and the ground box it predicts
 * for a later step. The fixture builds a small level and starts the manager before each test, but
 * no test here runs a manager update; each sets the component's state directly and reads the
 * result. The block tests write a component and read the bytes back, or feed it bytes assembled by
 * hand. The box tests fill the prediction list themselves, so their expected positions don't
 * depend on any route search.
 */
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "WORLD/WorldBase/wbTag.h"
#include "spPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// The level is 2 x 2 cells, yet the tests use positions such as (1000, 500) far outside it. That
// works because the calls tested here take positions and sizes as given and don't need the cell to
// exist.
class spCoPathTest : public spPathFixture
{
protected:
    void SetUp() override
    {
        spPathFixture::SetUp();
        BuildLevel({"11", "11"});
        StartManager();
    }
    weEntity* EntityOf(spCoPath* path) { return path->GetEntity(); }

    // One entry of a prediction list. The heading is a path heading, where 0 runs along +x; the
    // entity's own angle is a quarter turn more.
    static spMotionState StateAt(float x, float y, float heading)
    {
        spMotionState state;
        state.position = mmPnt3<float>(x, y, 0.0f);
        state.heading = heading;
        return state;
    }


    // A path block of the given version holding a strap mask and a trail of n entries (count as given).
    static std::vector<uint8_t> Block(uint8_t version, uint32_t mask, uint32_t count, uint32_t entries)
    {
        // The block is put together by hand because the component writes just its current version
        // and a count that matches its trail. Taking count apart from entries lets a test announce
        // more entries than the bytes hold.
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        weEntity vehicle; // the base block of a fire vehicle's component
        vehicle.SetType(sbENTITY_FIREVEHICLE);
        weComponent base;
        base.Init(&vehicle, nullptr, weCOMP_SP_PATH);
        EXPECT_TRUE(base.Serialize(out, 2));
        uint8_t v = version;
        EXPECT_TRUE(wbSerializeTag(out, wbTAG_BEGIN));
        EXPECT_TRUE(out.Move(v));
        if (version >= 2)
            EXPECT_TRUE(out.Move(mask));
        // From version 3 on, the trail follows the mask: a count, the entries, then the trail
        // count once more. Version 4 gets the same layout here, so a newer block differs from a
        // current one by its version byte alone.
        if (version >= 3)
        {
            EXPECT_TRUE(out.Move(count));
            for (uint32_t i = 0; i < entries; ++i)
            {
                // The order is x, y, heading, 12 bytes an entry.
                float f[3] = {float(i) * 200.0f, 1.0f, 0.5f};
                EXPECT_TRUE(out.Move(f[0]) && out.Move(f[1]) && out.Move(f[2]));
            }
            EXPECT_TRUE(out.Move(count));
        }
        EXPECT_TRUE(wbSerializeTag(out, wbTAG_END));
        return Bytes(out);
    }
};
} // namespace

// Attack is chosen first so that a refused mode 5 shows as no change and can't be mistaken for a
// fall back to Classic. Force doesn't remember what it replaced: switching the alternative costs
// off afterwards gives Classic, not the earlier Attack.
TEST_F(spCoPathTest, MoveModesSelectTheirCostSetAndIgnoreUnknownOnes)
{
    spCoPath* path = MakeWalker();
    path->SetMoveMode(spMOVE_ATTACK);
    path->SetMoveMode(5);
    EXPECT_EQ(path->GetMoveMode(), spMOVE_ATTACK) << "a mode of 5 is ignored";
    path->SelectAlternativeCosts(false);
    EXPECT_EQ(path->GetMoveMode(), spMOVE_ATTACK) << "only ForceMode goes back to Classic";
    path->SelectAlternativeCosts(true);
    EXPECT_EQ(path->GetMoveMode(), spMOVE_FORCE);
    path->SelectAlternativeCosts(false);
    EXPECT_EQ(path->GetMoveMode(), spMOVE_CLASSIC);
}

// The part of a key before the underscore picks the move mode and the part after it the layer. A
// value of -1 becomes FORBIDDEN instead of a negative cost, which a search would take for a gain.
TEST_F(spCoPathTest, ClassCostsOfMinusOneForbidTheirLayer)
{
    spCoPath* walker = MakeWalker(sbENTITY_FIREMAN, {{"PATH", "Classic_FIRE", "-1"},
                                                     {"PATH", "Attack_SMOKE", "5"},
                                                     {"PATH", "STRAP_GRAPPLIN", "3"},
                                                     {"MOVING", "WalkSpeed", "2.5"}});
    weEntity* entity = EntityOf(walker);
    EXPECT_EQ(walker->GetWalkSpeed(), 2.5f);
    const spCostSet& classic = walker->GetCostSet();
    EXPECT_EQ(classic.GetLayerCost(sbCELL_FIRE_ZONE_1), spCostSet::FORBIDDEN);
    EXPECT_EQ(classic.GetForbiddenLayers(), uint32_t(sbCELL_FIRE_ZONE_1));
    EXPECT_EQ(walker->GetCostSet(spMOVE_ATTACK).GetLayerCost(sbCELL_FIRE_ZONE_4), 5.0f);
    EXPECT_EQ(classic.strapCosts[2], 3.0f) << "every set reads the component's strap costs";
    // The -1 was given to Classic, so the Attack set must stay free of forbidden layers: bans
    // belong to one mode, while strap costs are shared.
    EXPECT_TRUE(walker->GetCostSet(spMOVE_ATTACK).forbidden.empty());

    (void)entity;
    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE, {{"PATH", "Carry_CONFORT", "-1"},
                                                       {"STEERING", "TurningRadius", "700"},
                                                       {"MOVING", "ForwardSpeed", "12"}});
    // The same layer bit has two meanings: ZONE_4 took the SMOKE cost for the fireman above and
    // takes CONFORT for a fire vehicle. The entity type therefore decides which class value fills
    // it.
    EXPECT_EQ(truck->GetCostSet(spMOVE_CARRY).GetForbiddenLayers(), uint32_t(sbCELL_FIRE_ZONE_4))
        << "a fire vehicle's last layer is its comfort";
    EXPECT_EQ(truck->GetForwardSpeed(), 12.0f);
}

// A path heading is the entity heading less a quarter turn. The comparison is exact, so an entity
// facing pi/2 must give 0 itself and not a tiny remainder or nearly a full turn.
TEST_F(spCoPathTest, RequestsTurnTheEntityHeadingAndPlaceVehiclesOnTheirRearAxle)
{
    spCoPath* walker = MakeWalker();
    for (float offset : {0.0f, 5e-9f, -5e-9f})
    {
        sbSPosition pose = spPose(120.0f, 80.0f);
        pose.heading = 3.14159265358979f / 2.0f + offset;
        walker->SetRequest(pose, mmPnt3<float>(950.0f, 10.0f, 0.0f), 0.0f);
        EXPECT_EQ(walker->GetHeading(), 0.0f) << offset;
    }
    // Cells are the position divided by 100 and cut down: 120 gives 1, 80 gives 0, and the goal's
    // 950 gives 9. Column 9 lies outside the 2 x 2 level, so a request doesn't clamp its goal to
    // the grid.
    EXPECT_EQ(walker->GetPathCellX(), 1);
    EXPECT_EQ(walker->GetPathCellY(), 0);
    EXPECT_EQ(walker->GetGoalCellX(), 9);

    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
    truck->SetRequest(spPose(1000.0f, 500.0f), mmPnt3<float>(), 0.0f);
    // The path point lies 333 cm behind the entity, 1000 - 333 = 667, and the path cell comes from
    // that point: column 6, not 10. The start position still holds the pose as requested.
    EXPECT_FLOAT_EQ(truck->GetPathPosition().x, 667.0f);
    EXPECT_FLOAT_EQ(truck->GetPathPosition().y, 500.0f);
    EXPECT_EQ(truck->GetPathCellX(), 6);
    EXPECT_EQ(truck->GetPathCellY(), 5);
    EXPECT_FLOAT_EQ(truck->GetStartPosition().x, 1000.0f);
}

// The last argument of SetRequest is a speed: 0 keeps the walk speed, 7 replaces it. The corner
// factor 0.7092199 is 1 / 1.41, so 3.5 becomes about 2.48; it is separate from the 1.14 that the
// cell search charges for a diagonal step.
TEST_F(spCoPathTest, StepSpeedIsInCellsPerSecondAndSlowerAcrossACorner)
{
    spCoPath* walker = MakeWalker();
    walker->SetWalkSpeed(3.5f);
    walker->SetRequest(spPose(50.0f, 50.0f), mmPnt3<float>(), 0.0f);
    EXPECT_FLOAT_EQ(walker->GetStepSpeed(true), 3.5f * 0.7092199f);
    EXPECT_FLOAT_EQ(walker->GetStepSpeed(false), 3.5f);
    walker->SetRequest(spPose(50.0f, 50.0f), mmPnt3<float>(), 7.0f);
    EXPECT_FLOAT_EQ(walker->GetStepSpeed(false), 7.0f);
}

TEST_F(spCoPathTest, TheBlockKeepsTheStrapMaskAndTheVehicleTrail)
{
    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
    truck->SetStrapMask(0x15);
    // Points 150 cm apart are far enough from each other for every one to be recorded. Seventy of
    // them with headings 0 to 69 leave the newest sixty, 10 to 69.
    for (int32_t i = 0; i < 70; ++i)
        truck->AddTrail(float(i) * 150.0f, 0.0f, float(i));
    EXPECT_EQ(truck->GetTrailCount(), spCoPath::TRAIL_MAX) << "the 61st entry drops the oldest";
    // The point is 90 cm off in x and 50 cm in y, about 103 cm in a straight line, and is still
    // refused. The 100 cm limit thus can't be on the straight distance; each axis on its own is
    // below it.
    EXPECT_FALSE(truck->AddTrail(69.0f * 150.0f + 90.0f, 50.0f, 0.0f)) << "less than 100 cm away: no entry";
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(truck->Serialize(out, 0));

    spCoPath* copy = MakeWalker(sbENTITY_FIREVEHICLE);
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(copy->Serialize(in, 0));
    EXPECT_EQ(copy->GetStrapMask(), 0x15u);
    ASSERT_EQ(copy->GetTrail().size(), 60u);
    // The newest entry comes first and the oldest last, so the front is point 69 and the back is
    // point 10. Loading must not reverse the list.
    EXPECT_EQ(copy->GetTrail().front().x, 69.0f * 150.0f);
    EXPECT_EQ(copy->GetTrail().back().heading, 10.0f);
    EXPECT_EQ(copy->GetTrailCount(), 60u);
}

// Only a fire vehicle's block holds the trail, newest entry first; a fireman's block of the same
// version ends with the strap mask, whatever his trail holds.
TEST_F(spCoPathTest, OnlyAVehiclesBlockHoldsItsTrailNewestFirst)
{
    const size_t base = 17; // the component block: tags, version, type id, owner, entity type
    // The bytes are joined by hand, lowest first, so the check of the layout doesn't lean on the
    // stream code that wrote them.
    auto u32At = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    auto f32At = [&](const std::vector<uint8_t>& b, size_t at) {
        const uint32_t bits = u32At(b, at);
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };

    spCoPath* man = MakeWalker(sbENTITY_FIREMAN);
    man->SetStrapMask(0x21);
    man->AddTrail(1000.0f, 0.0f, 0.0f);
    kxStreamBin person;
    person.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(man->Serialize(person, 0));
    const std::vector<uint8_t> p = Bytes(person);
    // After the base come the begin tag (4), the version (1), the strap mask (4) and the end tag
    // (4), 30 bytes in all. The entry added to his trail shows that the type, not an empty trail,
    // keeps it out.
    ASSERT_EQ(p.size(), base + 4 + 1 + 4 + 4);
    EXPECT_EQ(p[base + 4], 3);
    EXPECT_EQ(u32At(p, base + 5), 0x21u);
    EXPECT_EQ(u32At(p, base + 9), 0xBBBBCCCCu);

    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
    truck->AddTrail(1000.0f, 10.0f, 0.25f);
    truck->AddTrail(3000.0f, 30.0f, 0.75f);
    kxStreamBin vehicle;
    vehicle.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(truck->Serialize(vehicle, 0));
    const std::vector<uint8_t> v = Bytes(vehicle);
    // The vehicle adds a count, two entries of 12 bytes and a second count, 62 bytes in all. The
    // entries start at byte 30, the first count sits at 26 and the second at 54.
    ASSERT_EQ(v.size(), base + 4 + 1 + 4 + 4 + 2 * 12 + 4 + 4);
    const size_t entries = base + 4 + 1 + 4 + 4;
    EXPECT_EQ(u32At(v, entries - 4), 2u) << "the number of entries";
    EXPECT_EQ(f32At(v, entries), 3000.0f) << "the newest entry first";
    EXPECT_EQ(f32At(v, entries + 4), 30.0f);
    EXPECT_EQ(f32At(v, entries + 8), 0.75f);
    EXPECT_EQ(f32At(v, entries + 12), 1000.0f);
    EXPECT_EQ(u32At(v, entries + 24), 2u) << "the trail count after the entries";
}

// The trail column tells whether the truck's own entry survived. Blocks without a trail and
// refused blocks leave that 1 entry alone; the version 4 block is reported but still loaded, so
// its 2 entries replace it. A count of 40 is within the limit of 60 yet is refused, because the
// bytes left hold 2 entries.
TEST_F(spCoPathTest, OldNewerAndOversizedBlocks)
{
    struct Case
    {
        const char* name;
        uint8_t version;
        uint32_t count, entries;
        bool ok;
        size_t trail;
        const char* report;
    };
    const Case cases[] = {
        {"version 1 has no strap mask", 1, 0, 0, true, 1, nullptr},
        {"version 2 has no trail", 2, 0, 0, true, 1, nullptr},
        {"version 4 is newer", 4, 2, 2, true, 2, "Incompatible file version. Unable to load file"},
        {"a count beyond 60", 3, 61, 61, false, 1, "Path trail of 61 entries refused (at most 60)"},
        {"a count beyond the bytes", 3, 40, 2, false, 1, "Path trail of 40 entries refused (at most 60)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Reports gather in the fixture, so without this a case that expects none would see those
        // of the case before.
        capture.Clear();
        spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
        truck->AddTrail(5000.0f, 5000.0f, 1.0f);
        kxStreamBin in;
        ForReading(in, Block(c.version, 7, c.count, c.entries));
        EXPECT_EQ(truck->Serialize(in, 0), c.ok);
        EXPECT_EQ(truck->GetTrail().size(), c.trail);
        if (c.ok)
        {
            EXPECT_EQ(truck->GetStrapMask(), c.version >= 2 ? 7u : 0u);
            // A reader that stopped short would leave whatever follows in the stream misaligned,
            // so the position must be at the block's very end, for old and newer versions too.
            EXPECT_EQ(in.GetPosition(), Block(c.version, 7, c.count, c.entries).size()) << "the whole block is read";
        }
        const auto reports = Reports(kxERR_FAILED);
        if (c.report)
            EXPECT_NE(std::find(reports.begin(), reports.end(), c.report), reports.end());
        else
            EXPECT_TRUE(reports.empty());
    }
}

// The manoeuvre stays queued when the emergency stop is set, so the emergency status takes
// precedence over moving. SetCurrentSpeed counts in cm/s, unlike the walk speed, which is in cells
// per second.
TEST_F(spCoPathTest, MotionStatusAndStopTicks)
{
    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
    EXPECT_EQ(truck->GetMotionStatus(), spMOTION_IDLE);
    truck->GetManoeuvres().push_back(spManoeuvre());
    EXPECT_EQ(truck->GetMotionStatus(), spMOTION_MOVING);
    truck->SetEmergencyStop(1, nullptr);
    EXPECT_EQ(truck->GetMotionStatus(), spMOTION_EMERGENCY);
    EXPECT_EQ(truck->GetStopTicks(0.04f), 0) << "standing";
    truck->SetCurrentSpeed(1000.0f); // 10 m/s braking at 2 m/s^2: 5 s, 125 steps
    EXPECT_EQ(truck->GetStopTicks(0.04f), 125);
    EXPECT_EQ(truck->GetWatchTicks(0.04f), 125);
}

// Step n reads entry n - 1 of the prediction, and steps past the end reuse the last entry. At step
// 0, off a live path or with no prediction, the call returns false but still fills the box and
// transform from the entity's present pose. That pose's angle of 1.0 comes back as it is, while a
// predicted heading gains a quarter turn.
TEST_F(spCoPathTest, PredictedBoxesTakeTheStateOfTheirStep)
{
    constexpr float kQuarter = 1.57079632679f;
    sbSPosition pose = spPose(1000.0f, 500.0f);
    pose.heading = pose.rotation.z = 1.0f;
    spCoPath* truck = MakeTruck(2, 5, pose);
    ASSERT_TRUE(truck && truck->GetPositionComponent());
    truck->GetPrediction() = {StateAt(1100.0f, 500.0f, 0.0f), StateAt(1200.0f, 520.0f, 0.1f),
                              StateAt(1300.0f, 560.0f, 0.2f)};
    truck->SetPathState(spPATH_LIVE);

    struct Case
    {
        const char* name;
        uint8_t state;
        uint32_t step;
        bool predicted;
        float x, y, angle;
    };
    const Case cases[] = {
        {"step 0 is now", spPATH_LIVE, 0, false, 1000.0f, 500.0f, 1.0f},
        {"first step", spPATH_LIVE, 1, true, 1100.0f, 500.0f, kQuarter},
        {"second step", spPATH_LIVE, 2, true, 1200.0f, 520.0f, 0.1f + kQuarter},
        {"beyond the prediction: its last state", spPATH_LIVE, 9, true, 1300.0f, 560.0f, 0.2f + kQuarter},
        {"a finished path has no future", spPATH_FINISHED, 2, false, 1000.0f, 500.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        truck->SetPathState(c.state);
        mmAABB box;
        geTransform t;
        EXPECT_EQ(truck->GetPredictedBox(c.step, box, t), c.predicted) << c.name;
        EXPECT_FLOAT_EQ(t.position.x, c.x) << c.name;
        EXPECT_FLOAT_EQ(t.position.y, c.y) << c.name;
        EXPECT_NEAR(t.angles.z, c.angle, 1e-5f) << c.name;
        EXPECT_EQ(t.angles.x, 0.0f);
        EXPECT_EQ(t.angles.y, 0.0f);
        // No model: the box is centred, half a cell short of the cells on each axis.
        EXPECT_FLOAT_EQ(box.min.x, -75.0f) << c.name;
        EXPECT_FLOAT_EQ(box.max.x, 75.0f) << c.name;
        EXPECT_FLOAT_EQ(box.min.y, -225.0f) << c.name;
        EXPECT_FLOAT_EQ(box.max.y, 225.0f) << c.name;
    }
    truck->ClearPrediction();
    truck->SetPathState(spPATH_LIVE);
    mmAABB box;
    geTransform t;
    EXPECT_FALSE(truck->GetPredictedBox(1, box, t)) << "no prediction";
    EXPECT_FLOAT_EQ(t.position.x, 1000.0f);
}

// Each ground axis is scaled to cells x 100 - 50 cm while the height stays. In the first case 240
// cm becomes 150 and 560 becomes 450, keeping the uneven front and rear. A model with no width
// can't be scaled, so its box is centred. A size of 0 would give -50 and swap min and max; the
// width is held at 0.
TEST_F(spCoPathTest, PredictedBoxesScaleTheModelBoxToTheCellSize)
{
    struct Case
    {
        const char* name;
        uint16_t sizeX, sizeY;
        mmAABB model;
        mmAABB expected;
    };
    const Case cases[] = {
        {"scaled about the model's origin", 2, 5, mmAABB(-120.0f, -260.0f, 0.0f, 120.0f, 300.0f, 300.0f),
         mmAABB(-75.0f, -260.0f * 450.0f / 560.0f, 0.0f, 75.0f, 300.0f * 450.0f / 560.0f, 300.0f)},
        {"a box off its origin stays off it", 1, 1, mmAABB(100.0f, 0.0f, 0.0f, 200.0f, 100.0f, 10.0f),
         mmAABB(50.0f, 0.0f, 0.0f, 100.0f, 50.0f, 10.0f)},
        {"a flat model is centred", 3, 1, mmAABB(0.0f, -10.0f, 0.0f, 0.0f, 10.0f, 0.0f),
         mmAABB(-125.0f, -25.0f, 0.0f, 125.0f, 25.0f, 0.0f)},
        {"no size: flat, not turned over", 0, 2, mmAABB(-100.0f, -100.0f, 0.0f, 100.0f, 100.0f, 50.0f),
         mmAABB(0.0f, -75.0f, 0.0f, 0.0f, 75.0f, 50.0f)},
    };
    for (const Case& c : cases)
    {
        spCoPath* truck = MakeTruck(c.sizeX, c.sizeY, spPose(500.0f, 500.0f), &c.model);
        mmAABB box;
        geTransform t;
        EXPECT_FALSE(truck->GetPredictedBox(0, box, t));
        EXPECT_NEAR(box.min.x, c.expected.min.x, 1e-3f) << c.name;
        EXPECT_NEAR(box.max.x, c.expected.max.x, 1e-3f) << c.name;
        EXPECT_NEAR(box.min.y, c.expected.min.y, 1e-3f) << c.name;
        EXPECT_NEAR(box.max.y, c.expected.max.y, 1e-3f) << c.name;
        EXPECT_EQ(box.min.z, c.expected.min.z) << c.name;
        EXPECT_EQ(box.max.z, c.expected.max.z) << c.name;
    }
}

// The boxes are 150 cm wide with centres 200 cm apart, which leaves 50 cm free now and at step 1.
// At step 2 the centres are 1200 - 1060 = 140 cm apart, less than one width, so they overlap.
TEST_F(spCoPathTest, TrucksOnNeighbouringCellsCollideOnlyWhenTheirPredictionsMeet)
{
    // Two trucks of 2 x 5 cells side by side, both heading along +x, their centres two cells apart.
    spCoPath* a = MakeTruck(2, 5, spPose(1000.0f, 1000.0f));
    spCoPath* b = MakeTruck(2, 5, spPose(1000.0f, 1200.0f));
    a->SetPathState(spPATH_LIVE);
    b->SetPathState(spPATH_LIVE);
    a->GetPrediction() = {StateAt(1100.0f, 1000.0f, 0.0f), StateAt(1200.0f, 1060.0f, 0.0f)};
    b->GetPrediction() = {StateAt(1100.0f, 1200.0f, 0.0f), StateAt(1200.0f, 1200.0f, 0.0f)};
    auto collide = [&](uint32_t step) {
        mmAABB boxA, boxB;
        geTransform ta, tb;
        a->GetPredictedBox(step, boxA, ta);
        b->GetPredictedBox(step, boxB, tb);
        mmMatrix44 ma, mb;
        geTransformToMatrix(ma, ta);
        geTransformToMatrix(mb, tb);
        return geGroundBoxesOverlap(ma, boxA, mb, boxB);
    };
    EXPECT_FALSE(collide(0)) << "adjacent footprints keep half a cell between them";
    EXPECT_FALSE(collide(1));
    EXPECT_TRUE(collide(2)) << "a swerves 60 cm towards b";

    // Nose to tail on one lane: 5 cells long, 450 cm boxes.
    spCoPath* c = MakeTruck(2, 5, spPose(1460.0f, 1000.0f));
    c->SetPathState(spPATH_LIVE);
    c->GetPrediction() = {StateAt(1560.0f, 1000.0f, 0.0f), StateAt(1560.0f, 1000.0f, 0.0f)};
    mmAABB boxA, boxC;
    geTransform ta, tc;
    // The steps are mixed on purpose: a is taken one step ahead and c where it stands now, which
    // sets 1100 against 1460. Below, c alone moves on to step 1, and its matrix must be rebuilt
    // with it.
    a->GetPredictedBox(1, boxA, ta);
    c->GetPredictedBox(0, boxC, tc);
    mmMatrix44 ma, mc;
    geTransformToMatrix(ma, ta);
    geTransformToMatrix(mc, tc);
    EXPECT_TRUE(geGroundBoxesOverlap(ma, boxA, mc, boxC)) << "1100 against 1460: 360 cm apart, lengths 450";
    c->GetPredictedBox(1, boxC, tc);
    geTransformToMatrix(mc, tc);
    EXPECT_FALSE(geGroundBoxesOverlap(ma, boxA, mc, boxC)) << "1100 against 1560: 460 cm apart, lengths 450";
}
