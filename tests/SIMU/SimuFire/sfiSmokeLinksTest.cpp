// Fire links at work (doors and windows between rooms, direct links, their records) and the smoke
// points' flows, extractors, flashovers and records.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiOpening.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxStreamTestBytes.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace
{
// The opening state and notifications of the test's items.
struct Openings
{
    // An item is open while it is in this set. The members are static so that the hook lambdas,
    // which capture nothing, can reach them.
    static inline std::set<const sacCoItem*> open;
    // Each entry holds the item and the UID passed with it: a smoke point's UID when extraction
    // through the item starts, 0 when it ends.
    static inline std::vector<std::pair<const sacCoItem*, uint32_t>> smoke; // NotifySmoke calls
    static inline int bursts = 0;
    // Static members outlive a test, so the values left by the previous one are cleared before the
    // hooks are set.
    static void Install()
    {
        open.clear();
        smoke.clear();
        bursts = 0;
        sfiOpeningHooks hooks;
        hooks.isOpen = [](sacCoItem* item) { return open.count(item) != 0; };
        hooks.notifyBurst = [](sacCoItem*) { ++bursts; };
        hooks.notifySmoke = [](sacCoItem* item, uint32_t uid) { smoke.emplace_back(item, uid); };
        sfiOpening::SetHooks(hooks);
    }
};

// The points belong to the fire manager, while doors and windows are plain items kept in the
// fixture's own list. Tests drive the links manager by phase: phase 1 follows the state of
// openings, phase 2 passes heat along direct links, and phase 3 feeds smoke points and carries
// extract sources across opening links. Flows between smoke points come from calling Update on the
// point itself.
class sfiSmokeLinksTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        Openings::Install();
        fire.Init(nullptr); // the fire module: its once-only reports
        // With steps of one second, a rate per second equals the amount moved per step, and a
        // tempo in seconds equals a number of steps.
        frame.dt = 1.0f;
    }
    void TearDown() override
    {
        // Empty hooks go in first, so nothing done during the teardown reaches the Openings lists.
        // The components are then destroyed while both the manager and the entities still exist.
        sfiOpening::SetHooks(sfiOpeningHooks{});
        for (weEntity* e : points)
            fire.DestroyComponents(e);
        fire.Release();
        sbSpatialFixture::TearDown();
    }
    // The radius is the lighting range of a hot point or the influence range of a smoke point. It
    // is set before the point enters the level, so the manager meets the point with its final
    // range. Tests that pass 0 join their points by hand, with AddInfluencer or a link.
    weEntity* Point(uint16_t type, float x, float y, float radius)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(x, y), &e);
        fire.CreateComponents(e, e->GetPropertySet());
        if (type == sbENTITY_HOTPOINT)
            Hot(e)->SetLightingRange(radius);
        else
            Smoke(e)->SetInfluenceRange(radius);
        fire.OnEntityEnterLevel(0, e);
        points.push_back(e);
        return e;
    }
    // The maximum is set before the intensity, so the intensity is judged against the final limit.
    // The entity is also appended to points, which is how tests find the UID or entity of a smoke
    // point by its order of creation.
    sfiCoSmokePoint* SmokeAt(float x, float intensity, float max = 100.0f)
    {
        sfiCoSmokePoint* s = Smoke(Point(sbENTITY_SMOKEPOINT, x, 0, 0));
        s->SetIntensityMax(max);
        s->SetIntensity(intensity);
        return s;
    }
    // A door (1) or window (2) with 100 life points.
    sacCoItem* Opening(uint32_t itemType, sacCoDamageState** damage)
    {
        // The fire manager does not create these components, so the entity stays out of points and
        // does not shift the indices used by the tests. The caller must pass a valid damage
        // pointer; it is written without a check and later used to break the item by setting its
        // life to 0.
        weEntity* e = MakeEntity(sbENTITY_ITEM);
        auto item = std::make_unique<sacCoItem>();
        item->Init(e, e->GetPropertySet(), weCOMP_SAC_ITEM);
        item->SetItemType(itemType);
        e->AddComponent(item.get());
        auto state = std::make_unique<sacCoDamageState>();
        state->Init(e, e->GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
        state->SetMaxLifePoints(100.0f);
        state->SetLifePoints(100.0f);
        e->AddComponent(state.get());
        *damage = state.get();
        sacCoItem* raw = item.get();
        components.push_back(std::move(item));
        components.push_back(std::move(state));
        return raw;
    }
    // The cast is unchecked, so the entity must be one made as a hot point.
    static sfiCoHotPoint* Hot(weEntity* e) { return static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT)); }
    static sfiCoSmokePoint* Smoke(weEntity* e)
    {
        return static_cast<sfiCoSmokePoint*>(e->GetComponent(weCOMP_SFI_SMOKE_POINT));
    }

    sfiFireManager fire;
    cglSFrameInfo frame{};
    // Kept in order of creation: points[0] is the first point a test made, whatever its kind.
    std::vector<weEntity*> points;
};
} // namespace

