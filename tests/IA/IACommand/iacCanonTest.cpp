// The water canon of a canon unit over a whole simulation: its supplier and mirrored reserve, the
// water wall that cuts the fire links across it and gives them back, the splash, and the canon tasks
// and commands that deploy it and raise the wall on order.
#include "IA/IACommand/iacCommandDeployCanon.h"
#include "IA/IACommand/iacCommandDeployWaterWall.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiLinksManager.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "tests/IA/IACommand/iacOrderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class iacCanonTest : public iacOrderFixture
{
protected:
    void SetUp() override
    {
        iacOrderFixture::SetUp();
        s_steps["TskPlayAnim"] = 1;
        canonClass.DeclareU32("UNIT", "Type", nullptr, 0x10)->SetRaw(sacUNIT_KIND_WATER_CANON);
    }
    // A canon fireman at (x, y) facing -y; its canon's splash box and wall as given by the test.
    weEntity* MakeCanon(float x, float y)
    {
        weEntity* e = iacFireFixture::MakeUnit(sbENTITY_FIREMAN, x, y, &canonClass);
        Set(e)->reserve.reserveMax = Set(e)->reserve.reservePoints = 0.0f; // as its setup leaves it
        EXPECT_NE(Unit(e)->GetCanonPart(), nullptr);
        return e;
    }
    // A water tanker able to supply: 500 of 1000 points, power 10, radius 0.
    weEntity* MakeSupplier(float x, float y, float points = 500.0f, int32_t agent = sacAGENT_WATER)
    {
        weEntity* e = iacFireFixture::MakeUnit(sbENTITY_FIREVEHICLE, x, y);
        // Painted on its cell as a vehicle (occupation type 2), where the canon looks for it.
        auto* position = static_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
        position->RemoveFromGrid();
        position->SetOccupationMode(sbOCCUPATION_RECTANGULAR);
        position->SetOccupationType(2);
        position->SetRectSize(1, 1);
        position->SetOccupationActive(true);
        position->AddToGrid();
        sacCapacityReserve& r = Set(e)->reserve;
        r.reservePoints = points;
        r.reserveMax = 1000.0f;
        r.resupplyPower = 10.0f;
        r.resupplyRadius = 0.0f;
        r.fireAgent = agent;
        return e;
    }
    static sacUnitCanon* Canon(weEntity* e) { return Unit(e)->GetCanonPart(); }
    static void Tick(weEntity* canon, int n = 1, float dt = 0.5f)
    {
        const cglSFrameInfo step = iawTestStep(dt);
        for (int i = 0; i < n; ++i)
            Canon(canon)->Update(&step);
    }
    sfiLinksManager& Links() { return sfiFireManager::s_GetModule()->GetLinksManager(); }

    wpPropertySet canonClass;
};
} // namespace

TEST_F(iacCanonTest, TheCanonMirrorsTheNearestSuitableSupplierAndPassesItsConsumptionBack)
{
    ASSERT_NE(sfiFireManager::s_GetModule(), nullptr);
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    weEntity* far = MakeSupplier(1450.0f, 1050.0f);
    MakeSupplier(2050.0f, 1050.0f);                       // beyond the radius
    MakeSupplier(1150.0f, 1150.0f, 500.0f, sacAGENT_FOAM); // another agent
    weEntity* near = MakeSupplier(1050.0f, 1350.0f);
    Tick(canon);
    EXPECT_EQ(Canon(canon)->GetSupplier(), near->GetUID());
    EXPECT_FLOAT_EQ(Set(canon)->reserve.reserveMax, 1000.0f);
    EXPECT_FLOAT_EQ(Set(canon)->reserve.reservePoints, 500.0f);

    // Deployed, the canon's use flows back to the supplier; folding forgets it and empties the canon.
    Canon(canon)->SetDeployed(true);
    Set(canon)->reserve.reservePoints = 450.0f;
    Tick(canon);
    EXPECT_FLOAT_EQ(Set(near)->reserve.reservePoints, 450.0f);
    EXPECT_TRUE(Canon(canon)->IsConsuming());
    Canon(canon)->SetDeployed(false);
    EXPECT_EQ(Canon(canon)->GetSupplier(), 0u);
    EXPECT_FLOAT_EQ(Set(canon)->reserve.reservePoints, 0.0f);
    EXPECT_FLOAT_EQ(Set(far)->reserve.reservePoints, 500.0f) << "the other supplier is untouched";

    // A radius of 0 finds nobody.
    Canon(canon)->GetProps().resupplyRadius = 0.0f;
    Tick(canon);
    EXPECT_EQ(Canon(canon)->GetSupplier(), 0u);
    EXPECT_FALSE(Canon(canon)->SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f)));
}

