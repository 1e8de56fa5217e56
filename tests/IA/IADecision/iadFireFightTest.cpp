// A fireman fights a fire on his own, end to end: a floor of two person sectors, a burning hot point
// across the sector border, an idle fireman whose guard zone holds it but whose hose does not reach
// it. The fixed step runs as the game runs it (the AI, then the simulation): his waiting behaviour
// pushes the attack, the attack walks him with his goal cell reserved, then pours his reserve into
// the fire until it is out. Two runs give the same desync dump. Idle firemen who share a cell step
// apart and stand.
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "tests/IA/IACommand/iacFireTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
class iadFireFightTest : public iacFireFixture
{
protected:
    static constexpr int32_t BORDER = 30; // first cell column of the second sector

    void SetUp() override
    {
        iacFireFixture::SetUp();
        grid = simu->GetCellManager();
        ASSERT_NE(grid, nullptr);
        sbSectorManager& sectors = grid->GetSectorManager();
        for (int32_t y = 1; y + 1 < int32_t(GRID); ++y)
            for (int32_t x = 1; x + 1 < int32_t(GRID); ++x)
                grid->GetCell(x, y)->humanSector = x < BORDER ? 1 : 2;
        auto& list = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE)->GetSectors();
        list.resize(3);
        list[1].group = 1; // the two sectors reach each other
        list[2].group = 1;
        auto& masks = sectors.GetGroupInfo(sbMOVEMENT_PEOPLE)->GetPassageMasks();
        const auto& codes = sectors.GetNeighbourDirections();
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
            for (int32_t y = 0; y < grid->GetHeight(); ++y)
            {
                uint8_t mask = 0;
                for (int32_t dx = -1; dx <= 1; ++dx)
                    for (int32_t dy = -1; dy <= 1; ++dy)
                    {
                        const sbCell* a = grid->GetCell(x, y);
                        const sbCell* b = grid->GetCell(x + dx, y + dy);
                        if ((dx || dy) && b && a->humanSector && b->humanSector)
                            mask |= uint8_t(1u << codes[dx + 1][dy + 1]);
                    }
                masks[size_t(x)][size_t(y)] = mask;
            }
        // One portal joins them on the fireman's row, as the level tools write it.
        auto* portal = new sbPortal();
        portal->ax = uint16_t(BORDER - 1);
        portal->bx = uint16_t(BORDER);
        portal->ay = portal->by = 5;
        portal->cellA = grid->GetCell(BORDER - 1, 5);
        portal->cellB = grid->GetCell(BORDER, 5);
        sectors.GetGroupInfo(sbMOVEMENT_PEOPLE)->GetPortals().push_back(portal); // owned by the sectors
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(sectors.Serialize(out, 0)); // marks the sectors valid, as a level's data does
        kxStreamBin routes;
        routes.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(simu->GetPathManager()->LevelSerialize(0, routes, 0));
    }
    // The presentation tasks stay stand-ins (no models here); walking, turning and the effects are
    // the game's own.
    void RegisterTestCommands() override
    {
        for (const char* name : {"TskPlayAnim", "TskSound", "TskWaiting", "TskPlayAnimFile"})
            simu->GetTaskFactory()->Register(sbTaskCallback{kxString(name), &s_Make, nullptr});
        s_steps["TskPlayAnim"] = 1;
    }
    // One fixed step: the AI, then the simulation.
    void Tick(float dt = 0.04f)
    {
        const cglSFrameInfo step = iawTestStep(dt);
        ia->UpdateActors(&step);
        simu->Update(&step);
    }
    std::string Head(const weEntity* unit) const
    {
        const sbCommand* head = Stack(unit)->GetCurrent();
        return head ? head->GetName().GetText() : "";
    }
    std::vector<uint8_t> Dump()
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        simu->GetFireManager()->WriteSyncDump(out);
        simu->GetActorManager()->WriteSyncDump(out);
        const uint8_t* bytes = out.GetBuffer();
        return std::vector<uint8_t>(bytes, bytes + out.GetSize());
    }
    int32_t ReservedCells() const
    {
        int32_t n = 0;
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
            for (int32_t y = 0; y < grid->GetHeight(); ++y)
                n += (grid->GetCell(x, y)->flags & sbCELL_WALKER) != 0;
        return n;
    }

    // What one run saw.
    struct Run
    {
        bool attackPushed = false;
        float attackPushedAt = -1.0f;
        bool walkedReserved = false;
        bool crossedBorder = false;
        float intensityEnd = -1.0f;
        float reserveEnd = -1.0f;
        float attackSeconds = 0.0f;
        bool intensityRose = false;
        std::vector<uint8_t> dump;
    };
    // A fireman alive and rested, standing at (x, y).
    weEntity* MakeFireman(float x, float y)
    {
        weEntity* man = MakeUnit(sbENTITY_FIREMAN, x, y);
        if (auto* damage = static_cast<sacCoDamageState*>(man->GetComponent(weCOMP_SAC_DAMAGE_STATE)))
        {
            damage->SetMaxLifePoints(100.0f);
            damage->SetLifePoints(100.0f);
        }
        Set(man)->staminaPoints = 100.0f;
        return man;
    }
    Run Play()
    {
        Run run;
        // One seed for every run, as the peers of a game share theirs (it starts from the clock).
        sbSimUtil::s_SetSeed(1);
        weEntity* man = MakeFireman(2950.0f, 550.0f);
        Unit(man)->SetWaitingPost(mmPnt3<float>(2950.0f, 550.0f, 0.0f));
        Set(man)->fireAttack.fireAttackRangeMax = 300.0f; // the fire, 400 cm away, is out of reach
        Unit(man)->GetAim().baseRangeCm = 300.0f;
        weEntity* fire = MakeFire(3350.0f, 550.0f);
        float time = 0.0f;
        float last = Hot(fire)->GetIntensity();
        for (int i = 0; i < 3000 && Hot(fire)->GetIntensity() > 0.0f; ++i)
        {
            Tick();
            time += 0.04f;
            if (!run.attackPushed && Head(man) == "CmdAttackFire")
            {
                run.attackPushed = true;
                run.attackPushedAt = time;
            }
            auto* navigator = static_cast<iapCoNavigator*>(man->GetComponent(weCOMP_IAP_NAVIGATOR));
            // He fires from the first cell across the portal: that goal cell is held while he walks.
            if (navigator && navigator->IsWalking() && (grid->GetCell(BORDER, 5)->flags & sbCELL_WALKER))
                run.walkedReserved = true;
            sbSPosition pose;
            static_cast<sbCoSimplePosition*>(man->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
            run.crossedBorder |= sbWorldToCell(pose.x) >= BORDER;
            const float now = Hot(fire)->GetIntensity();
            if (now < last)
                run.attackSeconds += 0.04f;
            else if (now > last && run.attackSeconds > 0.0f)
                run.intensityRose = true;
            last = now;
        }
        run.intensityEnd = Hot(fire)->GetIntensity();
        run.reserveEnd = Set(man)->reserve.reservePoints;
        run.dump = Dump();
        return run;
    }

    sbGridManager* grid = nullptr;
};
} // namespace