TEST_F(sfiSmokeLinksTest, AClosedIntactDoorKeepsTwoRoomsFromHeatingEachOtherUntilItOpensOrBreaks)
{
    enum How
    {
        OPEN,
        BREAK
    };
    for (How how : {OPEN, BREAK})
    {
        SCOPED_TRACE(how == OPEN ? "opened" : "broken");
        // The two points stand 300 apart with a range of 500, so each lies within reach of the
        // other and only the door can separate them.
        weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 500);
        weEntity* b = Point(sbENTITY_HOTPOINT, 300, 0, 500);
        sacCoDamageState* damage = nullptr;
        sacCoItem* door = Opening(1, &damage);
        fire.RebuildHotPointNeighbours();
        // Without this starting state, the later checks that the influence is gone would prove
        // nothing.
        ASSERT_TRUE(Hot(a)->IsInfluencer(Hot(b)));
        sfiHotPointLink* link = fire.CreateHotPointLink(a, b, sfiLINK_OPENING, sfiLINK_BOTH_WAYS);
        ASSERT_NE(link, nullptr);
        link->SetOpeningEntity(door->GetEntity()->GetUID());
        Hot(a)->SetSleepingFlag(true); // a sleeping fire behind the door

        sfiLinksManager& links = fire.GetLinksManager();
        // An activated opening link is a barrier. The first step finds the door closed and intact,
        // activates the link and removes the influence in both directions; the second step must
        // leave that as it is.
        links.UpdatePhase1(&frame);
        EXPECT_TRUE(link->IsActivated());
        EXPECT_FALSE(Hot(a)->IsInfluencer(Hot(b)));
        EXPECT_FALSE(Hot(b)->IsInfluencer(Hot(a)));
        links.UpdatePhase1(&frame);
        EXPECT_FALSE(Hot(a)->IsInfluencer(Hot(b))) << "still closed";
        EXPECT_EQ(Openings::bursts, 0);

        if (how == OPEN)
            Openings::open.insert(door);
        else
            damage->SetLifePoints(0.0f);
        links.UpdatePhase1(&frame);
        EXPECT_FALSE(link->IsActivated());
        EXPECT_TRUE(Hot(a)->IsInfluencer(Hot(b)));
        EXPECT_TRUE(Hot(b)->IsInfluencer(Hot(a)));
        // Opening and breaking are both notified, once each, and the two closed steps before sent
        // nothing.
        EXPECT_EQ(Openings::bursts, 1);
        // Opening the door wakes the sleeping side towards the other; a break leaves that to the
        // break itself.
        EXPECT_EQ(Hot(a)->HasBackdraftRequest(), how == OPEN);
        if (how == OPEN)
        {
            // The request is held by the sleeping point a. It names b as the point to go towards
            // and the door as the way through, while b, which does not sleep, gets none.
            EXPECT_EQ(Hot(a)->GetBackdraftDstHotPoint(), b->GetUID());
            EXPECT_EQ(Hot(a)->GetEntityBackdraft(), door->GetEntity()->GetUID());
            EXPECT_FALSE(Hot(b)->HasBackdraftRequest());
            // Closed again, the door cuts the rooms apart in the next step.
            Openings::open.clear();
            links.UpdatePhase1(&frame);
            EXPECT_TRUE(link->IsActivated());
            EXPECT_FALSE(Hot(a)->IsInfluencer(Hot(b)));
        }
        // The pair leaves the level so that the second pass, which puts new points at the same
        // places, does not find the old ones as neighbours.
        fire.OnEntityLeaveLevel(0, a);
        fire.OnEntityLeaveLevel(0, b);
        Openings::bursts = 0;
    }
}

