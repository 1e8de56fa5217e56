/*
 * Checks the entity gauges in two stages. The first tests call static functions that turn a style,
 * a value and a position into vertices and indices, so they need neither entity nor device. The
 * later tests use a fixture: Unit builds an entity with its components, Queue lets the status
 * manager append that entity's quads, and Bars reads the queued vertices back as widths, stripes
 * and alphas. The status manager is one shared object, so queued quads, lists and mode must be
 * cleared between cases and tests.
 */
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Status = dwDisplayStatusManager;

TEST(dwGaugeGeometry, StylesPickTheirStripeAndBlinkOnlyForTiredStamina)
{
    // Styles 3 and 4 share stripe 4, and styles 0, 5 and 11 share stripe 1, so a stripe alone does
    // not identify a style; the alpha tells the steady ones from the blinking ones.
    struct Case
    {
        int32_t style;
        uint32_t stripe;
        bool blinks;
    } cases[] = {{0, 1, false}, {1, 2, false}, {2, 3, false}, {3, 4, false}, {4, 4, true},  {5, 1, true},
                 {6, 5, false}, {7, 6, false}, {8, 6, false}, {9, 5, false}, {10, 7, false}, {11, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(Status::s_StyleStripe(c.style), c.stripe);
        if (!c.blinks)
            EXPECT_EQ(Status::s_StyleAlpha(c.style, 0.3f), 255);
    }
    // Style 5 blinks at (cos(25 t) + 1) x 127.5, truncated; style 4 at 7 radians a second.
    for (float t : {0.0f, 0.05f, 0.1f, 0.33f})
    {
        SCOPED_TRACE(t);
        // The product lies between 0 and 255, so it fits a byte once the fraction is cut off. For
        // style 5 at t = 0.1, cos(2.5) is about -0.801, which gives 25.35 and so 25.
        EXPECT_EQ(Status::s_StyleAlpha(5, t), uint8_t(int32_t((std::cos(t * 25.0f) + 1.0f) * 127.5f)));
        EXPECT_EQ(Status::s_StyleAlpha(4, t), uint8_t(int32_t((std::cos(t * 7.0f) + 1.0f) * 127.5f)));
    }
    EXPECT_EQ(Status::s_StyleAlpha(5, 0.0f), 255);
}

TEST(dwGaugeGeometry, ABarOfValueFSpansSixtyTwoTimesFPixelsFromThirtyOneLeftOfItsCentre)
{
    struct Case
    {
        // Values outside 0 to 1 are clamped (1.7 draws as 1, -0.2 as 0) and a NaN draws an empty
        // bar. The last case expects 63 at scale 2, one more than 62 x 0.5 x 2, so the width is
        // not simply proportional to the scale.
        float value, scale, expectedWidth;
    } cases[] = {{0.5f, 1.0f, 31.0f}, {1.0f, 1.0f, 62.0f}, {0.0f, 1.0f, 0.0f}, {1.7f, 1.0f, 62.0f},
                 {-0.2f, 1.0f, 0.0f}, {std::nanf(""), 1.0f, 0.0f}, {0.5f, 2.0f, 63.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        std::vector<dwGaugeVertex> quad;
        Status::s_AppendBar(quad, c.value, 2, c.scale, 200.0f, 100.0f, 0.0f);
        ASSERT_EQ(quad.size(), 4u);
        // Vertices 0 and 3 are opposite corners, so these two alone give the quad's position, size
        // and texture rows.
        EXPECT_FLOAT_EQ(quad[0].x, 200.0f - 31.0f * c.scale);
        EXPECT_FLOAT_EQ(quad[3].x - quad[0].x, c.expectedWidth);
        EXPECT_FLOAT_EQ(quad[0].y, 100.0f - 3.0f * c.scale);
        EXPECT_FLOAT_EQ(quad[3].y, 100.0f + 3.0f * c.scale);
        for (const dwGaugeVertex& v : quad)
        {
            EXPECT_FLOAT_EQ(v.z, 0.45f);
            EXPECT_FLOAT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        }
        // Each stripe is an eighth of the texture high, so stripe 3 runs from v = 0.375 to 0.5.
        EXPECT_FLOAT_EQ(quad[0].v, 3 * 0.125f) << "style 2 is stripe 3";
        EXPECT_FLOAT_EQ(quad[3].v, 4 * 0.125f);
    }
}

TEST(dwGaugeGeometry, BackgroundRowsStackAboveAndBelowTheCentre)
{
    std::vector<dwGaugeVertex> rows;
    // Two rows around the centre (50, 40): each is 64 wide, from 18 to 82, one pixel more on
    // either side than a full bar, and 8 high.
    Status::s_AppendBackground(rows, 2, 1.0f, 50.0f, 40.0f);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_FLOAT_EQ(rows[0].x, 18.0f);
    EXPECT_FLOAT_EQ(rows[3].x, 82.0f);
    EXPECT_FLOAT_EQ(rows[0].y, 40.0f) << "row 0 below the centre";
    EXPECT_FLOAT_EQ(rows[3].y, 48.0f);
    EXPECT_FLOAT_EQ(rows[4].y, 32.0f) << "row 1 above it";
    EXPECT_FLOAT_EQ(rows[7].y, 40.0f);
    EXPECT_FLOAT_EQ(rows[0].v, 0.0f);
    EXPECT_FLOAT_EQ(rows[3].v, 0.125f);
    std::vector<dwGaugeVertex> one;
    // A single row straddles the centre instead of lying below it: 8 x 1.5 is 12 high, so it runs
    // from -6 to 6.
    Status::s_AppendBackground(one, 1, 1.5f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(one[0].y, -6.0f);
    EXPECT_FLOAT_EQ(one[3].y, 6.0f);
}

TEST(dwGaugeGeometry, TheStaticIndicesDrawEachQuadAsTwoTrianglesAndFitTheVertexBuffer)
{
    // A quad takes four vertices and six indices; both buffer sizes must change together or this
    // stops compiling.
    static_assert(Status::VERTEX_COUNT / 4 * 6 == Status::INDEX_COUNT);
    static_assert(Status::VERTEX_COUNT <= 65536, "16-bit indices reach every vertex");
    std::vector<uint16_t> indices(Status::INDEX_COUNT);
    Status::s_FillIndices(indices.data(), Status::INDEX_COUNT);
    // The two triangles of a quad share the edge 1-2 and turn the same way, and the next quad
    // repeats the pattern with 4 added.
    const uint16_t first[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(indices[i], first[i]) << i;
    // With b as the last quad's first vertex, VERTEX_COUNT - 4, the indices end in b + 3, b + 2,
    // which are the two values checked here.
    EXPECT_EQ(indices.back(), Status::VERTEX_COUNT - 2);
    EXPECT_EQ(indices[Status::INDEX_COUNT - 2], Status::VERTEX_COUNT - 1);
}

// ---------------------------------------------------------------------------------------------------
// The gauges of entities, queued without a device (screen positions are then 0; widths and stripes
// still tell the bars apart).

#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <memory>

class dwGaugeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The property statics have to exist before an entity is built; TearDown releases them in
        // the opposite order, after the entities are gone.
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        camera.position = mmPnt3<float>(0, -1000, 50);
        camera.target = mmPnt3<float>(0, 0, 50);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.fov = 1.2f;
        camera.aspect = 2.0f;
        camera.nearDist = 10.0f;
        camera.farDist = 10000.0f;
        camera.UpdateMatrices();
    }
    void TearDown() override
    {
        // The manager outlives the test, so it must let go of the entities and of the active list,
        // which is a local of the test body, before anything else runs.
        status.ClearLists();
        status.SetActiveList(nullptr);
        status.firePointMode = true;
        // Components go first, while the nodes attached to the position components still exist;
        // that is why the nodes are cleared last.
        for (auto& e : entities)
            e->DestroyComponents();
        entities.clear();
        nodes.clear();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    // A unit of the type with its life (of maxLife), stamina and reserve (of reserveMax, agent).
    weEntity* Unit(uint16_t type, float life, float maxLife, float stamina, float reserve, float reserveMax,
                   int32_t agent)
    {
        // Held by unique_ptr, so the raw pointers handed out stay valid when the vector grows with
        // further units.
        entities.push_back(std::make_unique<weEntity>());
        weEntity* e = entities.back().get();
        e->SetType(type);
        wpPropertySet* props = e->GetPropertySet();
        nodes.push_back(std::make_unique<sgGraphic>());
        auto* position = new sbCoSimplePosition;
        position->Init(e, props, weCOMP_SB_SIMPLE_POSITION);
        (void)e->AddComponent(position);
        position->AttachNode(nodes.back().get());
        auto* unit = new weComponent; // the unit component's presence is what the gauge asks
        unit->Init(e, props, weCOMP_SAC_UNIT);
        (void)e->AddComponent(unit);
        auto* damage = new sacCoDamageState;
        damage->Init(e, props, weCOMP_SAC_DAMAGE_STATE);
        (void)e->AddComponent(damage);
        // With a maximum of 0 the life argument is not applied at all, which is the state the null
        // maximum test asks for.
        damage->SetMaxLifePoints(maxLife);
        if (maxLife > 0.0f)
            damage->SetLifePoints(life);
        auto* capacity = new sacCoCapacity;
        capacity->Init(e, props, weCOMP_SAC_CAPACITY);
        (void)e->AddComponent(capacity);
        sacUnitCapacitiesSet* set = capacity->GetUnitSet();
        // A fatal ASSERT cannot be used in a function that returns a value, hence the EXPECT
        // followed by the null test.
        EXPECT_NE(set, nullptr);
        if (set)
        {
            set->staminaPoints = stamina;
            set->reserve.reservePoints = reserve;
            set->reserve.reserveMax = reserveMax;
            set->reserve.fireAgent = agent;
        }
        return e;
    }
    // The queued bars (every quad past the backgrounds): width and stripe of each.
    struct Bar
    {
        float width;
        uint32_t stripe;
        uint8_t alpha;
    };
    std::vector<Bar> Bars() const
    {
        std::vector<Bar> bars;
        const std::vector<dwGaugeVertex>& q = status.GetQueued();
        // Comparing i + 3 with the size, instead of subtracting from it, keeps an empty queue from
        // wrapping round.
        for (size_t i = 0; i + 3 < q.size(); i += 4)
        {
            // Recovers the stripe from the texture coordinate; the added half rounds, so 0.375 /
            // 0.125 + 0.5 = 3.5 becomes 3. Stripe 0 is the background and is left out.
            const uint32_t stripe = uint32_t(q[i].v / 0.125f + 0.5f);
            if (stripe != 0)
                bars.push_back({q[i + 3].x - q[i].x, stripe, uint8_t(q[i].colour >> 24)});
        }
        return bars;
    }
    void Queue(weEntity* e)
    {
        // The fixed time makes the blink repeatable and keeps both blinking styles away from 255:
        // at 0.05 style 4 gives 247 and style 5 gives 167.
        status.SetGameTime(0.05f);
        status.QueueEntityGauge(e, &camera);
    }

    dwDisplayStatusManager& status = dwDisplayStatusManager::s_Get();
    mgCamera camera;
    std::vector<std::unique_ptr<weEntity>> entities;
    std::vector<std::unique_ptr<sgGraphic>> nodes;
};

TEST_F(dwGaugeTest, AUnitShowsLifeStaminaAndReserveInTheirStyles)
{
    struct Case
    {
        // The reserve is 100 in each case, so half of the 200 maximum draws 31 wide. Agents 1 and
        // 3 share stripe 6 and agent 4 takes stripe 5; without a maximum the bar is empty and
        // takes stripe 2, whatever the agent.
        const char* what;
        uint16_t type;
        float stamina;    // of a life maximum of 100
        float reserveMax; // 0: none
        int32_t agent;
        uint32_t staminaStripe;
        bool staminaBlinks;
        uint32_t reserveStripe;
        float reserveWidth;
    } cases[] = {
        {"rested fireman with water", sbENTITY_FIREMAN, 80.0f, 200.0f, 1, 4, false, 6, 31.0f},
        {"tired between the thresholds", sbENTITY_FIREMAN, 45.0f, 200.0f, 3, 4, true, 6, 31.0f},
        {"exhausted below the minimum", sbENTITY_FIREMAN, 10.0f, 200.0f, 4, 1, true, 5, 31.0f},
        {"vehicle without reserve", sbENTITY_FIREVEHICLE, 80.0f, 0.0f, 1, 4, false, 2, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        weEntity* unit = Unit(c.type, 50.0f, 100.0f, c.stamina, 100.0f, c.reserveMax, c.agent);
        Queue(unit);
        const std::vector<Bar> bars = Bars();
        ASSERT_EQ(bars.size(), 3u) << "life, stamina, reserve over two background rows";
        EXPECT_EQ(status.GetQueued().size(), 5u * 4u);
        EXPECT_FLOAT_EQ(bars[0].width, 31.0f);
        EXPECT_EQ(bars[0].stripe, 3u) << "life: style 2";
        // Stamina is measured against the life maximum of 100, so 45 draws 27.9 wide.
        EXPECT_FLOAT_EQ(bars[1].width, 62.0f * c.stamina / 100.0f);
        EXPECT_EQ(bars[1].stripe, c.staminaStripe);
        EXPECT_EQ(bars[1].alpha != 255, c.staminaBlinks);
        EXPECT_EQ(bars[2].stripe, c.reserveStripe);
        EXPECT_FLOAT_EQ(bars[2].width, c.reserveWidth);
        if (c.staminaStripe == 1)
            EXPECT_EQ(bars[1].alpha, uint8_t(int32_t((std::cos(0.05f * 25.0f) + 1.0f) * 127.5f)));
        (void)status.DrawQueued(); // empties the queue without a device
    }
}

TEST_F(dwGaugeTest, ANullLifeMaximumIsReportedAndDrawsEmptyBars)
{
    kxErrorCapture capture({kxERR_TRACE});
    weEntity* unit = Unit(sbENTITY_CIVIL, 0.0f, 0.0f, 50.0f, 0.0f, 0.0f, 0);
    // A civilian needs its civilian component.
    Queue(unit);
    // The civilian type alone queues nothing; the same entity is queued again below once the
    // component is there.
    EXPECT_TRUE(status.GetQueued().empty());
    auto* civil = new weComponent;
    civil->Init(unit, unit->GetPropertySet(), weCOMP_SAC_CIVIL);
    (void)unit->AddComponent(civil);
    Queue(unit);
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "The Life max is null"));
    const std::vector<Bar> bars = Bars();
    // The stamina of 50 also draws empty, because it is measured against the same null maximum.
    ASSERT_EQ(bars.size(), 3u);
    for (const Bar& bar : bars)
        EXPECT_FLOAT_EQ(bar.width, 0.0f);
    (void)status.DrawQueued();
}

TEST_F(dwGaugeTest, AnEntityBothActiveAndShownIsQueuedTwiceAndFirePointModeDrawsOnlyItsPoints)
{
    weEntity* unit = Unit(sbENTITY_FIREMAN, 100.0f, 100.0f, 100.0f, 0.0f, 0.0f, 0);
    sacActiveEntityList active;
    // The unit reaches the manager by two ways, the active list and AddEntity, and the two are not
    // merged.
    ASSERT_TRUE(active.Add(unit, sacACTIVE_HURT, 0));
    status.SetActiveList(&active);
    status.AddEntity(unit);
    status.firePointMode = false;
    status.Draw(&camera);
    EXPECT_EQ(status.GetLastQuadCount(), 10u) << "two gauges of five quads";
    status.firePointMode = true; // both point switches off: nothing at all
    status.AddFirePoint(unit);
    status.Draw(&camera);
    EXPECT_EQ(status.GetLastQuadCount(), 10u) << "no new frame was queued";
}