TEST_F(iadFireFightTest, AnIdleFiremanWalksToAFireOutOfReachAndPutsItOut)
{
    const Run run = Play();
    EXPECT_TRUE(run.attackPushed);
    EXPECT_GT(run.attackPushedAt, 0.0f);
    EXPECT_LE(run.attackPushedAt, 1.0f + 0.04f); // within one zone period
    EXPECT_TRUE(run.walkedReserved);
    EXPECT_TRUE(run.crossedBorder);
    EXPECT_LE(run.intensityEnd, 0.0f);
    EXPECT_FALSE(run.intensityRose);
    EXPECT_GT(run.attackSeconds, 0.0f);
    // Power 2 x efficiency 1 a second against the fire, cost 1 a second out of the reserve.
    EXPECT_NEAR(50.0f / run.attackSeconds, 2.0f, 0.1f);
    EXPECT_NEAR(run.reserveEnd, 100.0f - run.attackSeconds, 0.2f);
    EXPECT_EQ(ReservedCells(), 0);
}

TEST_F(iadFireFightTest, TwoRunsGiveTheSameDesyncDump)
{
    const Run first = Play();
    TearDown();
    SetUp();
    const Run second = Play();
    EXPECT_FALSE(first.dump.empty());
    EXPECT_EQ(first.dump, second.dump);
    EXPECT_EQ(first.reserveEnd, second.reserveEnd);
    EXPECT_EQ(first.attackPushedAt, second.attackPushedAt);
}

