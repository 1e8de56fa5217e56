// The game's own class files fill the fire and capacity components: the hot point of fire type A and
// the capacity, reserve and damage keys of the fireman and the truck.
#include "PLATFORM/System/plFileSystem.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <filesystem>

namespace
{
// Each test goes through the same chain: SetUp copies the class files under the working folder,
// FromClass attaches one of them to an entity's property set, and Give hands that set to a
// component's Init. The values checked afterwards therefore come from the file and not from
// setters. FromClass has to run before Give, since Init is where the component receives the set.
class sfiShippedClassesTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        std::error_code ec;
        std::filesystem::create_directories("Data", ec);
        // The target is relative because the tests open their files as Data\Design\... from the
        // working folder. Every test runs this copy again, and without overwrite_existing the
        // second one would fail on the files left by the first. The call also sets ec anew, so the
        // assertion below judges the copy.
        std::filesystem::copy(BRIGADE_DATA_FOLDER "/Design", "Data/Design",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              ec);
        ASSERT_FALSE(ec) << ec.message();
        // The copy has just changed the folders on disk, so listings cached before it may lack the
        // new files.
        plFlushDirectoryCache();
    }
    // An entity of the type whose property set reads the class file.
    weEntity* FromClass(uint16_t type, const char* path)
    {
        weEntity* e = MakeEntity(type);
        e->GetPropertySet()->AttachIniFile(path);
        // An ASSERT cannot be used here because the function returns a value; a missing file is
        // reported with its path and the test goes on.
        EXPECT_NE(e->GetPropertySet()->GetIniFile(), nullptr) << path;
        return e;
    }
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        // The raw pointer is taken before the move, which leaves c empty. The fixture's list owns
        // the component from then on.
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
};
} // namespace

TEST_F(sfiShippedClassesTest, TheHotPointOfTypeAReadsItsClass)
{
    weEntity* e = FromClass(sbENTITY_HOTPOINT, "Data\\Design\\Fire\\HotPoint_A.class");
    auto* hot = Give<sfiCoHotPoint>(e, weCOMP_SFI_HOT_POINT);
    EXPECT_EQ(hot->GetFireType(), 0);
    EXPECT_FLOAT_EQ(hot->GetLightingRange(), 300.0f);
    EXPECT_FLOAT_EQ(hot->GetHeatRangeMax(), 400.0f);
    EXPECT_FLOAT_EQ(hot->GetTempo(), 2.0f);
    EXPECT_FLOAT_EQ(hot->GetGrowthTime(), 90.0f);
    EXPECT_TRUE(hot->IsEnabled());
    e->GetPropertySet()->DetachIniFile();
}

TEST_F(sfiShippedClassesTest, TheFiremanAndTheTruckReadTheirCapacitiesAndDamage)
{
    weEntity* fireman = FromClass(sbENTITY_FIREMAN, "Data\\Design\\Unit\\Fireman.class");
    auto* capacity = Give<sacCoCapacity>(fireman, weCOMP_SAC_CAPACITY);
    auto* damage = Give<sacCoDamageState>(fireman, weCOMP_SAC_DAMAGE_STATE);
    const sacUnitCapacitiesSet* set = capacity->GetUnitSet();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->actions.canMove && set->actions.canAttackFire && set->actions.couldBeRescue);
    EXPECT_EQ(set->reserve.fireAgent, sacAGENT_WATER);
    EXPECT_FLOAT_EQ(set->reserve.GetEfficiency(sacAGENT_WATER, 0), 1.0f);
    EXPECT_FLOAT_EQ(set->staminaPoints, 100.0f);
    EXPECT_FLOAT_EQ(damage->GetMaxLifePoints(), 100.0f);
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 100.0f);
    EXPECT_EQ(damage->GetDisplayDamageStatus(), 1);
    EXPECT_TRUE(capacity->CanDoCommand("CmdAttackFire"));
    fireman->GetPropertySet()->DetachIniFile();

    weEntity* truck = FromClass(sbENTITY_FIREVEHICLE, "Data\\Design\\Unit\\Truck.class");
    auto* truckCapacity = Give<sacCoCapacity>(truck, weCOMP_SAC_CAPACITY);
    const sacUnitCapacitiesSet* truckSet = truckCapacity->GetUnitSet();
    ASSERT_NE(truckSet, nullptr);
    EXPECT_FLOAT_EQ(truckSet->reserve.reserveMax, 3000.0f);
    // A new truck starts full: its reserve equals the maximum of 3000.
    EXPECT_FLOAT_EQ(truckSet->reserve.reservePoints, 3000.0f);
    EXPECT_EQ(truckSet->embarkCapacity, 4);
    EXPECT_TRUE(truckCapacity->CanBeCommandTarget("CmdResupplyVehicle", nullptr));
    truck->GetPropertySet()->DetachIniFile();
}
