// Writes the seed corpus of the path records' fuzz target (tests/fuzz/fuzzPathRecords.cpp) into the
// folder named by BRIGADE_PATH_CORPUS_DIR. Disabled in normal runs; from the repository's root:
//   BRIGADE_PATH_CORPUS_DIR=$PWD/tests/fuzz/corpus/path build/<dir>/tests/SIMU/SimuPath/test_spSimuPath
//   --gtest_also_run_disabled_tests --gtest_filter='spPathCorpus.DISABLED_WriteTheSeeds'
// Each seed is a reader byte followed by a record the code writes; the older versions are the same
// record with its version byte set back.
#include "spPathTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
class spPathCorpus : public spPathFixture
{
protected:
    void Seed(const std::string& name, uint8_t reader, const std::vector<uint8_t>& record)
    {
        std::ofstream out(std::string(m_dir) + "/" + name, std::ios::binary);
        out.put(static_cast<char>(reader));
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    static std::vector<uint8_t> Record(spCoPath* path)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(path->Serialize(out, 0));
        return Bytes(out);
    }
    const char* m_dir = nullptr;
};
} // namespace

TEST_F(spPathCorpus, DISABLED_WriteTheSeeds)
{
    m_dir = std::getenv("BRIGADE_PATH_CORPUS_DIR");
    ASSERT_NE(m_dir, nullptr);
    BuildLevel({"11"});
    StartManager();
    spCoPath* fireman = MakeWalker();
    fireman->SetStrapMask(0x3F);
    spCoPath* truck = MakeWalker(sbENTITY_FIREVEHICLE);
    truck->SetStrapMask(0x02);
    for (int32_t i = 0; i < 5; ++i)
        truck->AddTrail(1000.0f + 150.0f * float(i), 2000.0f, 0.25f * float(i));
    spCoPath* longTrail = MakeWalker(sbENTITY_FIREVEHICLE);
    for (int32_t i = 0; i < 70; ++i)
        longTrail->AddTrail(150.0f * float(i), 150.0f * float(i), 1.0f);

    Seed("fireman_v3", 0, Record(fireman));
    Seed("truck_v3", 1, Record(truck));
    Seed("truck_full_trail_v3", 1, Record(longTrail));
    // The component block comes first; the path block's version byte follows its BEGIN tag.
    std::vector<uint8_t> older = Record(truck);
    for (size_t i = 0; i + 4 < older.size(); ++i)
        if (older[i] == 0xAA && older[i + 1] == 0xAA && older[i + 2] == 0xFF && older[i + 3] == 0xFF &&
            older[i + 4] == spCoPath::VERSION)
        {
            older[i + 4] = 2;
            Seed("truck_v2", 1, older);
            break;
        }
}
