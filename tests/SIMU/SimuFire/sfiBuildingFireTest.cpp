// Two rooms and a door in a level with its grid: the fire manager's step runs the links around the
// points, so that a closed door keeps the fire in its room and an opened one lets it through; smoke
// points cover the hot points under their heat, also as the hot points move; the fire scans read the
// cells' entity lists within their limits.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbCellProperties.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiOpening.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <functional>
#include <set>

namespace
{
std::set<const sacCoItem*> s_open;

class sfiBuildingFireTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(sbSimuSettings::s_Create());
        sbSimuSettings::s_Get()->runMode = 0;
        ASSERT_NE(sbMissionSettings::s_Create(), nullptr);
        fire.Init(nullptr);
        ASSERT_TRUE(grid.Init(60, 60));
        ASSERT_TRUE(fire.LevelCreate(0, nullptr, &grid));
        s_open.clear();
        sfiOpeningHooks hooks;
        hooks.isOpen = [](sacCoItem* item) { return s_open.count(item) != 0; };
        sfiOpening::SetHooks(hooks);
        frame.dt = 0.5f;
        frame.step = 0.5f;
    }
    void TearDown() override
    {
        sfiOpening::SetHooks(sfiOpeningHooks{});
        for (weEntity* e : fireEntities)
            fire.DestroyComponents(e);
        fire.LevelRelease(0);
        fire.Release();
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
        sbSpatialFixture::TearDown();
    }
    weEntity* Place(uint16_t type, float x, float y, const std::function<void(sfiCoPoint&)>& configure)
    {
        weEntity* e = nullptr;
        sbCoEntityPosition* position = MakePositioned(type, sbTestPose(x, y), &e);
        fire.CreateComponents(e, e->GetPropertySet());
        weComponent* c = e->GetComponent(type == sbENTITY_HOTPOINT ? weCOMP_SFI_HOT_POINT : weCOMP_SFI_SMOKE_POINT);
        configure(*static_cast<sfiCoPoint*>(c));
        fire.OnEntityEnterLevel(0, e);
        position->SetGrid(&grid);
        position->AddToGrid();
        fireEntities.push_back(e);
        return e;
    }
    sacCoItem* Door()
    {
        weEntity* e = MakeEntity(sbENTITY_ITEM);
        auto item = std::make_unique<sacCoItem>();
        item->Init(e, e->GetPropertySet(), weCOMP_SAC_ITEM);
        item->SetItemType(1);
        e->AddComponent(item.get());
        sacCoItem* raw = item.get();
        components.push_back(std::move(item));
        return raw;
    }
    static sfiCoHotPoint* Hot(weEntity* e) { return static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT)); }

    sbGridManager grid;
    sfiFireManager fire;
    cglSFrameInfo frame{};
    std::vector<weEntity*> fireEntities;
};
} // namespace

TEST_F(sfiBuildingFireTest, AClosedDoorKeepsTheFireInItsRoomUntilItOpens)
{
    weEntity* burning = Place(sbENTITY_HOTPOINT, 1000, 1000, [](sfiCoPoint& p) {
        auto& h = static_cast<sfiCoHotPoint&>(p);
        h.SetLightingRange(500.0f);
        h.SetIntensityMax(100.0f);
        h.SetIntensity(60.0f);
        h.SetActivated(true);
        h.SetFireState(sfiFIRE_GROWING);
        h.SetGrowthTime(1000.0f);
    });
    weEntity* next = Place(sbENTITY_HOTPOINT, 1300, 1000, [](sfiCoPoint& p) {
        auto& h = static_cast<sfiCoHotPoint&>(p);
        h.SetLightingRange(500.0f);
        h.SetIntensityMax(100.0f);
        h.SetLightingThreshold(5.0f);
        h.SetTempo(1.0f);
    });
    ASSERT_TRUE(Hot(next)->IsInfluencer(Hot(burning))) << "the rooms are within reach";
    sacCoItem* door = Door();
    sfiHotPointLink* link = fire.CreateHotPointLink(burning, next, sfiLINK_OPENING, sfiLINK_BOTH_WAYS);
    ASSERT_NE(link, nullptr);
    link->SetOpeningEntity(door->GetEntity()->GetUID());

    for (int i = 0; i < 20; ++i)
        fire.Update(&frame);
    EXPECT_FALSE(Hot(next)->IsInfluencer(Hot(burning)));
    EXPECT_FALSE(Hot(next)->IsActivated()) << "the door kept the fire out";

    s_open.insert(door);
    fire.Update(&frame);
    EXPECT_TRUE(Hot(next)->IsInfluencer(Hot(burning))) << "proximity is back after one step";
    for (int i = 0; i < 20 && !Hot(next)->IsActivated(); ++i)
        fire.Update(&frame);
    EXPECT_TRUE(Hot(next)->IsActivated());
}

