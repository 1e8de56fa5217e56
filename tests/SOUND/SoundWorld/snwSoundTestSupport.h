#pragma once
// A started sound engine on the loopback device (rendered only when a test asks, so nothing plays
// past the test's own frames) with a small database of tones written into the test's folder.
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "PLATFORM/Audio/plAudio.h"
#include "tests/PLATFORM/Audio/plAudioWavWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

inline const char* snwTestSoundDatabaseText()
{
    return "[CLICK]\nFILENAME = Data\\Sound\\Short.wav\n"
           "[BEEP]\nFILENAME = Data\\Sound\\Long.wav\n"
           "[MUSIC_A]\nFILENAME = Data\\Sound\\Long.wav\nUSE_STREAMING = 1\nLOOP = 1\n"
           "[MUSIC_B]\nFILENAME = Data\\Sound\\Long.wav\nUSE_STREAMING = 1\nLOOP = 1\n"
           "[MUSIC_HALF]\nFILENAME = Data\\Sound\\Long.wav\nUSE_STREAMING = 1\nLOOP = 1\nVOLUME = 50\n"
           "[HUM]\nFILENAME = Data\\Sound\\Long.wav\nUSE_3D = 1\nLOOP = 1\nPRIORITY = 80\n3D_MIN_DISTANCE = 200\n"
           "3D_MAX_DISTANCE = 4000\nVOLUME = 70\n"
           "[BANG]\nFILENAME = Data\\Sound\\Short.wav\nUSE_3D = 1\nPRIORITY = 90\n"
           "[CRASH_1]\nFILENAME = Data\\Sound\\Short.wav\nUSE_3D = 1\nCATEGORY = 7\n"
           "[CRASH_2]\nFILENAME = Data\\Sound\\Short.wav\nUSE_3D = 1\nCATEGORY = 7\n"
           "[BACKDRAFT]\nFILENAME = Data\\Sound\\Short.wav\nUSE_3D = 1\n3D_MIN_DISTANCE = 300\n3D_MAX_DISTANCE = 900\n"
           "[IDLE]\nFILENAME = Data\\Sound\\Long.wav\nUSE_3D = 1\nLOOP = 1\n"
           "[RUN]\nFILENAME = Data\\Sound\\Long.wav\nUSE_3D = 1\nLOOP = 1\n"
           "[SIREN]\nFILENAME = Data\\Sound\\Long.wav\nUSE_3D = 1\nLOOP = 1\n"
           "[FIREA_05_1]\nFILENAME = Data\\Sound\\Long.wav\nUSE_3D = 1\nLOOP = 1\n"
           "[FIREC_05_1]\nFILENAME = Data\\Sound\\Long.wav\nUSE_3D = 1\nLOOP = 1\n";
}

// Writes the tones and the database file (Data/Sound/Test.ini, or the given text) into the folder.
inline void snwWriteTestSounds(const char* databaseText = nullptr)
{
    std::filesystem::create_directories("Data/Sound");
    plTestWriteFile("Data/Sound/Short.wav", plTestWav(1, 22050, 16, 441));    // 20 ms
    plTestWriteFile("Data/Sound/Long.wav", plTestWav(1, 22050, 16, 44100));   // 2 s
    std::ofstream("Data/Sound/Test.ini") << (databaseText ? databaseText : snwTestSoundDatabaseText());
}

inline msSoundInitParams snwLoopbackParams()
{
    msSoundInitParams params;
    params.loopback = true;
    return params;
}

// Renders ms milliseconds of the loopback device at 22050 Hz, returning the stereo samples.
inline std::vector<int16_t> snwRender(msSoundEngine& engine, int32_t ms)
{
    const int32_t frames = 22050 * ms / 1000;
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    plAudioRenderLoopback(engine.GetDriver(), out.data(), frames);
    return out;
}

class snwEngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        snwWriteTestSounds();
        m_engine = std::make_unique<msSoundEngine>();
        ASSERT_TRUE(m_engine->Init(snwLoopbackParams()));
        ASSERT_TRUE(m_engine->LoadDatabase("Data/Sound/Test.ini"));
    }
    void TearDown() override { m_engine.reset(); }
    msSoundDatabase* Database() { return m_engine->GetDatabase(); }

    std::unique_ptr<msSoundEngine> m_engine;
};
