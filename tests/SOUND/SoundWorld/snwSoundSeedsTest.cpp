// Writes the seed corpus of the sound module's fuzz target (tests/fuzz/fuzzSound.cpp) into the folder
// named by BRIGADE_SOUND_CORPUS_DIR. Disabled in normal runs; from the root:
//   BRIGADE_SOUND_CORPUS_DIR=$PWD/tests/fuzz/corpus/sound build/<dir>/tests/SOUND/SoundWorld/test_snwSoundWorld
//   --gtest_also_run_disabled_tests --gtest_filter='snwSoundSeeds.DISABLED_WriteTheSeeds'
// Each seed is the reader byte and what the code itself writes or reads.
#include "SOUND/SoundWorld/snwCoExplosion.h"
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "SOUND/SoundWorld/snwCoItem.h"
#include "SOUND/SoundWorld/snwCoStaticSound.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "tests/SOUND/SoundWorld/snwSoundTestSupport.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <cstdlib>

namespace
{
using snwSoundSeeds = weWorldFixture;

// Builds small input files, each starting with a byte that selects the reader: 0 for a wave, 1 for
// the database text, 2 for the start-up file, 3 for the manager's blocks and 4 for a component.
// Component seeds carry a second byte that picks the kind. The waves and texts come from the test
// helpers, while the blocks are written by the objects' own Serialize, so a change of format calls
// for writing the seeds again.
void Seed(const std::string& dir, const std::string& name, uint8_t reader, const void* bytes, size_t size)
{
    std::vector<uint8_t> out{reader};
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + size);
    plTestWriteFile(dir + "/" + name, out);
}

TEST_F(snwSoundSeeds, DISABLED_WriteTheSeeds)
{
    const char* dir = std::getenv("BRIGADE_SOUND_CORPUS_DIR");
    // Without the variable the test stops here, before any folder is made.
    ASSERT_NE(dir, nullptr);
    std::filesystem::create_directories(dir);
    // The two waves differ in channels, rate and sample width, so both 16-bit mono and 8-bit
    // stereo are covered. With 64 as the length they stay small.
    const std::vector<uint8_t> mono = plTestWav(1, 22050, 16, 64);
    const std::vector<uint8_t> stereo = plTestWav(2, 11025, 8, 64);
    Seed(dir, "wav_mono16", 0, mono.data(), mono.size());
    Seed(dir, "wav_stereo8", 0, stereo.data(), stereo.size());
    const std::string database = snwTestSoundDatabaseText();
    Seed(dir, "database", 1, database.data(), database.size());
    const std::string start = "// start-up\r\nsndUseSound 1\r\nsndMasterVolume 100\r\nsndStreamVolume 80\r\n"
                              "snd2DVolume 80\r\nsnd3DVolume 80\r\n";
    Seed(dir, "start", 2, start.data(), start.size());

    // Neither Init nor an engine is needed to write the blocks.
    snwSoundManager manager;
    kxStreamBin blocks;
    blocks.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(manager.Serialize(blocks, 1));
    // Goes into the same stream without a rewind, so the seed holds the save block followed
    // directly by the level block.
    ASSERT_TRUE(manager.LevelSerialize(sbLEVEL_LEVEL, blocks, 1));
    Seed(dir, "manager", 3, blocks.GetBuffer(), blocks.GetSize());

    struct Kind
    {
        const char* name;
        // Has to agree with the number the fuzz target uses for this component, or the bytes reach
        // the wrong reader.
        uint8_t pick;
        weComponent* component;
    };
    snwSound3DObject object;
    snwCoVehicle vehicle;
    snwCoStaticSound source;
    snwCoFireSound fire;
    snwCoItem item;
    snwCoExplosion explosion;
    // Labels are given so that these seeds hold real text and not just empty strings; the other
    // components are written as constructed.
    source.m_label = "HUM";
    explosion.m_label = "BANG";
    item.m_label = "GLASS";
    const Kind kinds[] = {{"object", 0, &object}, {"vehicle", 1, &vehicle}, {"static", 2, &source},
                          {"fire", 3, &fire},     {"item", 4, &item},       {"explosion", 5, &explosion}};
    for (const Kind& k : kinds)
    {
        // A new stream for each component keeps the bytes of the previous one out of its seed.
        kxStreamBin stream;
        stream.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(k.component->Serialize(stream, 20));
        // The braces make a vector of one element, the kind. With the reader byte that Seed puts
        // in front, the vehicle's file begins 4, 1 and then its serialised data.
        std::vector<uint8_t> bytes{k.pick};
        bytes.insert(bytes.end(), stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
        Seed(dir, std::string("component_") + k.name, 4, bytes.data(), bytes.size());
    }
}
} // namespace