TEST_F(iacCanonTest, TheWallCutsThePairsAcrossItAndGivesTheLinksBackWhenItDrops)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    MakeSupplier(1350.0f, 1050.0f, 1000.0f);
    // Two points left and right of a wall aimed along -y, two on the same side, one beyond its end.
    weEntity* left = MakeFire(850.0f, 600.0f);
    weEntity* right = MakeFire(1250.0f, 600.0f);
    weEntity* sameSide = MakeFire(1250.0f, 800.0f);
    for (weEntity* a : {left, right, sameSide})
        for (weEntity* b : {left, right, sameSide})
            if (a != b)
                Hot(a)->AddInfluencer(Hot(b));
    bool existed = false;
    sfiHotPointLink* direct = Links().CreateLink(Hot(left), Hot(sameSide), &existed, true);
    ASSERT_NE(direct, nullptr);
    direct->SetType(sfiLINK_DIRECT);
    direct->Connect(true);
    const uint32_t before = Links().GetLinkCount();

    Tick(canon);
    sacUnitCanon* part = Canon(canon);
    EXPECT_FALSE(part->SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f))) << "not deployed";
    part->SetDeployed(true);
    ASSERT_TRUE(part->SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f)));
    EXPECT_TRUE(part->IsWallActive());
    const auto uid = [](weEntity* e) { return e->GetUID(); };
    const std::set<sacUnitCanon::Pair> expected = {
        {std::min(uid(left), uid(right)), std::max(uid(left), uid(right))},
        {std::min(uid(left), uid(sameSide)), std::max(uid(left), uid(sameSide))}};
    EXPECT_EQ(part->GetCutPairs(), expected);
    EXPECT_EQ(part->GetWallLinkCount(), 1u);
    EXPECT_EQ(part->GetSavedLinkCount(), 1u);
    EXPECT_EQ(direct->GetType(), uint32_t(sfiLINK_OPENING)) << "the direct link carries no heat";
    EXPECT_TRUE(direct->IsActivated());
    EXPECT_EQ(Hot(left)->GetLinkNeighbours().count(Hot(sameSide)), 0u);
    // The links manager's step removes the proximity across the wall.
    const cglSFrameInfo step = iawTestStep(0.04f);
    Links().UpdatePhase1(&step);
    EXPECT_FALSE(Hot(left)->IsInfluencer(Hot(right)));
    EXPECT_TRUE(Hot(right)->IsInfluencer(Hot(sameSide))) << "same side";

    // The supplier runs low: the wall drops at 2 x consumption and stays down on refill.
    Set(canon)->reserve.reservePoints = 10.0f;
    Tick(canon, 1, 0.0f);
    EXPECT_FALSE(part->IsWallActive());
    EXPECT_FALSE(part->IsWallRequested());
    EXPECT_EQ(Links().GetLinkCount(), before) << "the wall's own link is gone";
    EXPECT_EQ(direct->GetType(), uint32_t(sfiLINK_DIRECT));
    EXPECT_EQ(Hot(left)->GetLinkNeighbours().count(Hot(sameSide)), 1u);
    Set(canon)->reserve.reservePoints = 900.0f;
    Tick(canon);
    EXPECT_FALSE(part->IsWallActive());
}