TEST_F(sfiSmokeLinksTest, ADirectLinkPassesHeatOnlyAfterItsTempoOfSustainedBurningThenEveryStep)
{
    weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 0);
    // At 5000 apart and with no range, the points can become neighbours through the link alone.
    weEntity* b = Point(sbENTITY_HOTPOINT, 5000, 0, 0);
    sfiHotPointLink* link = fire.CreateHotPointLink(a, b, sfiLINK_DIRECT, sfiLINK_FIRST_TO_SECOND);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(Hot(a)->GetLinkNeighbours().count(Hot(b)), 1u) << "a direct link joins its points";
    link->SetTempo(5.0f);
    Hot(b)->SetLightingThreshold(10.0f);
    Hot(a)->SetIntensity(50.0f);
    sfiLinksManager& links = fire.GetLinksManager();
    // Time spent before a burns does not count towards the tempo.
    links.UpdatePhase2(&frame);
    EXPECT_EQ(link->GetDtTempo(), 0.0f) << "a does not burn yet";
    Hot(a)->SetActivated(true);
    // With a tempo of 5 s and steps of 1 s, the first four burning steps give nothing and the
    // fifth completes the tempo. From there each step adds a's intensity of 50. The points
    // themselves are not updated here, so b's contribution is never used up and sums to 50, 100,
    // 150.
    const float expected[] = {0, 0, 0, 0, 50, 100, 150};
    for (float e : expected)
    {
        links.UpdatePhase2(&frame);
        EXPECT_EQ(Hot(b)->GetLightingContribution(), e);
        EXPECT_EQ(Hot(a)->GetLightingContribution(), 0.0f) << "way 1 gives nothing back";
    }
    // A reset takes back both the time counted and the mark that the tempo was reached, so the
    // link has to wait again.
    links.Reset();
    EXPECT_EQ(link->GetDtTempo(), 0.0f);
    EXPECT_FALSE(link->IsTempoActivated());
    // The points are given in the reverse order of the creation: a link is found from either side.
    EXPECT_TRUE(fire.DeleteHotPointLink(b, a));
    EXPECT_EQ(Hot(a)->GetLinkNeighbours().count(Hot(b)), 0u);
}

TEST_F(sfiSmokeLinksTest, AVersionZeroRecordWithTwoLinksOfOneNumberRenumbersTheSecond)
{
    weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 0);
    weEntity* b = Point(sbENTITY_HOTPOINT, 100, 0, 0);
    weEntity* c = Point(sbENTITY_SMOKEPOINT, 0, 100, 0);
    weEntity* d = Point(sbENTITY_SMOKEPOINT, 100, 100, 0);
    sfiLinksManager& links = fire.GetLinksManager();
    bool existed = false;
    // Both links are forced to the same number, which the manager would not hand out by itself.
    links.CreateLink(Hot(a), Hot(b), &existed)->SetUID(3);
    sfiHotPointLink* second = links.CreateLink(Smoke(c), Smoke(d), &existed);
    second->SetUID(3);
    second->SetType(sfiLINK_DIRECT);
    second->SetTempo(2.5f);
    // SetUID leaves the manager's counter alone: two creations have brought it to 2, although both
    // links now carry 3.
    EXPECT_EQ(links.GetNextUID(), 2u);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(links.Serialize(out, &sfiFireManager::s_FindEntity));

    for (uint8_t version : {1, 0})
    {
        SCOPED_TRACE(static_cast<int>(version));
        std::vector<uint8_t> bytes = Bytes(out);
        // Byte 4 is the record's version, behind the four bytes that open it. The rest reads the
        // same under both versions, so the one record serves for the two cases and any difference
        // in the result comes from the version alone.
        bytes[4] = version;
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        kxErrorCapture capture({kxERR_FAILED});
        sfiLinksManager read;
        ASSERT_TRUE(read.Serialize(in, &sfiFireManager::s_FindEntity));
        ASSERT_EQ(read.GetLinkCount(), 2u);
        EXPECT_EQ(read.GetLink(0)->GetUID(), 3u);
        EXPECT_EQ(read.GetLink(1)->GetType(), sfiLINK_DIRECT);
        EXPECT_EQ(read.GetLink(1)->GetTempo(), 2.5f);
        if (version == 0)
        {
            // The first link keeps 3. The second clashes with it and takes the next free number,
            // 2, which moves the counter on to 3.
            EXPECT_EQ(read.GetLink(1)->GetUID(), 2u);
            EXPECT_EQ(read.GetNextUID(), 3u);
            EXPECT_TRUE(capture.Has(kxERR_FAILED, "Link with same UID 3 , I Change for UID 2"));
        }
        else
        {
            EXPECT_EQ(read.GetLink(1)->GetUID(), 3u) << "only old records are renumbered";
            EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
        }
    }
}