// Recording the walkers' cell searches for the path display changes nothing the peers compare.
TEST_F(iadFireFightTest, RecordingTheCellSearchesLeavesTheDesyncDumpAsItWas)
{
    const Run plain = Play();
    TearDown();
    SetUp();
    simu->GetPathManager()->SetAStarRecording(true);
    const Run recorded = Play();
    bool anyRecord = false;
    for (const spCoPath* path : simu->GetPathManager()->GetRegistered())
        anyRecord = anyRecord || (path && path->GetAStarRecord() && path->GetAStarRecord()->IsComplete());
    EXPECT_TRUE(anyRecord) << "the fireman's walk was recorded";
    EXPECT_FALSE(plain.dump.empty());
    EXPECT_EQ(plain.dump, recorded.dump);
    EXPECT_EQ(plain.reserveEnd, recorded.reserveEnd);
    EXPECT_EQ(plain.attackPushedAt, recorded.attackPushedAt);
}

// Idle firemen who share a cell step apart, each onto a cell of his own, and then stand: one at a
// time walks off (all three deciding at once went for the same cell, together, again and again), and
// none is sent to the cell he stands on (the free-position search takes a cell without occupation
// flags as free whoever stands in it: he was sent there at every decision and never stood still). A
// fireman alone with a vehicle in his cell (let out into the parked truck's body) steps out of it.
TEST_F(iadFireFightTest, FiremenSharingACellStepOntoCellsOfTheirOwnAndStand)
{
    struct Case
    {
        const char* what;
        int firemen;
        bool vehicle;
    } cases[] = {{"three firemen on one cell", 3, false}, {"a fireman in a vehicle's cell", 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<weEntity*> crew;
        for (int i = 0; i < c.firemen; ++i)
            crew.push_back(MakeFireman(1050.0f, 1050.0f));
        if (c.vehicle)
            Make(sbENTITY_FIREVEHICLE, 1040.0f, 1060.0f); // its cell holds it, with no occupation flag
        std::vector<int> moves(crew.size(), 0);
        std::vector<const sbCommand*> last(crew.size(), nullptr);
        auto cellOf = [](const weEntity* e) {
            sbSPosition pose;
            static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
            return std::make_pair(sbWorldToCell(pose.x), sbWorldToCell(pose.y));
        };
        for (int i = 0; i < 250; ++i) // 10 s
        {
            Tick();
            for (size_t k = 0; k < crew.size(); ++k)
            {
                const sbCommand* head = Stack(crew[k])->GetCurrent();
                if (head && head != last[k] && head->GetName().EqualsNoCase("CmdMoveTo"))
                    ++moves[k];
                last[k] = head;
            }
        }
        std::set<std::pair<int32_t, int32_t>> cells;
        for (size_t k = 0; k < crew.size(); ++k)
        {
            cells.insert(cellOf(crew[k]));
            EXPECT_TRUE(Stack(crew[k])->IsEmpty()) << "fireman " << k << " still holds " << Head(crew[k]);
            EXPECT_LE(moves[k], 1) << "fireman " << k << " was sent on " << moves[k] << " moves";
        }
        EXPECT_EQ(cells.size(), crew.size()) << "each on a cell of his own";
        if (c.vehicle)
        {
            EXPECT_NE(cellOf(crew[0]), std::make_pair(10, 10)) << "out of the vehicle's cell";
        }
    }
}
