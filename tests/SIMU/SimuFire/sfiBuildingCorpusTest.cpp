// Writes the seed corpus of the building records' fuzz target (tests/fuzz/fuzzBuildingRecords.cpp)
// into the folder named by BRIGADE_BUILDING_CORPUS_DIR. Disabled in normal runs; from the
// repository's root:
//   BRIGADE_BUILDING_CORPUS_DIR=$PWD/tests/fuzz/corpus/building
//   build/<dir>/tests/SIMU/SimuFire/test_sfiSimuFire --gtest_also_run_disabled_tests
//   --gtest_filter='sfiBuildingCorpus.DISABLED_WriteTheSeeds'
// Each seed is a reader byte followed by a record the code writes; the older versions are the same
// records with their version byte set back, so that the fuzzer starts from every layout.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "tests/KXLIB/Core/kxStreamTestBytes.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// Builds points and links in a fire manager and turns their records into files: Write gives a
// record's bytes, Versions patches one byte for each layout, Seed puts the file on disk. The test
// has to set m_dir before the first Seed.
class sfiBuildingCorpus : public sbSpatialFixture
{
protected:
    void TearDown() override
    {
        // The manager takes back the components it made before the base teardown runs, as they sit
        // on entities made through that base fixture.
        for (weEntity* e : m_points)
            m_fire.DestroyComponents(e);
        sbSpatialFixture::TearDown();
    }
    void Seed(const std::string& name, uint8_t reader, const std::vector<uint8_t>& record)
    {
        std::ofstream out(std::string(m_dir) + "/" + name, std::ios::binary);
        // The reader byte stands outside the record, so the offsets given to Versions count from
        // the record's first byte, not the file's.
        out.put(static_cast<char>(reader));
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    // The record comes by value, so the patching stays in a local copy. Both ends are included:
    // name "link" with 0 and 4 gives link_v0 to link_v4, which differ in their version byte alone.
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
    // Named as the fuzzing world's points.
    weEntity* Point(uint16_t type, const char* name, float x)
    {
        weEntity* e = MakeEntity(type, name);
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(e, e->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(e->GetUID());
        position->Place(sbTestPose(x, 0));
        e->AddComponent(position.get());
        // The entity holds the raw pointer while components owns the object; moving the unique_ptr
        // leaves the object's address unchanged.
        components.push_back(std::move(position));
        m_fire.CreateComponents(e, e->GetPropertySet());
        m_fire.OnEntityEnterLevel(0, e);
        m_points.push_back(e);
        return e;
    }
    // Null until the test reads the environment. Seed builds a std::string from it, which a null
    // pointer does not allow, so the test stops first when the variable is unset.
    const char* m_dir = nullptr;
    sfiFireManager m_fire;
    std::vector<weEntity*> m_points;
};
} // namespace

TEST_F(sfiBuildingCorpus, DISABLED_WriteTheSeeds)
{
    m_dir = std::getenv("BRIGADE_BUILDING_CORPUS_DIR");
    ASSERT_NE(m_dir, nullptr) << "BRIGADE_BUILDING_CORPUS_DIR names the folder to write the seeds into";

    weEntity* hot1 = Point(sbENTITY_HOTPOINT, "fuzzHot1", 0);
    weEntity* hot2 = Point(sbENTITY_HOTPOINT, "fuzzHot2", 300);
    weEntity* smoke1 = Point(sbENTITY_SMOKEPOINT, "fuzzSmoke1", 0);
    weEntity* smoke2 = Point(sbENTITY_SMOKEPOINT, "fuzzSmoke2", 300);
    auto* smoke = static_cast<sfiCoSmokePoint*>(smoke1->GetComponent(weCOMP_SFI_SMOKE_POINT));
    smoke->SetHeatRange(200.0f);
    smoke->SetInfluenceRange(400.0f);
    smoke->SetExtractorEntityUID(77);
    smoke->SetCorrosive(true);
    smoke->AddCoveredHotPoint(static_cast<sfiCoHotPoint*>(hot1->GetComponent(weCOMP_SFI_HOT_POINT)));

    const std::vector<uint8_t> record = Write([&](kxStreamBin& s) { return smoke->Serialize(s, 2); });
    // The qualified call writes the base part alone, and the full record starts with that part.
    // With a base part of n bytes, the smoke block's four-byte tag fills n to n + 3 and its
    // version byte is at n + 4.
    const size_t version = Write([&](kxStreamBin& s) { return smoke->sfiCoPoint::Serialize(s, 2); }).size() + 4;
    // Checks the computed offset before any file is written; with a wrong one, Versions would
    // overwrite some other byte.
    ASSERT_EQ(record[version], sfiCoSmokePoint::VERSION);
    Versions("smokepoint", 0, record, version, 0, 16);
    const std::vector<uint8_t> state = Write([&](kxStreamBin& s) { return smoke->SerializeState(s, 2); });
    Versions("smokestate", 1, state, 4 + 1 + 4 + 4 + 4, 0, 4);

    sfiHotPointLink* door = m_fire.CreateHotPointLink(hot1, hot2, sfiLINK_OPENING, 0);
    door->SetOpeningEntity(55);
    sfiHotPointLink* channel = m_fire.CreateHotPointLink(smoke1, smoke2, sfiLINK_DIRECT, 1);
    channel->SetTempo(3.0f);
    // The link is not needed by itself, but the manager keeps it, so the "links" record below
    // holds one link of each of the three kinds.
    m_fire.CreateHotPointLink(hot2, smoke2, sfiLINK_GENERATOR, 0);
    Versions("link", 2, Write([&](kxStreamBin& s) { return door->Serialize(s); }), 4, 0, 4);
    channel->SetUID(door->GetUID()); // a duplicate number, as old records hold
    Versions("links", 3, Write([&](kxStreamBin& s) { return m_fire.GetLinksManager().Serialize(s, &sfiFireManager::s_FindEntity); }),
             4, 0, 1);
}