TEST_F(sfiBuildingFireTest, SmokePointsCoverTheHotPointsUnderTheirHeat)
{
    weEntity* hot = Place(sbENTITY_HOTPOINT, 1000, 1000, [](sfiCoPoint& p) {
        static_cast<sfiCoHotPoint&>(p).SetLightingRange(300.0f);
    });
    weEntity* far = Place(sbENTITY_HOTPOINT, 2000, 1000, [](sfiCoPoint&) {});
    weEntity* smoke = Place(sbENTITY_SMOKEPOINT, 1050, 1000, [](sfiCoPoint& p) {
        auto& s = static_cast<sfiCoSmokePoint&>(p);
        s.SetHeatRange(200.0f);
        s.SetInfluenceRange(300.0f);
    });
    auto* s = static_cast<sfiCoSmokePoint*>(smoke->GetComponent(weCOMP_SFI_SMOKE_POINT));
    EXPECT_EQ(s->GetCoveredHotPoints(), (kxVector<sfiCoHotPoint*>{Hot(hot)}));
    (void)far;
    // A hot point that leaves the grid leaves the list.
    static_cast<sbCoEntityPosition*>(hot->GetComponent(weCOMP_SB_ENTITY_POSITION))->RemoveFromGrid();
    EXPECT_TRUE(s->GetCoveredHotPoints().empty());
}

TEST_F(sfiBuildingFireTest, OnlyHotPointsInSomeLightingDiscAreCovered)
{
    // A hot point whose cell no lighting disc reaches is not covered, however near; one with a disc of
    // its own is.
    weEntity* dark = Place(sbENTITY_HOTPOINT, 3150, 3000, [](sfiCoPoint& p) {
        static_cast<sfiCoHotPoint&>(p).SetLightingRange(0.0f);
    });
    weEntity* lit = Place(sbENTITY_HOTPOINT, 2800, 3000, [](sfiCoPoint& p) {
        static_cast<sfiCoHotPoint&>(p).SetLightingRange(100.0f);
    });
    weEntity* smoke = Place(sbENTITY_SMOKEPOINT, 3000, 3000, [](sfiCoPoint& p) {
        auto& s = static_cast<sfiCoSmokePoint&>(p);
        s.SetHeatRange(250.0f);
        s.SetInfluenceRange(100.0f);
    });
    auto* s = static_cast<sfiCoSmokePoint*>(smoke->GetComponent(weCOMP_SFI_SMOKE_POINT));
    EXPECT_EQ(s->GetCoveredHotPoints(), (kxVector<sfiCoHotPoint*>{Hot(lit)}));
    EXPECT_EQ(grid.GetCell(31, 30)->flags & sbCELL_FIRE_ZONE_3, 0) << "the dark point's cell";
    (void)dark;
}

TEST_F(sfiBuildingFireTest, AHotPointThatMovesAwayLeavesTheSmokeOfItsOldCellAndJoinsTheSmokeOfItsNewOne)
{
    weEntity* hot = Place(sbENTITY_HOTPOINT, 1000, 1000, [](sfiCoPoint& p) {
        static_cast<sfiCoHotPoint&>(p).SetLightingRange(300.0f);
    });
    weEntity* smoke = Place(sbENTITY_SMOKEPOINT, 1050, 1000, [](sfiCoPoint& p) {
        auto& s = static_cast<sfiCoSmokePoint&>(p);
        s.SetHeatRange(200.0f);
        s.SetInfluenceRange(300.0f);
    });
    auto* s = static_cast<sfiCoSmokePoint*>(smoke->GetComponent(weCOMP_SFI_SMOKE_POINT));
    ASSERT_EQ(s->GetCoveredHotPoints(), (kxVector<sfiCoHotPoint*>{Hot(hot)}));
    auto* position = static_cast<sbCoEntityPosition*>(hot->GetComponent(weCOMP_SB_ENTITY_POSITION));

    // Thirty metres away the smoke's flashover can no longer reach it.
    position->Move(sbTestPose(4000, 1000), false);
    EXPECT_TRUE(s->GetCoveredHotPoints().empty());
    // Back under the smoke: covered again, once.
    position->Move(sbTestPose(1020, 1000), false);
    EXPECT_EQ(s->GetCoveredHotPoints(), (kxVector<sfiCoHotPoint*>{Hot(hot)}));
}