TEST_F(iacCanonTest, TheSplashPutsOutTheHotPointsInFrontDownToTheFloorOfTheAgent)
{
    struct Case
    {
        int32_t agent; // the canon's agent while it splashes (a resupply may change it)
        int32_t fireType;
        float effect;
        float expected;
        bool gauge; // the point's status gauge (active-entity kind 1) after the splash
    } cases[] = {
        {sacAGENT_WATER, 0, 100.0f, 0.0f, false}, // out at 0: the gauge goes
        {sacAGENT_FOAM, 1, 1000.0f, -20.0f, true}, // foam on a type B fire goes below 0, still shown
        {sacAGENT_FOAM, 0, 1000.0f, 0.0f, false},
        {sacAGENT_WATER, 0, -100.0f, 100.0f, true}, // a negative effect feeds the fire up to its maximum
    };
    float x = 1050.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.agent * 10 + c.fireType);
        weEntity* canon = MakeCanon(x, 1050.0f);
        MakeSupplier(x + 300.0f, 1050.0f, 1000.0f);
        weEntity* fire = MakeFire(x, 850.0f, c.fireType, 50.0f);
        weEntity* aside = MakeFire(x + 300.0f, 850.0f, c.fireType, 50.0f); // outside the splash box
        Set(canon)->reserve.efficiencies.assign(sacCapacityReserve::EFFICIENCY_COUNT, 1.0f);
        sacUnitCanon* part = Canon(canon);
        part->GetProps().splashWidth = 200.0f;
        part->GetProps().splashLength = 400.0f;
        part->GetProps().splashHeight = 300.0f;
        part->GetProps().splashEffect = c.effect;
        Tick(canon);
        part->SetDeployed(true);
        ASSERT_TRUE(part->SetWaterWall(true, mmPnt3<float>(x, 50.0f, 0.0f)));
        EXPECT_EQ(part->GetSplashPoints(), kxVector<uint32_t>{fire->GetUID()});
        Set(canon)->reserve.fireAgent = c.agent;
        const cglSFrameInfo step = iawTestStep(1.0f);
        for (int i = 0; i < 4; ++i)
            part->Splash(&step);
        EXPECT_FLOAT_EQ(Hot(fire)->GetIntensity(), c.expected);
        EXPECT_FLOAT_EQ(Hot(aside)->GetIntensity(), 50.0f);
        sacActiveEntityList& active = simu->GetActorManager()->GetActiveEntityList();
        EXPECT_EQ(active.Find(fire, sacUnitCanon::ACTIVE_UNDER_ATTACK) != nullptr, c.gauge);
        x += 1500.0f;
    }
}

TEST_F(iacCanonTest, DeployCanonDecidesAtStartAndNeedsASupplyToDeploy)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    Tick(canon);
    // No supplier: refused with its voice feedback.
    sbCommand* refused = Order(canon, "CmdDeployCanon", sbArgList::Make(canon->GetUID(), 0, 1, int32_t(-1)));
    ASSERT_NE(refused, nullptr);
    Step(2);
    EXPECT_EQ(s_feedback, std::vector<int32_t>{iacCommandDeployCanon::FEEDBACK_CANNOT_DEPLOY_CANON});
    EXPECT_FALSE(Canon(canon)->IsDeployed());
    EXPECT_TRUE(Stack(canon)->IsEmpty());

    MakeSupplier(1350.0f, 1050.0f);
    Tick(canon);
    const struct
    {
        int32_t mode;
        bool deployedAfter;
        bool tasks; // the animation and the canon task ran
    } cases[] = {{0, true, true}, {0, true, false}, {2, false, true}, {1, false, false}, {2, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        s_made.clear();
        Tick(canon); // the simulation step finds the supplier again after a fold
        sbCommand* command = Order(canon, "CmdDeployCanon", sbArgList::Make(canon->GetUID(), c.mode, 1, int32_t(-1)));
        ASSERT_NE(command, nullptr);
        ASSERT_EQ(command->GetError(), 0);
        Step(6);
        EXPECT_TRUE(Stack(canon)->IsEmpty());
        EXPECT_EQ(Canon(canon)->IsDeployed(), c.deployedAfter);
        EXPECT_EQ(Made("TskPlayAnim") != nullptr, c.tasks);
    }
}

