// Writes the animation seeds of the actor records' fuzz target (tests/fuzz/fuzzActorRecords.cpp, its
// readers 0xA0 to 0xA3) into the folder named by BRIGADE_ACTOR_CORPUS_DIR. Disabled in normal runs;
// from the repository's root:
//   BRIGADE_ACTOR_CORPUS_DIR=$PWD/tests/fuzz/corpus/actor build/<dir>/tests/SIMU/SimuAnim/test_sanSimuAnim
//   --gtest_also_run_disabled_tests --gtest_filter='sanAnimCorpus.DISABLED_WriteTheSeeds'
// Each seed is a reader byte followed by a record or a motion file the code writes.
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
class sanAnimCorpus : public sanAnimFixture
{
protected:
    void Seed(const std::string& name, uint8_t reader, const std::vector<uint8_t>& record)
    {
        std::ofstream out(std::string(m_dir) + "/" + name, std::ios::binary);
        out.put(static_cast<char>(reader));
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    const char* m_dir = nullptr;
};
} // namespace

TEST_F(sanAnimCorpus, DISABLED_WriteTheSeeds)
{
    m_dir = std::getenv("BRIGADE_ACTOR_CORPUS_DIR");
    ASSERT_NE(m_dir, nullptr);
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(120, 340));
    a.player->Link(a.entity->GetUID());
    a.list->Link(a.entity->GetUID());
    auto write = [](weComponent* c, uint32_t version) {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(c->Serialize(out, version));
        return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    };
    Seed("anim_player", 0xA0, write(a.player, 19));
    Seed("anim_player_v1", 0xA1, write(a.player, 1));
    Seed("anim_playlist", 0xA2, write(a.list, 19));
    Seed("anim_motion", 0xA3, motTestBytes(motTestLine(8, {0, 0, 0}, {0, -30, 4})));
    Seed("anim_motion_empty", 0xA3, motTestBytes(motMotionData()));
}