TEST_F(sfiSmokeLinksTest, ACutLinksRecordIsReportedAndStops)
{
    weEntity* a = Point(sbENTITY_HOTPOINT, 0, 0, 0);
    weEntity* b = Point(sbENTITY_HOTPOINT, 100, 0, 0);
    weEntity* c = Point(sbENTITY_HOTPOINT, 200, 0, 0);
    fire.CreateHotPointLink(a, b, sfiLINK_DIRECT, 0);
    fire.CreateHotPointLink(b, c, sfiLINK_OPENING, 0);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(fire.GetLinksManager().Serialize(out, &sfiFireManager::s_FindEntity));
    const std::vector<uint8_t> whole = Bytes(out);
    // The cuts run from the last byte missing to almost everything missing; 5 bytes leave just the
    // opening word and the version. Each must make the read fail with a stream error.
    for (size_t cut : {whole.size() - 1, whole.size() - 20, size_t(12), size_t(5)})
    {
        SCOPED_TRACE(cut);
        kxStreamBin in;
        in.CopyFrom(whole.data(), static_cast<uint32_t>(cut), 0);
        in.SetDirection(kxSTREAM_READ);
        kxErrorCapture capture({kxERR_STREAM});
        sfiLinksManager read;
        EXPECT_FALSE(read.Serialize(in, &sfiFireManager::s_FindEntity));
        EXPECT_FALSE(capture.Texts(kxERR_STREAM).empty());
        // Links read before the cut may remain, but a short record must not produce more than the
        // two that were written.
        EXPECT_LE(read.GetLinkCount(), 2u);
    }
}