TEST_F(iacCanonTest, DeployWaterWallHoldsTheStackWhileTheWallStandsAndStoppingItDropsTheWall)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    MakeSupplier(1350.0f, 1050.0f, 1000.0f);
    Tick(canon);
    Canon(canon)->SetDeployed(true);
    sbCommand* wall = Order(canon, "CmdDeployWaterWall",
                            sbArgList::Make(canon->GetUID(), mmPnt3<float>(1050.0f, 50.0f, 0.0f), 1, 1, int32_t(-1)));
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->GetError(), 0);
    Step(8);
    EXPECT_TRUE(Canon(canon)->IsWallActive());
    EXPECT_EQ(Stack(canon)->GetCurrent(), wall) << "held at the head while the wall stands";
    Actor(canon)->ClearCommands();
    EXPECT_FALSE(Canon(canon)->IsWallActive()) << "stopping the command lowers the wall";

    // A wall that drops by itself ends the command (the point given as three float slots).
    wall = Order(canon, "CmdDeployWaterWall", sbArgList::Make(canon->GetUID(), 1050.0f, 50.0f, 0.0f, 1, 1, int32_t(-1)));
    ASSERT_NE(wall, nullptr);
    EXPECT_FLOAT_EQ(static_cast<iacCommandDeployWaterWall*>(wall)->GetWallPoint().y, 50.0f);
    Step(8);
    ASSERT_TRUE(Canon(canon)->IsWallActive());
    Canon(canon)->SetDeployed(false);
    Step(3);
    EXPECT_TRUE(Stack(canon)->IsEmpty());

    // Not a canon unit: refused at creation, as the canon tasks are.
    weEntity* fireman = iacFireFixture::MakeUnit(sbENTITY_FIREMAN, 2050.0f, 2050.0f);
    const sbTaskOwner task = simu->GetTaskFactory()->Create("TskDeployCanon", sbArgList::Make(fireman->GetUID(), 1, 1));
    EXPECT_TRUE(task == nullptr || task->GetError() == 1);
}

TEST_F(iacCanonTest, WithoutASupplierTheCanonRefusesToDeployAndOtherUnitsHaveNoCanon)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    Tick(canon);
    EXPECT_FALSE(Canon(canon)->IsSupplied());
    EXPECT_FALSE(Canon(canon)->SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f))) << "folded";
    sbCommand* refused = Order(canon, "CmdDeployCanon", sbArgList::Make(canon->GetUID(), 0, 1, int32_t(-1)));
    ASSERT_NE(refused, nullptr);
    Step(2);
    EXPECT_EQ(s_feedback, std::vector<int32_t>{iacCommandDeployCanon::FEEDBACK_CANNOT_DEPLOY_CANON});
    EXPECT_FALSE(Canon(canon)->IsDeployed());
    EXPECT_TRUE(Stack(canon)->IsEmpty());

    // Folding a folded canon ends at once, without error.
    sbCommand* fold = Order(canon, "CmdDeployCanon", sbArgList::Make(canon->GetUID(), 1, 1, int32_t(-1)));
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->GetError(), 0);
    Step(3);
    EXPECT_TRUE(Stack(canon)->IsEmpty());

    weEntity* fireman = iacFireFixture::MakeUnit(sbENTITY_FIREMAN, 2050.0f, 2050.0f);
    EXPECT_EQ(Unit(fireman)->GetCanonPart(), nullptr);
    for (const char* name : {"TskDeployCanon", "TskDeployWaterWall"})
    {
        SCOPED_TRACE(name);
        const sbArgList args = std::string(name) == "TskDeployCanon"
                                   ? sbArgList::Make(fireman->GetUID(), 1, 1)
                                   : sbArgList::Make(fireman->GetUID(), 1, mmPnt3<float>(0, 0, 0), 1);
        const sbTaskOwner task = simu->GetTaskFactory()->Create(name, args);
        EXPECT_TRUE(task == nullptr || task->GetError() == 1);
    }
}

