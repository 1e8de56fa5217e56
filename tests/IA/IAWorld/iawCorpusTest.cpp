// Writes the seeds of the AI records' fuzz target (tests/fuzz/fuzzIARecords.cpp) into the folder
// named by BRIGADE_IA_CORPUS_DIR. Disabled in normal runs; from the repository's root:
//   BRIGADE_IA_CORPUS_DIR=$PWD/tests/fuzz/corpus/ia build/<dir>/tests/IA/IAWorld/test_iawIAWorld
//   --gtest_also_run_disabled_tests --gtest_filter='iawCorpus.DISABLED_WriteTheSeeds'
// Each seed is a reader byte followed by records the code writes.
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/IA/IAWorld/iawTestWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
class iawCorpus : public iawWorldFixture
{
protected:
    void Seed(const std::string& name, uint8_t reader, const std::function<bool(kxStreamIO&)>& write)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(write(out));
        std::ofstream file(std::string(m_dir) + "/" + name, std::ios::binary);
        file.put(static_cast<char>(reader));
        file.write(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<std::streamsize>(out.GetPosition()));
    }
    void Raw(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(std::string(m_dir) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const char* m_dir = nullptr;
};
} // namespace

TEST_F(iawCorpus, DISABLED_WriteTheSeeds)
{
    m_dir = std::getenv("BRIGADE_IA_CORPUS_DIR");
    ASSERT_NE(m_dir, nullptr);
    Seed("ia_save", 0, [&](kxStreamIO& s) { return ia->Serialize(s, 18); });
    Raw("ia_save_v1", {0, 0xAA, 0xAA, 0xFF, 0xFF, 1, 0xAA, 0xAA, 0xFF, 0xFF, 1, 0xAA, 0xAA, 0xFF, 0xFF, 1, 7, 0, 0, 0,
                       0xCC, 0xCC, 0xBB, 0xBB, 0xCC, 0xCC, 0xBB, 0xBB, 0xCC, 0xCC, 0xBB, 0xBB});
    Seed("ia_level", 1, [&](kxStreamIO& s) { return ia->LevelSerialize(0, s, 18); });
    weEntity* fireman = Make(sbENTITY_FIREMAN, 250.0f, 350.0f);
    weEntity* civilian = Make(sbENTITY_CIVIL, 450.0f, 550.0f);
    Seed("stack", 2, [&](kxStreamIO& s) { return Stack(fireman)->Serialize(s, 18); });
    Seed("actor_fireman", 3, [&](kxStreamIO& s) { return Actor(fireman)->Serialize(s, 18); });
    Seed("actor_civilian", 4, [&](kxStreamIO& s) { return Actor(civilian)->Serialize(s, 18); });
    Seed("entities", 5, [&](kxStreamIO& s) { return civilian->Serialize(s, 18) && fireman->Serialize(s, 18); });
    // A fireman's record read as the civilian's: more behaviour blocks than the civilian has.
    Seed("entities_surplus", 5,
         [&](kxStreamIO& s) { return fireman->Serialize(s, 18) && fireman->Serialize(s, 18); });
}