TEST_F(sfiSmokeLinksTest, AFedPointBelowItsAccumulationThresholdGivesOnlyToLowerNeighboursFarFromExtractors)
{
    sfiCoSmokePoint* s = SmokeAt(0, 40);
    sfiCoSmokePoint* lower = SmokeAt(100, 0);
    sfiCoSmokePoint* higher = SmokeAt(200, 60);
    sfiCoSmokePoint* nearExtractor = SmokeAt(300, 0);
    sfiCoSmokePoint* farFromExtractor = SmokeAt(400, 0);
    sfiCoSmokePoint* extractor = SmokeAt(500, 0);
    for (sfiCoSmokePoint* n : {lower, higher, nearExtractor, farFromExtractor})
        s->AddInfluencer(n); // s gives its smoke to them
    // The extract source is set by hand to give distances on both sides of the limit: 2 counts as
    // near the extractor and is passed over, 7 counts as far and still receives.
    nearExtractor->SetExtractSource(extractor, 2);
    farFromExtractor->SetExtractSource(extractor, 7);
    // As its own source at distance 1, s passes distance 2 on to the points it gives to, as
    // checked on lower below.
    s->SetGeneratorSource(s, 1);
    s->SetGenerationRate(10.0f);
    // This default places s, at 40, below the threshold in the first update. The second update
    // sets it to exactly 50, which already counts as having reached it.
    EXPECT_EQ(s->GetAccumulationThreshold(), 50.0f);
    EXPECT_EQ(lower->GetGeneratorSourceDistance(), 2u);

    s->Update(&frame, nullptr); // 40 / 100 x 10 x 1 s = 4, shared by two
    EXPECT_FLOAT_EQ(lower->GetIntensity(), 2.0f);
    EXPECT_FLOAT_EQ(farFromExtractor->GetIntensity(), 2.0f);
    // At 60 this point stands above the giver's 40 and so takes no share; the 4 units are split
    // between the two that remain, 2 each.
    EXPECT_FLOAT_EQ(higher->GetIntensity(), 60.0f);
    EXPECT_FLOAT_EQ(nearExtractor->GetIntensity(), 0.0f);
    EXPECT_FLOAT_EQ(s->GetIntensity(), 36.0f);

    // At the threshold it spreads outward by generator distance, whatever the intensities.
    s->SetIntensity(50.0f);
    higher->SetIntensity(0.0f);
    higher->SetIntensityMax(1.0f); // full after one point: the giver keeps the rest
    s->Update(&frame, nullptr);    // 1 hop x 0.5 x 10 = 5, a third each to lower, higher and far
    const float share = 5.0f / 3.0f;
    EXPECT_FLOAT_EQ(lower->GetIntensity(), 2.0f + share);
    EXPECT_FLOAT_EQ(higher->GetIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(farFromExtractor->GetIntensity(), 2.0f + share);
    EXPECT_FLOAT_EQ(nearExtractor->GetIntensity(), 0.0f);
    // Each share is 5/3, about 1.667. The full point takes 1 and refuses 0.667, so s loses 4.333
    // instead of 5 and ends at about 45.667. That is exactly what the three receivers gained.
    EXPECT_FLOAT_EQ(s->GetIntensity(), 50.0f - (5.0f - (share - 1.0f)));
}

TEST_F(sfiSmokeLinksTest, TheDoorNamedByTheExtractorEntityMakesAnExtractorWhileOpen)
{
    sacCoDamageState* doorLife = nullptr;
    sacCoDamageState* windowLife = nullptr;
    sacCoItem* door = Opening(1, &doorLife);
    sacCoItem* window = Opening(2, &windowLife);
    sfiCoSmokePoint* p = SmokeAt(0, 10);
    sfiCoSmokePoint* q = SmokeAt(100, 10);
    // The points influence each other, so that the removal is tested on a loop: once p stops being
    // an extractor, neither may keep the source alive through the other.
    p->AddInfluencer(q);
    q->AddInfluencer(p);
    p->SetExtractorEntityUID(door->GetEntity()->GetUID());
    // The notification carries the smoke point's own UID, which is read here for the comparisons
    // below.
    const uint32_t pUID = p->GetPointUID();

    p->Update(&frame, nullptr);
    EXPECT_FALSE(p->IsExtractor()) << "closed";
    Openings::open.insert(door);
    p->Update(&frame, nullptr);
    EXPECT_TRUE(p->IsExtractor());
    EXPECT_EQ(p->GetExtractSourceDistance(), 1u);
    EXPECT_EQ(q->GetExtractSource(), p);
    EXPECT_EQ(q->GetExtractSourceDistance(), 2u);
    Openings::open.clear();
    p->Update(&frame, nullptr);
    EXPECT_FALSE(p->IsExtractor());
    EXPECT_EQ(q->GetExtractSource(), nullptr);
    EXPECT_EQ(q->GetExtractSourceDistance(), sfiCoSmokePoint::NO_DISTANCE);
    using Call = std::pair<const sacCoItem*, uint32_t>;
    // Three updates gave two notifications, one for each change: p's UID when the door opened and
    // 0 when it closed. The first update, with the door closed from the start, sent none.
    EXPECT_EQ(Openings::smoke, (std::vector<Call>{{door, pUID}, {door, 0u}}));

    // A window extracts only once broken, and a destroyed door even when closed.
    Openings::smoke.clear();
    p->SetExtractorEntityUID(window->GetEntity()->GetUID());
    Openings::open.insert(window);
    p->Update(&frame, nullptr);
    EXPECT_FALSE(p->IsExtractor()) << "an open window does not count";
    // The window is still in the open set, so the broken state is the one thing that changes
    // between this update and the previous one.
    windowLife->SetLifePoints(0.0f);
    p->Update(&frame, nullptr);
    EXPECT_TRUE(p->IsExtractor());
    EXPECT_EQ(Openings::smoke, (std::vector<Call>{{window, pUID}}));
}

TEST_F(sfiSmokeLinksTest, AnUnknownExtractorEntityIsReportedOncePerRun)
{
    kxErrorCapture capture({kxERR_FAILED});
    sfiCoSmokePoint* p = SmokeAt(0, 10);
    sfiCoSmokePoint* q = SmokeAt(100, 10);
    p->SetExtractorEntityUID(987654);
    q->SetExtractorEntityUID(987655);
    // Two points fail to find their entity three times each. The six failures must leave a single
    // message, so the report is limited across points and not for each point.
    for (int i = 0; i < 3; ++i)
    {
        p->Update(&frame, nullptr);
        q->Update(&frame, nullptr);
    }
    EXPECT_EQ(capture.Texts(kxERR_FAILED),
              (std::vector<std::string>{"A compute Door list is necessary to rebuild links"}));
    EXPECT_FALSE(p->IsExtractor());
}

TEST_F(sfiSmokeLinksTest, ExtractionTowardsAnExtractorNeedsADistanceOfTwoOrMore)
{
    struct Case
    {
        uint32_t distance;
        float given;
    };
    // An extraction rate of 100 at distance 2 moves 100 / (2 - 1) x 0.1 s = 10; a distance of 0 or
    // 1 (written by hand on a point that is no extractor) moves nothing.
    const Case cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 10.0f}, {3, 5.0f}, {6, 0.0f}};
    frame.dt = 0.1f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        sfiCoSmokePoint* e = SmokeAt(0, 0);
        // The rate and the minimum threshold are set on the extractor, not on the points that
        // smoke is drawn from. At 50, q stands above the threshold of 10.
        e->SetExtractionRate(100.0f);
        e->SetMinThresholdBeforeExtraction(10.0f);
        sfiCoSmokePoint* q = SmokeAt(100, 50, 200);
        sfiCoSmokePoint* r = SmokeAt(200, 80, 200);
        q->AddInfluencer(r);
        // The neighbour r is nearer the extractor than q, which sets the direction of the flow.
        // Its intensity of 80 is above q's 50, so the smoke moves here against the difference in
        // intensity.
        r->SetExtractSource(e, 0);
        q->SetExtractSource(e, c.distance);
        q->Update(&frame, nullptr);
        EXPECT_FLOAT_EQ(r->GetIntensity(), 80.0f + c.given);
        EXPECT_FLOAT_EQ(q->GetIntensity(), 50.0f - c.given);
        // The divisor is the distance less one, so a distance of 1 would divide by zero; the
        // result must remain a finite number.
        EXPECT_TRUE(std::isfinite(q->GetIntensity()));
    }
}

