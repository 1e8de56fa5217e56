// Writes the seed corpus of the fire records' fuzz target (tests/fuzz/fuzzFireRecords.cpp) into the
// folder named by BRIGADE_FIRE_CORPUS_DIR. Disabled in normal runs; from the repository's root:
//   BRIGADE_FIRE_CORPUS_DIR=$PWD/tests/fuzz/corpus/fire build/<dir>/tests/SIMU/SimuFire/test_sfiSimuFire
//   --gtest_also_run_disabled_tests --gtest_filter='sfiFireCorpus.DISABLED_WriteTheSeeds'
// Each seed is a reader byte followed by a record the code writes; the older versions are the same
// records with their version byte set back, so that the fuzzer starts from every layout.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
class sfiFireCorpus : public sbSpatialFixture
{
protected:
    void Seed(const std::string& name, uint8_t reader, const std::vector<uint8_t>& record)
    {
        std::ofstream out(std::string(m_dir) + "/" + name, std::ios::binary);
        out.put(static_cast<char>(reader));
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    // The record with the version byte at offset set to each version from first to last.
    void Versions(const std::string& name, uint8_t reader, std::vector<uint8_t> record, size_t offset, int first,
                  int last)
    {
        for (int v = first; v <= last; ++v)
        {
            record[offset] = static_cast<uint8_t>(v);
            Seed(name + "_v" + std::to_string(v), reader, record);
        }
    }
    template <class F> std::vector<uint8_t> Write(F&& f)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(f(out));
        return Bytes(out);
    }
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
    const char* m_dir = nullptr;
};
} // namespace

TEST_F(sfiFireCorpus, DISABLED_WriteTheSeeds)
{
    m_dir = std::getenv("BRIGADE_FIRE_CORPUS_DIR");
    ASSERT_NE(m_dir, nullptr) << "BRIGADE_FIRE_CORPUS_DIR names the folder to write the seeds into";

    sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(500, 500), true, 150.0f, 100.0f);
    hot->SetLightingRange(300.0f);
    hot->SetIntensity(40.0f);
    hot->GetAttackZone().SetFlag(1, -2, 0, true);
    // The hot point block's version byte follows the component and point blocks and its BEGIN tag.
    const std::vector<uint8_t> hotRecord = Write([&](kxStreamBin& s) { return hot->Serialize(s, 2); });
    const size_t hotVersion = Write([&](kxStreamBin& s) { return hot->sfiCoPoint::Serialize(s, 2); }).size() + 4;
    ASSERT_EQ(hotRecord[hotVersion], sfiCoHotPoint::VERSION);
    Seed("hotpoint_v" + std::to_string(sfiCoHotPoint::VERSION), 0, hotRecord);
    Versions("hotpoint", 0, hotRecord, hotVersion, 0, sfiCoHotPoint::VERSION - 1);

    const std::vector<uint8_t> zone = Write([&](kxStreamBin& s) { return hot->GetAttackZone().Serialize(s); });
    Versions("attackzone", 1, zone, 4, 0, 6);
    const std::vector<uint8_t> state = Write([&](kxStreamBin& s) { return hot->SerializeState(s, 2); });
    Versions("hotpointstate", 2, state, 4, 0, 2);

    weEntity* fireman = MakeEntity(sbENTITY_FIREMAN);
    sacCoCapacity* unit = Give<sacCoCapacity>(fireman, weCOMP_SAC_CAPACITY);
    unit->GetUnitSet()->reserve.efficiencies[0] = 1.0f;
    Seed("capacity_fireman", 3, Write([&](kxStreamBin& s) { return unit->Serialize(s, 2); }));
    weEntity* crate = MakeEntity(sbENTITY_ITEM);
    sacCoCapacity* item = Give<sacCoCapacity>(crate, weCOMP_SAC_CAPACITY);
    item->GetItemSet()->couldBeUse = true;
    const std::vector<uint8_t> itemRecord = Write([&](kxStreamBin& s) { return item->Serialize(s, 2); });
    const size_t itemVersion = 4 + 1 + 17 + 4; // after the capacity and component blocks' heads
    ASSERT_EQ(itemRecord[itemVersion], sacItemCapacitiesSet::VERSION);
    Versions("capacity_item", 4, itemRecord, itemVersion, 0, 9);
    const std::vector<uint8_t> unitSet = Write([&](kxStreamBin& s) { return unit->GetUnitSet()->Serialize(s, 2); });
    Versions("unitset", 5, unitSet, 4, 1, 29);

    sacCoDamageState* damage = Give<sacCoDamageState>(fireman, weCOMP_SAC_DAMAGE_STATE);
    damage->SetMaxLifePoints(100.0f);
    damage->SetLifePoints(70.0f);
    damage->SetScripts("OnDead", "OnFirstHit");
    const std::vector<uint8_t> damageRecord = Write([&](kxStreamBin& s) { return damage->Serialize(s, 2); });
    Versions("damage", 6, damageRecord, 4, 2, 12);
}