TEST_F(iacCanonTest, ACanonUnitAttacksWithItsSuppliersWaterOnceItsCanonIsSetUp)
{
    weEntity* canon = MakeCanon(150.0f, 150.0f);
    Set(canon)->reserve.efficiencies.assign(sacCapacityReserve::EFFICIENCY_COUNT, 1.0f);
    weEntity* fire = MakeFire(550.0f, 150.0f);
    auto attack = [&] {
        return Order(canon, "CmdAttackFire",
                     sbArgList::Make(canon->GetUID(), fire->GetUID(), 150.0, 150.0, 1, int32_t(-1)));
    };
    // Without a supplier the canon cannot be set up.
    Tick(canon);
    sbCommand* refused = attack();
    EXPECT_TRUE(refused == nullptr || refused->GetError() == 1);
    EXPECT_EQ(s_feedback, std::vector<int32_t>{iacCommandDeployCanon::FEEDBACK_CANNOT_DEPLOY_CANON});

    weEntity* tanker = MakeSupplier(150.0f, 450.0f, 800.0f);
    Tick(canon);
    sbCommand* command = attack();
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->GetError(), 0);
    ASSERT_GE(static_cast<iacCommand*>(command)->GetTaskNames().size(), 2u);
    EXPECT_STREQ(static_cast<iacCommand*>(command)->GetTaskNames()[0].GetText(), "CmdDeployCanon");
    for (int i = 0; i < 30 && !Stack(canon)->IsEmpty(); ++i)
    {
        Step(1, 0.1f);
        Tick(canon, 1, 0.1f); // the simulation step passes the canon's use back to the tanker
    }
    EXPECT_TRUE(Canon(canon)->IsDeployed()) << "set up by the nested command";
    EXPECT_LT(Hot(fire)->GetIntensity(), 50.0f);
    EXPECT_LT(Set(tanker)->reserve.reservePoints, 800.0f) << "the water came from the tanker";
}

namespace
{
// Places the entity at (x, y, z).
void PlaceAt(weEntity* e, float x, float y, float z)
{
    auto* position = static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
    sbSPosition pose;
    pose.x = x;
    pose.y = y;
    pose.position = mmPnt3<float>(x, y, z);
    position->Place(pose);
}
} // namespace

TEST_F(iacCanonTest, OnlyPairsCrossingTheCurtainBetweenTheUnitAndTheWallsEndBelowItsTopAreCut)
{
    // The wall of a canon at (1050, 1050) aimed along -y: the plane x = 1050 from y = 1050 to 50,
    // 700 high at its far end, 0 at the unit.
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    MakeSupplier(1350.0f, 1050.0f, 1000.0f);
    const struct
    {
        const char* what;
        float y, z;
        bool cut;
    } cases[] = {
        {"across, low", 600.0f, 0.0f, true},
        {"across, above the top", 500.0f, 400.0f, false}, // the top is 385 high there
        {"across, under the top", 150.0f, 600.0f, true},  // 630 high there
        {"behind the unit", 1200.0f, 0.0f, false},
        {"beyond the far end", -100.0f, 0.0f, false},
    };
    std::vector<std::pair<weEntity*, weEntity*>> pairs;
    for (const auto& c : cases)
    {
        weEntity* a = MakeFire(850.0f, c.y);
        weEntity* b = MakeFire(1250.0f, c.y);
        PlaceAt(a, 850.0f, c.y, c.z);
        PlaceAt(b, 1250.0f, c.y, c.z);
        Hot(a)->AddInfluencer(Hot(b));
        Hot(b)->AddInfluencer(Hot(a));
        pairs.emplace_back(a, b);
    }
    const uint32_t before = Links().GetLinkCount();
    Tick(canon);
    Canon(canon)->SetDeployed(true);
    ASSERT_TRUE(Canon(canon)->SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f)));
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const sacUnitCanon::Pair key(pairs[i].first->GetUID(), pairs[i].second->GetUID());
        EXPECT_EQ(Canon(canon)->GetCutPairs().count(key), cases[i].cut ? 1u : 0u);
    }
    // The wall's links are made in the order of their pairs' UIDs, as on every peer.
    ASSERT_EQ(Links().GetLinkCount(), before + 2u);
    const sfiHotPointLink* first = Links().GetLink(before);
    const sfiHotPointLink* second = Links().GetLink(before + 1);
    EXPECT_LT(first->GetFirst()->GetPointUID(), second->GetFirst()->GetPointUID());
    EXPECT_LT(first->GetUID(), second->GetUID());
    EXPECT_TRUE(first->IsActivated());
    EXPECT_EQ(first->GetType(), uint32_t(sfiLINK_OPENING));

    // Aimed anew while it stands, the wall gives the old links back and the new one stands at once.
    weEntity* north = MakeFire(600.0f, 850.0f);
    weEntity* south = MakeFire(600.0f, 1250.0f);
    Hot(north)->AddInfluencer(Hot(south));
    ASSERT_TRUE(Canon(canon)->SetWaterWall(true, mmPnt3<float>(50.0f, 1050.0f, 0.0f)));
    EXPECT_TRUE(Canon(canon)->IsWallActive());
    ASSERT_EQ(Links().GetLinkCount(), before + 1u);
    const sfiHotPointLink* link = Links().GetLink(before);
    EXPECT_TRUE(link->Joins(Hot(north), Hot(south)));
    EXPECT_TRUE(link->IsActivated()) << "the re-aimed wall stands";
    ASSERT_TRUE(Canon(canon)->SetWaterWall(false, mmPnt3<float>()));
    EXPECT_EQ(Links().GetLinkCount(), before);
}