// The fire scans read a cell's list through an 8-bit index: an entity registered after the first 256
// of a cell is not seen there.
TEST_F(sfiBuildingFireTest, ACellsEntitiesPastTheFirst256AreNotSeenByTheFireScans)
{
    struct Case
    {
        int32_t before; // entities registered in the hot point's cell before it
        bool covered;
    };
    const Case cases[] = {{0, true}, {255, true}, {256, false}, {300, false}};
    int32_t row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        const float y = 1000.0f + 1000.0f * float(row++);
        const int32_t cx = 10, cy = int32_t(y / 100.0f);
        grid.SetCellFlag(cx, cy, sbCELL_FIRE_ZONE_3, nullptr); // some lighting disc covers the cell
        for (int32_t i = 0; i < c.before; ++i)
            grid.SetCellFlag(cx, cy, sbCELL_FIRE_ZONE_3, MakeEntity(sbENTITY_WAYPOINT));
        // No disc of its own: the point is registered in its own cell only, after the others.
        weEntity* hot = Place(sbENTITY_HOTPOINT, 1050, y + 50.0f, [](sfiCoPoint& p) {
            static_cast<sfiCoHotPoint&>(p).SetLightingRange(0.0f);
        });
        weEntity* smoke = Place(sbENTITY_SMOKEPOINT, 1250, y + 50.0f, [](sfiCoPoint& p) {
            auto& s = static_cast<sfiCoSmokePoint&>(p);
            s.SetHeatRange(300.0f);
            s.SetInfluenceRange(100.0f);
        });
        auto* s = static_cast<sfiCoSmokePoint*>(smoke->GetComponent(weCOMP_SFI_SMOKE_POINT));
        EXPECT_EQ(s->GetCoveredHotPoints().size(), c.covered ? 1u : 0u);
        if (c.covered && !s->GetCoveredHotPoints().empty())
            EXPECT_EQ(s->GetCoveredHotPoints()[0], Hot(hot));
    }
}

// An empty entry in a cell's list counts as absent; the scan of a leaving hot point reports it and
// goes on, a moving one passes it over silently.
TEST_F(sfiBuildingFireTest, AnEmptyCellEntryIsPassedOverAndReportedWhenAHotPointLeaves)
{
    weEntity* leaving = Place(sbENTITY_HOTPOINT, 1050, 1050, [](sfiCoPoint& p) {
        static_cast<sfiCoHotPoint&>(p).SetLightingRange(300.0f);
    });
    weEntity* near = Place(sbENTITY_HOTPOINT, 1250, 1050, [](sfiCoPoint& p) {
        static_cast<sfiCoHotPoint&>(p).SetLightingRange(300.0f);
    });
    ASSERT_TRUE(Hot(near)->IsInfluencer(Hot(leaving)));
    grid.GetCellProperties(11, 10)->AddEntity(nullptr);

    kxErrorCapture capture({kxERR_FAILED});
    auto* position = static_cast<sbCoEntityPosition*>(leaving->GetComponent(weCOMP_SB_ENTITY_POSITION));
    position->Move(sbTestPose(1040, 1060), false);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty()) << "a move is no removal";
    position->RemoveFromGrid();
    const std::vector<std::string> reports = capture.Texts(kxERR_FAILED);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Invalid cell property: entry ", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("of cell (11, 10) is empty"), std::string::npos) << reports[0];
    EXPECT_FALSE(Hot(near)->IsInfluencer(Hot(leaving))) << "the scan went on";
    grid.GetCellProperties(11, 10)->RemoveEntity(nullptr);
}