TEST_F(sfiSmokeLinksTest, AFlashoverSetsTheCoveredHotPointsOnFireAfterItsFirstTempoUnlessDisabled)
{
    struct Case
    {
        float firstTempo;
        int stepsToFire; // 0: never
    };
    // A negative first tempo turns the flashover off, 3 s take three steps of one second, and 0
    // fires in the first step.
    const Case cases[] = {{-1.0f, 0}, {3.0f, 3}, {0.0f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firstTempo);
        sfiCoHotPoint* hot = Hot(Point(sbENTITY_HOTPOINT, 0, 0, 0));
        hot->SetIntensity(1.0f);
        hot->SetActivated(false);
        // The intensity of 80 is above the flashover threshold of 50 from the start, so the tempo
        // is all that delays the fire.
        sfiCoSmokePoint* p = SmokeAt(0, 80);
        p->SetFlashoverThreshold(50.0f);
        p->SetFirstFlashoverTempo(c.firstTempo);
        // The repeat tempo of 10 s is longer than the six steps below, so a fire seen in the loop
        // comes from the first flashover.
        p->SetFlashoverTempo(10.0f);
        p->SetHotPointIntensityDamage(30.0f);
        p->AddCoveredHotPoint(hot);
        p->AddCoveredHotPoint(hot);
        EXPECT_EQ(p->GetCoveredHotPoints().size(), 1u) << "no duplicates";
        int fired = 0;
        for (int step = 1; step <= 6 && !fired; ++step)
        {
            p->Update(&frame, nullptr);
            if (hot->IsActivated())
                fired = step;
        }
        EXPECT_EQ(fired, c.stepsToFire);
        if (fired)
        {
            // The hot point was added twice but is hit once: 1 + 30 = 31, where a duplicate entry
            // would have given 61.
            EXPECT_FLOAT_EQ(hot->GetIntensity(), 31.0f);
            EXPECT_EQ(p->GetFirstFlashoverDtTempo(), -1.0f);
        }
    }
}