TEST_F(iacCanonTest, TheWallNeedsGroundThatStepsAtMost300CmFromCellToCell)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    sbGridManager* grid = simu->GetCellManager();
    ASSERT_NE(grid, nullptr);
    const struct
    {
        float step;
        bool accepted;
    } cases[] = {{250.0f, true}, {300.0f, true}, {301.0f, false}, {-350.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step);
        grid->GetCell(10, 7)->height = c.step; // on the way to (1050, 50)
        EXPECT_EQ(Canon(canon)->CheckWallPath(mmPnt3<float>(1050.0f, 50.0f, 0.0f)), c.accepted);
        EXPECT_TRUE(Canon(canon)->CheckWallPath(mmPnt3<float>(2050.0f, 1050.0f, 0.0f))) << "another way";
    }
    grid->GetCell(10, 7)->height = 0.0f;
}

TEST_F(iacCanonTest, OfTwoSuppliersAtOneDistanceTheFirstFoundIsKept)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    weEntity* first = MakeSupplier(1350.0f, 1050.0f);
    MakeSupplier(750.0f, 1050.0f);
    for (int i = 0; i < 3; ++i)
    {
        Tick(canon);
        EXPECT_EQ(Canon(canon)->GetSupplier(), first->GetUID());
    }
}

TEST_F(iacCanonTest, ACanonDestroyedWithItsWallStandingGivesTheFireItsLinksBack)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    MakeSupplier(1350.0f, 1050.0f, 1000.0f);
    weEntity* left = MakeFire(850.0f, 600.0f);
    weEntity* right = MakeFire(1250.0f, 600.0f);
    bool existed = false;
    sfiHotPointLink* direct = Links().CreateLink(Hot(left), Hot(right), &existed, true);
    direct->SetType(sfiLINK_DIRECT);
    direct->Connect(true);
    const uint32_t before = Links().GetLinkCount();
    {
        // A second canon part on the same unit, which goes away with its wall up.
        sacUnitCanon part;
        part.Setup(canon, nullptr, nullptr, nullptr, nullptr, nullptr);
        part.Update(nullptr);
        part.SetDeployed(true);
        ASSERT_TRUE(part.SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f)));
        EXPECT_EQ(direct->GetType(), uint32_t(sfiLINK_OPENING));
    }
    EXPECT_EQ(Links().GetLinkCount(), before);
    EXPECT_EQ(direct->GetType(), uint32_t(sfiLINK_DIRECT));
    EXPECT_TRUE(direct->IsActivated());
    EXPECT_EQ(Hot(left)->GetLinkNeighbours().count(Hot(right)), 1u);
}

