// The motion sound keys: a key knows whether its label is a 3D sound; passing it plays the sound, and
// a 3D one stands at the actor (scaled) with its element's volume and distances.
#include "KXLIB/Sound/sndEventHandler.h"

#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "tests/PLATFORM/Audio/plAudioWavWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
// Nothing in these tests advances the engine, so a sound once started stays open and can be
// counted. The handler is declared after the engine it points to and is therefore destroyed first.
class sndEventHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("Data/Sound");
        plTestWriteFile("Data/Sound/Tone.wav", plTestWav(1, 22050, 16, 22050));
        // STEP is a plain sound and CREAK a 3D one; the volume and distances of CREAK differ from
        // the defaults, so the test can tell that they came from the element.
        std::ofstream("Data/Sound/Events.ini") << "[STEP]\nFILENAME = Data\\Sound\\Tone.wav\n"
                                                  "[CREAK]\nFILENAME = Data\\Sound\\Tone.wav\nUSE_3D = 1\nVOLUME = 60\n"
                                                  "3D_MIN_DISTANCE = 2\n3D_MAX_DISTANCE = 30\n";
        msSoundInitParams params;
        params.loopback = true;
        ASSERT_TRUE(m_engine.Init(params));
        ASSERT_TRUE(m_engine.LoadDatabase("Data/Sound/Events.ini"));
        m_handler.SetSoundEngine(&m_engine);
    }
    // The caller owns the key that CreateKey returns. The record lives only until this function
    // returns, so a key must not hold on to its address.
    std::unique_ptr<sndEventKey> Key(const char* text)
    {
        const kxString record(text);
        return std::unique_ptr<sndEventKey>(static_cast<sndEventKey*>(m_handler.CreateKey(&record)));
    }
    msSoundEngine m_engine;
    sndEventHandler m_handler;
};

TEST_F(sndEventHandlerTest, KeysKnowWhetherTheirSoundIsPlacedAndPassingOnePlacesItAtTheActor)
{
    EXPECT_STREQ(m_handler.GetName().GetText(), "Sound");
    const auto flat = Key("STEP");
    const auto placed = Key("creak");
    // A label missing from the database still yields a key, one that counts as not 3D.
    const auto unknown = Key("NOTHING");
    EXPECT_EQ(flat->kind, 2);
    EXPECT_FALSE(flat->use3D);
    EXPECT_TRUE(placed->use3D);
    EXPECT_FALSE(unknown->use3D);

    sgActor actor;
    actor.SetLocalPosition(mmPnt3<float>(100.0f, 200.0f, 300.0f));
    m_handler.SetPositionScale(0.01f);
    // The list holds plain pointers; the keys stay owned by the unique_ptrs above and must outlive
    // the call.
    kxVector<motSeqEventKey*> keys{placed.get()};
    m_handler.OnEvents(&actor, keys);
    msSoundDatabase* database = m_engine.GetDatabase();
    ASSERT_EQ(database->GetOpenCount(), 1);
    msSoundWave3D* wave = nullptr; // in slot 0, the first free one, of whatever generation
    // OnEvents hands back no handle, so it is searched for: the generation sits in the high 16
    // bits, the slot in the low ones, and GetWave gives null for a wrong generation.
    for (msSoundHandle generation = 0; generation < 0xFFFF && !wave; ++generation)
        if (msSoundWave* w = database->GetWave(generation << 16))
            wave = static_cast<msSoundWave3D*>(w);
    ASSERT_NE(wave, nullptr);
    // The cast above is unchecked, so this must hold before any 3D method is called on the wave.
    ASSERT_TRUE(wave->Is3D());
    EXPECT_TRUE(wave->IsPlaying());
    EXPECT_EQ(wave->GetVolume(), 60);
    float at[3], minimum = 0, maximum = 0;
    wave->GetPosition(at);
    wave->GetDistances(minimum, maximum);
    // The actor's position times the scale: 100 x 0.01 = 1, and likewise 2 and 3.
    EXPECT_FLOAT_EQ(at[0], 1.0f);
    EXPECT_FLOAT_EQ(at[1], 2.0f);
    EXPECT_FLOAT_EQ(at[2], 3.0f);
    EXPECT_FLOAT_EQ(minimum, 2.0f);
    EXPECT_FLOAT_EQ(maximum, 30.0f);

    // The first sound is still open, so one more makes 2.
    kxVector<motSeqEventKey*> more{flat.get(), unknown.get()};
    m_handler.OnEvents(&actor, more);
    EXPECT_EQ(database->GetOpenCount(), 2) << "the flat sound plays, the unknown one does not";
}

TEST_F(sndEventHandlerTest, ADisabledHandlerOrOneWithoutEngineIgnoresEveryKey)
{
    const auto key = Key("STEP");
    kxVector<motSeqEventKey*> keys{key.get()};
    m_handler.SetEnabled(false);
    m_handler.OnEvents(nullptr, keys);
    EXPECT_EQ(m_engine.GetDatabase()->GetOpenCount(), 0);
    // Enabled again, so that the missing engine is the only reason left for ignoring the key. The
    // fixture's engine itself lives on and its channels can still be counted.
    m_handler.SetEnabled(true);
    m_handler.SetSoundEngine(nullptr);
    m_handler.OnEvents(nullptr, keys);
    EXPECT_EQ(m_engine.GetDatabase()->GetOpenCount(), 0);
}
} // namespace