TEST_F(sfiSmokeLinksTest, TheSmokePointRecordKeepsItsFieldsAndDropsTheRunTimeSources)
{
    sfiCoSmokePoint* p = SmokeAt(0, 20);
    p->SetHeatRange(250.0f);
    p->SetUnitDamage(3.0f, 4.0f);
    p->SetCorrosive(true);
    p->SetAccumulationThreshold(70.0f);
    p->SetExtractorEntityUID(1234);
    p->SetExtractionRate(9.0f);
    p->SetFirstFlashoverTempo(12.0f);
    // The point is an extractor at the moment it is written, so the checks after reading can show
    // that this state is not restored.
    p->SetExtractSource(p, 1);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(p->Serialize(out, 2));
    std::vector<uint8_t> v16 = Bytes(out);
    kxStreamBin base;
    base.SetDirection(kxSTREAM_WRITE);
    // The qualified call writes the base part alone. Its length plus the four bytes that open the
    // smoke block gives the position of that block's version byte.
    ASSERT_TRUE(p->sfiCoPoint::Serialize(base, 2));
    const size_t at = Bytes(base).size() + 4; // the smoke block's version byte
    // The edits below depend on this offset, so it is confirmed before bytes are cut.
    ASSERT_EQ(v16[at], sfiCoSmokePoint::VERSION);
    // Version 14: no corrosive byte and no extractor entity.
    std::vector<uint8_t> v14 = v16;
    v14[at] = 14;
    // The extractor entity's four bytes lie behind the version byte, the corrosive byte and 12
    // more bytes. They are erased before the corrosive byte because erasing that one first would
    // shift them.
    v14.erase(v14.begin() + static_cast<std::ptrdiff_t>(at + 1 + 1 + 12),
              v14.begin() + static_cast<std::ptrdiff_t>(at + 1 + 1 + 16));
    v14.erase(v14.begin() + static_cast<std::ptrdiff_t>(at + 1));

    for (const std::vector<uint8_t>* bytes : {&v16, &v14})
    {
        const bool old = bytes == &v14;
        SCOPED_TRACE(old ? "v14" : "v16");
        sfiCoSmokePoint* r = SmokeAt(100, 0);
        kxStreamBin in;
        in.CopyFrom(bytes->data(), static_cast<uint32_t>(bytes->size()), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(r->Serialize(in, 2));
        EXPECT_EQ(r->GetHeatRange(), 250.0f);
        EXPECT_EQ(r->GetUnitHeatDamage(), 3.0f);
        EXPECT_EQ(r->GetUnitOxygenDamage(), 4.0f);
        // Fields that version 14 lacks come back as their defaults: not corrosive, and 0 for no
        // extractor entity.
        EXPECT_EQ(r->IsCorrosive(), !old);
        EXPECT_EQ(r->GetAccumulationThreshold(), 70.0f);
        EXPECT_EQ(r->GetExtractorEntityUID(), old ? 0u : 1234u);
        EXPECT_EQ(r->GetExtractionRate(), 9.0f);
        EXPECT_EQ(r->GetFirstFlashoverTempo(), 12.0f);
        EXPECT_FALSE(r->IsExtractor());
        EXPECT_EQ(r->GetExtractSourceDistance(), sfiCoSmokePoint::NO_DISTANCE);
    }
}

TEST_F(sfiSmokeLinksTest, TheSmokePointStateKeepsItsCoveredHotPointsAndRefusesCountsBeyondTheBytesLeft)
{
    sfiCoHotPoint* hot = Hot(Point(sbENTITY_HOTPOINT, 0, 0, 0));
    sfiCoSmokePoint* p = SmokeAt(0, 20);
    p->AddCoveredHotPoint(hot);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(p->SerializeState(out, 2));
    std::vector<uint8_t> bytes = Bytes(out);
    {
        sfiCoSmokePoint* r = SmokeAt(100, 0);
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(r->SerializeState(in, 2));
        // The list holds the same hot point object, found again in the level, and not a copy of
        // it.
        EXPECT_EQ(r->GetCoveredHotPoints(), (kxVector<sfiCoHotPoint*>{hot}));
    }
    // The count follows the base state (BEGIN, version, UID, END) and the smoke state's head.
    const size_t count = 4 + 1 + 4 + 4 + 4 + 1;
    // Words are stored low byte first, so this changes the highest byte and turns a count of 1
    // into 0x7F000001, over two thousand million entries. The read must refuse it by comparing
    // with the bytes left, before it takes in any entry.
    bytes[count + 3] = 0x7F;
    kxErrorCapture capture({kxERR_STREAM});
    sfiCoSmokePoint* r = SmokeAt(200, 0);
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    EXPECT_FALSE(r->SerializeState(in, 2));
    EXPECT_TRUE(r->GetCoveredHotPoints().empty());
    EXPECT_FALSE(capture.Texts(kxERR_STREAM).empty());
}

// The oldest smoke state: a base state of version 0 (its influencers' UIDs) and a smoke state of version
// 0 (two obsolete words, the extract source's UID), laid out byte by byte.
TEST_F(sfiSmokeLinksTest, AVersionZeroSmokeStateRestoresItsInfluencersAndItsExtractSource)
{
    sfiCoSmokePoint* upwind = SmokeAt(0, 0);
    sfiCoSmokePoint* extractor = SmokeAt(200, 0);
    sfiCoSmokePoint* r = SmokeAt(100, 0);
    std::vector<uint8_t> bytes;
    // Appends a word low byte first, the order in which the stream reads it.
    auto put = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(0xFFFFAAAAu); // base state: BEGIN, version 0, one influencer, END
    bytes.push_back(0);
    put(1);
    // The smoke points were made in the order upwind, extractor, r, so points[0] is upwind's
    // entity and points[1] below is the extractor's.
    put(points[0]->GetUID());
    put(0xBBBBCCCCu);
    put(0xFFFFAAAAu); // smoke state: BEGIN, version 0, two obsolete words, the extract source, END
    bytes.push_back(0);
    put(7);
    put(8);
    put(points[1]->GetUID());
    put(0xBBBBCCCCu);

    kxErrorCapture capture({kxERR_FAILED});
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(r->SerializeState(in, 2));
    EXPECT_EQ(in.GetRemaining(), 0u) << "the whole record is read";
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
    EXPECT_TRUE(r->IsInfluencer(upwind));
    // The two UIDs must not be mixed up: the one in the base state becomes an influencer, the one
    // in the smoke state the extract source.
    EXPECT_FALSE(r->IsInfluencer(extractor));
    EXPECT_EQ(r->GetExtractSource(), extractor);

    // The same record passed over for a point the level does not hold.
    in.Seek(0, 0);
    // The function is static and needs no component, but it must consume exactly as many bytes as
    // a real read, or the record that follows would be read from the wrong place.
    EXPECT_TRUE(sfiCoSmokePoint::s_SkipState(in));
    EXPECT_EQ(in.GetRemaining(), 0u);
}

TEST_F(sfiSmokeLinksTest, AGeneratorLinkFeedsItsSmokePointWhileItsHotPointBurnsAfterItsTempo)
{
    weEntity* h = Point(sbENTITY_HOTPOINT, 0, 0, 0);
    sfiCoSmokePoint* s = SmokeAt(100, 0);
    sfiCoSmokePoint* next = SmokeAt(200, 0);
    s->AddInfluencer(next);
    // The smoke point's entity, points[1], comes first and the hot point second. The way passed is
    // 0, and the generator type sets it from the place of its hot point.
    sfiHotPointLink* link = fire.CreateHotPointLink(points[1], h, sfiLINK_GENERATOR, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetWay(), sfiLINK_SECOND_TO_FIRST) << "its hot point is its second point";
    link->SetTempo(2.0f);
    Hot(h)->SetIntensity(50.0f);
    sfiLinksManager& links = fire.GetLinksManager();
    links.UpdatePhase3(&frame);
    EXPECT_EQ(s->GetGeneratorSource(), nullptr) << "the hot point does not burn";
    Hot(h)->SetActivated(true);
    links.UpdatePhase3(&frame);
    EXPECT_EQ(s->GetGeneratorSource(), nullptr) << "1 s of 2";
    // The tempo of 2 s is reached in this second burning step, and one step's worth is fed: half
    // of the hot point's rate of 20, as its intensity is 50 of 100, makes 10.
    links.UpdatePhase3(&frame); // 1 s x 50 / 100 x 20
    EXPECT_EQ(s->GetGeneratorSource(), s);
    EXPECT_EQ(s->GetGeneratorSourceDistance(), 1u);
    // The source travels on to the points s gives to, one hop further each time.
    EXPECT_EQ(next->GetGeneratorSource(), s);
    EXPECT_EQ(next->GetGeneratorSourceDistance(), 2u);
    EXPECT_FLOAT_EQ(s->GetIntensity(), 10.0f);
    EXPECT_EQ(s->GetGenerationRate(), Hot(h)->GetSmokeGenerationRate());

    Hot(h)->SetActivated(false); // the fire went out: the feed and the sources it made end
    links.UpdatePhase3(&frame);
    EXPECT_EQ(s->GetGeneratorSource(), nullptr);
    EXPECT_EQ(next->GetGeneratorSource(), nullptr);
    EXPECT_EQ(next->GetGeneratorSourceDistance(), sfiCoSmokePoint::NO_DISTANCE);

    Hot(h)->SetActivated(true);
    // One step is enough here, although the tempo is 2 s: the wait already served is not repeated
    // when the fire comes back.
    links.UpdatePhase3(&frame);
    ASSERT_EQ(s->GetGeneratorSource(), s);
    EXPECT_TRUE(fire.DeleteHotPointLink(h, points[1]));
    EXPECT_EQ(s->GetGeneratorSource(), nullptr) << "a removed generator link clears its sources";
}

TEST_F(sfiSmokeLinksTest, AnOpenedDoorBetweenSmokePointsLetsTheExtractSourceThroughAndClosingCutsIt)
{
    sacCoDamageState* life = nullptr;
    sacCoItem* door = Opening(1, &life);
    sfiCoSmokePoint* a = SmokeAt(0, 10);
    // With no range and 5000 between a and b, the link is the only path for the source. The
    // neighbours b and c are joined by hand so that it can travel beyond the door.
    sfiCoSmokePoint* b = SmokeAt(5000, 10);
    sfiCoSmokePoint* c = SmokeAt(5100, 10);
    b->AddInfluencer(c);
    c->AddInfluencer(b);
    // The door is not in points, so points[0] and points[1] are the entities of a and b.
    sfiHotPointLink* link = fire.CreateHotPointLink(points[0], points[1], sfiLINK_OPENING, 0);
    link->SetOpeningEntity(door->GetEntity()->GetUID());
    a->SetExtractSource(a, 1); // a stands at an extractor of its own
    sfiLinksManager& links = fire.GetLinksManager();
    // Phase 1 has to run first: it brings the link in line with the door, and phase 3 then carries
    // the source or holds it back according to that state.
    links.UpdatePhase1(&frame);
    links.UpdatePhase3(&frame);
    EXPECT_EQ(b->GetExtractSource(), nullptr) << "closed";
    Openings::open.insert(door);
    links.UpdatePhase1(&frame);
    links.UpdatePhase3(&frame);
    EXPECT_EQ(b->GetExtractSource(), a);
    // The link counts as one hop like any other: a is at 1, b at 2 and c, behind b, at 3.
    EXPECT_EQ(b->GetExtractSourceDistance(), 2u);
    EXPECT_EQ(c->GetExtractSourceDistance(), 3u);
    Openings::open.clear();
    links.UpdatePhase1(&frame);
    links.UpdatePhase3(&frame);
    // Both points lose the source even though they influence each other; neither may take the old
    // one back from its neighbour.
    EXPECT_EQ(b->GetExtractSource(), nullptr);
    EXPECT_EQ(c->GetExtractSource(), nullptr);
}
