// Writes the seed corpus of the item and logical-state records' fuzz target
// (tests/fuzz/fuzzActorStateRecords.cpp) into the folder named by BRIGADE_ACTOR_STATE_CORPUS_DIR.
// Disabled in normal runs; from the repository's root:
//   BRIGADE_ACTOR_STATE_CORPUS_DIR=$PWD/tests/fuzz/corpus/actorstate build/<dir>/tests/SIMU/SimuActor/test_sacSimuActor
//   --gtest_also_run_disabled_tests --gtest_filter='sacActorStateCorpus.DISABLED_WriteTheSeeds'
// Each seed is a reader byte followed by a record the code writes; the older versions are the same
// record with its version byte (after the 4-byte BEGIN tag) set back.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class sacActorStateCorpus : public sbSpatialFixture
{
protected:
    void Seed(const std::string& name, uint8_t reader, std::vector<uint8_t> record, uint8_t version)
    {
        record[4] = version;
        std::ofstream out(std::string(m_dir) + "/" + name, std::ios::binary);
        out.put(static_cast<char>(reader));
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    template <class C> std::vector<uint8_t> Write(C& component)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(component.Serialize(out, 2));
        return {out.GetBuffer(), out.GetBuffer() + out.GetSize()};
    }
    const char* m_dir = std::getenv("BRIGADE_ACTOR_STATE_CORPUS_DIR");
};
} // namespace

TEST_F(sacActorStateCorpus, DISABLED_WriteTheSeeds)
{
    ASSERT_NE(m_dir, nullptr);
    weEntity* e = MakeEntity(sbENTITY_ITEM);
    auto states = std::make_unique<sacCoLogicalState>();
    states->Init(e, e->GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
    states->Link(e->GetUID());
    states->AddLogicalState("close");
    states->AddLogicalState("open");
    states->AddLogicalState("broken");
    states->GetRecord(2)->anim = "open_$";
    states->GetRecord(2)->script = "OnDoorOpen";
    states->SetLoopStates(true);
    ASSERT_TRUE(states->ForceState("open"));
    e->AddComponent(states.get());
    auto item = std::make_unique<sacCoItem>();
    item->Init(e, e->GetPropertySet(), weCOMP_SAC_ITEM);
    item->SetItemType(sacCoItem::TYPE_DOOR);
    item->Link(e->GetUID());
    e->AddComponent(item.get());

    const std::vector<uint8_t> itemRecord = Write(*item);
    for (uint8_t v = 1; v <= sacCoItem::VERSION; ++v)
        Seed("item_v" + std::to_string(v), 0, itemRecord, v);
    const std::vector<uint8_t> stateRecord = Write(*states);
    for (uint8_t v = 1; v <= sacCoLogicalState::VERSION; ++v)
        Seed("states_v" + std::to_string(v), 1, stateRecord, v);
    item->Release();
    states->Release();
    components.push_back(std::move(item));
    components.push_back(std::move(states));
}