TEST_F(iacCanonTest, TheWallDrinksFromTheSupplierAndDropsForGoodWhenLittleIsLeft)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    weEntity* tanker = MakeSupplier(1350.0f, 1050.0f, 40.0f);
    Tick(canon);
    sacUnitCanon* part = Canon(canon);
    part->SetDeployed(true);
    ASSERT_TRUE(part->SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f)));
    // 5 points a second: 35, 30, ... and the wall drops once 10 (2 x 5) or less is left.
    int seconds = 0;
    while (part->IsWallActive() && seconds < 20)
    {
        Tick(canon, 1, 1.0f);
        ++seconds;
        EXPECT_FLOAT_EQ(Set(tanker)->reserve.reservePoints, Set(canon)->reserve.reservePoints) << "mirrored";
    }
    EXPECT_EQ(seconds, 6);
    EXPECT_FLOAT_EQ(Set(tanker)->reserve.reservePoints, 10.0f);
    EXPECT_FALSE(part->IsWallRequested());
    Set(tanker)->reserve.reservePoints = 500.0f; // refilled
    Tick(canon, 3, 1.0f);
    EXPECT_FALSE(part->IsWallActive()) << "down until a new order";
    // The idle canon keeps the level it last exchanged; its next use takes the supplier's again.
    EXPECT_FLOAT_EQ(Set(canon)->reserve.reservePoints, 10.0f);
    ASSERT_TRUE(part->SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f)));
    Tick(canon, 1, 1.0f);
    EXPECT_TRUE(part->IsWallActive());
    EXPECT_FLOAT_EQ(Set(tanker)->reserve.reservePoints, 495.0f);
    EXPECT_FLOAT_EQ(Set(canon)->reserve.reservePoints, 495.0f);
}

TEST_F(iacCanonTest, APointThatLeavesTheLevelUnderAStandingWallIsNeverCalledInto)
{
    weEntity* canon = MakeCanon(1050.0f, 1050.0f);
    MakeSupplier(1350.0f, 1050.0f, 1000.0f);
    weEntity* splashed = MakeFire(1050.0f, 850.0f);
    weEntity* left = MakeFire(850.0f, 600.0f);
    weEntity* right = MakeFire(1250.0f, 600.0f);
    Hot(left)->AddInfluencer(Hot(right));
    sacUnitCanon* part = Canon(canon);
    part->GetProps().splashWidth = 200.0f;
    part->GetProps().splashLength = 400.0f;
    part->GetProps().splashHeight = 300.0f;
    part->GetProps().splashEffect = 1.0f;
    const uint32_t before = Links().GetLinkCount();
    Tick(canon);
    part->SetDeployed(true);
    ASSERT_TRUE(part->SetWaterWall(true, mmPnt3<float>(1050.0f, 50.0f, 0.0f)));
    ASSERT_EQ(part->GetSplashPoints().size(), 1u);
    ASSERT_EQ(Links().GetLinkCount(), before + 1u);
    // The splashed point and one end of the cut pair go away, entities and all.
    for (weEntity* gone : {splashed, right})
    {
        ia->OnEntityLeaveLevel(0, gone);
        simu->OnEntityLeaveLevel(0, gone);
        ia->DestroyComponents(gone);
        simu->DestroyComponents(gone);
        entities.erase(std::find_if(entities.begin(), entities.end(), [&](const auto& e) { return e.get() == gone; }));
    }
    EXPECT_EQ(Links().GetLinkCount(), before) << "the fire dropped the wall's link with its point";
    Tick(canon, 3, 1.0f); // splashes and keeps the wall up
    EXPECT_TRUE(part->IsWallActive());
    ASSERT_TRUE(part->SetWaterWall(false, mmPnt3<float>()));
    EXPECT_EQ(Links().GetLinkCount(), before);
    EXPECT_FALSE(part->IsWallComputed());
}
