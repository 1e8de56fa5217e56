/*
 * Runs a sound database and its channels on a loopback audio driver, so voices play on only as far
 * as a test renders samples. Before each test the fixture writes WAV and INI files, opens the
 * driver, a 3D provider and the listener, then loads the database. Tests open channels by label
 * and reach them through handles, which go stale once a channel closes or is evicted. A frame
 * renders first and updates the database afterwards, and that update closes channels that have
 * played out, starts delayed ones and applies 3D positions.
 */
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundListener.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "PLATFORM/Audio/plAudio.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Audio/plAudioWavWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Sounds of the tests: 0.1 s tones, a 3D loop, two streams' file, a delayed one, one file missing.
const char* const kSoundDB = R"([#INCLUDE]
FILE0 = More.ini

[Beep]
FILENAME = Data\Sound\Beep.wav
PRIORITY = 50

[Beep5]
FILENAME = Data\Sound\Beep.wav
CATEGORY = 5
USER_PARAM = 7

[Loop3D]
FILENAME = Data\Sound\Beep.wav
USE_3D = 1
LOOP = 1
PRIORITY = 80
3D_MIN_DISTANCE = 2
3D_MAX_DISTANCE = 12

[Flat]
FILENAME = Data\Sound\Beep.wav
3D_MIN_DISTANCE = 2

[Music]
FILENAME = Data\Sound\Music.wav
USE_STREAMING = 1

[Stream3D]
FILENAME = Data\Sound\Music.wav
USE_STREAMING = 1
USE_3D = 1

[Delayed]
FILENAME = Data\Sound\Beep.wav
START_DELAY = 300

[Kept]
FILENAME = Data\Sound\Beep.wav
KEEP_IN_MEMORY = 1

[Missing]
FILENAME = Data\Sound\Nothing.wav
)";

// The digital driver and the 3D provider are set through free functions and outlive a single
// fixture object, so TearDown has to reset them or the next test would begin with a closed driver.
class msSoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("Data/Sound");
        // Mono, 16 bits, 4410 samples at 44100 Hz: 0.1 s. The bytes are kept because the memory
        // test compares the database's counters with the size of the whole file.
        m_beep = plTestWav(1, 44100, 16, 4410);
        plTestWriteFile("Data/Sound/Beep.wav", m_beep);
        plTestWriteFile("Data/Sound/Music.wav", plTestWav(2, 44100, 16, 44100));
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before Load reads it.
        std::ofstream("Data/Sound/SoundDB.INI") << kSoundDB;
        std::ofstream("Data/Sound/More.ini") << "[FromParent]\nFILENAME = Data\\Sound\\Beep.wav\nVOLUME = 40\n";
        plAudioStartup();
        m_driver = plAudioOpenLoopbackDriver(44100);
        ASSERT_NE(m_driver, nullptr);
        // One call with a zero cursor supplies the provider; the tests do not choose among
        // several.
        int32_t cursor = 0;
        plAudioProvider* provider = nullptr;
        plAudioEnumerate3DProviders(m_driver, &cursor, &provider, nullptr);
        ASSERT_EQ(plAudioOpen3DProvider(provider), 0);
        msSoundSetDigitalDriver(m_driver);
        msSoundSet3DProvider(provider);
        ASSERT_TRUE(m_listener.Open(provider));
        // The folder is spelled DATA here but was created as Data, so loading also relies on file
        // names matching in any case.
        ASSERT_TRUE(m_db.Load("DATA/Sound/SoundDB.INI", &m_listener));
    }
    void TearDown() override
    {
        // Taken down from user to used: the channels go first, then the listener, then the shared
        // settings, and the driver they all relied on is closed last.
        m_db.Clear();
        m_listener.Close();
        msSoundSetDigitalDriver(nullptr);
        msSoundSet3DProvider(nullptr);
        plAudioCloseDigitalDriver(m_driver);
        plAudioShutdown();
    }
    // One frame: the voices advance by its length on the loopback device, then the database updates.
    void Frame(float seconds)
    {
        // Two values per stereo sample, plus one extra pair so that even a tiny frame renders
        // something: 0.1 s gives 4410 + 1 pairs, just enough to run through the whole Beep tone.
        std::vector<int16_t> out(static_cast<size_t>(seconds * 44100) * 2 + 2);
        plAudioRenderLoopback(m_driver, out.data(), static_cast<int32_t>(out.size() / 2));
        // Updating after the rendering lets a voice that ran out in this frame be closed in the
        // same frame.
        m_db.Update(seconds);
    }
    // A priority of -1 means the element's own. The result of StartSound is not checked, so
    // callers test the handle instead.
    msSoundHandle Open(const char* label, int32_t priority = -1)
    {
        const msSoundHandle h = m_db.OpenSound(label, priority);
        m_db.StartSound(h);
        return h;
    }

    std::vector<uint8_t> m_beep;
    plAudioDriver* m_driver = nullptr;
    // The database receives the listener's address in Load; being declared after it, the database
    // is also destroyed before it.
    msSoundListener m_listener;
    msSoundDatabase m_db;
};

TEST_F(msSoundTest, SectionsBecomeElementsWithTheirKeysAndDefaults)
{
    EXPECT_EQ(m_db.FindElement(nullptr), nullptr);
    EXPECT_EQ(m_db.FindElement(""), nullptr);
    // The include section is an instruction to the loader and must not turn into a sound.
    EXPECT_EQ(m_db.FindElement("#INCLUDE"), nullptr);
    const msSoundDatabaseElement* beep = m_db.FindElement("beep"); // any case
    ASSERT_NE(beep, nullptr);
    // Labels are stored in upper case, whatever the section's spelling.
    EXPECT_STREQ(beep->GetLabel().GetText(), "BEEP");
    EXPECT_STREQ(beep->GetFileName().GetText(), "Data\\Sound\\Beep.wav");
    const msSoundParams& b = beep->GetParams();
    EXPECT_EQ(b.priority, 50);
    // Keys absent from the section: -1 stands for not given, while the volume defaults to full.
    EXPECT_EQ(b.category, -1);
    EXPECT_EQ(b.userParam, -1);
    EXPECT_EQ(b.startDelay, -1);
    EXPECT_EQ(b.volume, 100);
    EXPECT_FALSE(b.use3D || b.useStreaming || b.loop || b.keepInMemory);
    EXPECT_EQ(m_db.FindElement("Beep5")->GetParams().userParam, 7);
    const msSoundParams& l = m_db.FindElement("LOOP3D")->GetParams();
    EXPECT_TRUE(l.use3D && l.loop);
    EXPECT_FLOAT_EQ(l.minDistance, 2);
    EXPECT_FLOAT_EQ(l.maxDistance, 12);
    EXPECT_FLOAT_EQ(m_db.FindElement("Flat")->GetParams().minDistance, 0); // not 3D: not read
    // This section exists only in More.ini, which the main file names without a folder although it
    // lies in Data/Sound.
    ASSERT_NE(m_db.FindElement("FromParent"), nullptr);
    EXPECT_EQ(m_db.FindElement("FromParent")->GetParams().volume, 40);
    // A failed load still empties the database: the elements of the earlier, successful load are
    // gone as well.
    EXPECT_FALSE(m_db.Load("Data/Sound/None.ini", &m_listener));
    EXPECT_EQ(m_db.FindElement("Beep"), nullptr);
}

TEST_F(msSoundTest, WhenAllChannelsAreTakenOnlyAHigherPriorityEvictsTheLowestSlotOfTheLowest)
{
    std::vector<msSoundHandle> handles;
    for (int i = 0; i < 32; ++i)
    {
        // Every channel gets the same priority, so the slot number alone decides which one is
        // evicted later.
        handles.push_back(m_db.OpenSound("Beep", 50));
        ASSERT_TRUE(m_db.IsValidHandle(handles.back())) << i;
    }
    EXPECT_EQ(m_db.GetOpenCount(), 32);
    // An equal priority does not evict. A refusal shows in the low 16 bits, the slot part of the
    // handle, which read 0xFFFF.
    EXPECT_EQ(m_db.OpenSound("Beep", 50) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(m_db.OpenSound("Beep", -1) & 0xFFFF, 0xFFFFu); // the element's 50
    // 51 beats 50, and among 32 equal channels slot 0 is the one given up.
    const msSoundHandle won = m_db.OpenSound("Beep", 51);
    EXPECT_EQ(won & 0xFFFF, 0u);
    EXPECT_TRUE(m_db.IsValidHandle(won));
    EXPECT_FALSE(m_db.IsValidHandle(handles[0])); // same slot, other generation
    EXPECT_EQ(m_db.GetWave(handles[0]), nullptr);
    for (int i = 1; i < 32; ++i)
        EXPECT_TRUE(m_db.IsValidHandle(handles[static_cast<size_t>(i)]));
    // An unknown label fails before priorities matter, so even 100 evicts nothing.
    EXPECT_EQ(m_db.OpenSound("NoSuchSound", 100), msSOUND_NO_HANDLE);
    // A stale handle must not start the sound that now occupies its slot.
    EXPECT_FALSE(m_db.StartSound(handles[0]));
    EXPECT_FALSE(m_db.IsValidHandle(0x0001FFFFu));
    EXPECT_FALSE(m_db.IsValidHandle(0x00010020u)); // slot 32
}

// Whether an open could succeed is answered without a scan; it must agree with the eviction rule as
// channels open, close and change their distance priority.
TEST_F(msSoundTest, WhetherAChannelCouldOpenFollowsOpensClosesAndDistancePriorities)
{
    EXPECT_TRUE(m_db.CanOpen(0)) << "free slots";
    const float origin[3] = {0, 0, 0};
    m_listener.SetPosition(origin);
    msSound3DParams near;
    near.minDistance = 2;
    near.maxDistance = 12;
    std::vector<msSoundHandle> handles;
    for (int i = 0; i < 32; ++i)
    {
        // Looping sounds, so that none of them plays out during the frames below and frees a slot
        // unexpectedly.
        handles.push_back(Open("Loop3D")); // priority 80
        auto* wave = static_cast<msSoundWave3D*>(m_db.GetWave(handles.back()));
        ASSERT_NE(wave, nullptr) << i;
        wave->Set3DParams(near);
    }
    // Distances act on the priority only in an update, so one frame runs before the first check.
    Frame(0.01f);
    auto* far = static_cast<msSoundWave3D*>(m_db.GetWave(handles[5]));
    msSound3DParams distant = near;
    distant.position[0] = 20; // 80 - (20 - 12) x 0.625 = 75
    struct Step
    {
        const char* what;
        const msSound3DParams* moved; // channel 5 moved there, then a frame; null: no move
        int32_t refused;              // the highest priority that cannot open
    } steps[] = {
        {"all at 80", nullptr, 80},
        {"one falls to 75", &distant, 75},
        {"it rises back to 80", &near, 80},
    };
    // The steps build on each other: the last one shows that the lowest priority is found again
    // after it has risen, not only after it has fallen.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.moved)
        {
            far->Set3DParams(*step.moved);
            Frame(0.01f);
        }
        EXPECT_FALSE(m_db.CanOpen(step.refused));
        EXPECT_FALSE(m_db.CanOpen(-5));
        EXPECT_TRUE(m_db.CanOpen(step.refused + 1));
        EXPECT_TRUE(m_db.CanOpen(1000)) << "anything below 101 is evicted for a higher priority";
        // Only the refused side is tried with a real open; a successful one would evict a channel
        // and spoil the following steps.
        EXPECT_EQ(m_db.OpenSound("Beep", step.refused), msSOUND_NO_HANDLE) << "the open agrees";
    }
    m_db.CloseSound(handles[9]);
    EXPECT_TRUE(m_db.CanOpen(0)) << "a slot freed";
    // The 0 passed here only decides admission. The channel then carries its element's 50, which
    // is why CanOpen(50) fails below and CanOpen(51) succeeds.
    EXPECT_TRUE(m_db.IsValidHandle(m_db.OpenSound("Beep", 0)));
    EXPECT_FALSE(m_db.CanOpen(50)) << "full again, the new channel has the element's 50";
    EXPECT_TRUE(m_db.CanOpen(51));
    m_db.CloseAll(-1);
    EXPECT_TRUE(m_db.CanOpen(0));
}

TEST_F(msSoundTest, StreamsAreTwoAtMostAndCloseAllChoosesByCategory)
{
    const msSoundHandle first = Open("Music"), second = Open("Music");
    EXPECT_TRUE(m_db.IsValidHandle(first) && m_db.IsValidHandle(second));
    // Plenty of the 32 channels are free at this point; it is the separate limit of two streams
    // that refuses.
    const msSoundHandle third = m_db.OpenSound("Music", -1);
    EXPECT_FALSE(m_db.IsValidHandle(third));
    EXPECT_EQ(third & 0xFFFF, 0xFFFFu) << "a refused channel does not look opened to callers testing the slot";
    EXPECT_EQ(m_db.GetFreeStreamSlot(), -1);
    // A 3D stream counts against the same two streams.
    EXPECT_FALSE(m_db.IsValidHandle(m_db.OpenSound("Stream3D", -1)));
    const msSoundHandle five = Open("Beep5"), other = Open("Beep");
    // Beep and Music have no CATEGORY key, so their category is -1 and closing category 5 leaves
    // them alone.
    m_db.CloseAll(5);
    EXPECT_FALSE(m_db.IsValidHandle(five));
    EXPECT_TRUE(m_db.IsValidHandle(other) && m_db.IsValidHandle(first));
    m_db.CloseSound(first);
    EXPECT_EQ(m_db.GetFreeStreamSlot(), 0);
    EXPECT_TRUE(m_db.IsValidHandle(Open("Music")));
    // The channels still open all have category -1, so this call closes every one of them.
    m_db.CloseAll(-1);
    EXPECT_EQ(m_db.GetOpenCount(), 0);
    EXPECT_EQ(m_db.GetFreeStreamSlot(), 0);
    EXPECT_FALSE(m_db.IsValidHandle(second));
}

TEST_F(msSoundTest, ChannelsOfOneElementShareItsDataFreedWithTheLast)
{
    const auto size = static_cast<int32_t>(m_beep.size());
    // Opening alone loads the data, without a start; the second channel adds a reference but no
    // bytes.
    const msSoundHandle a = m_db.OpenSound("Beep", -1), b = m_db.OpenSound("Beep", -1);
    const msSoundDatabaseElement* beep = m_db.FindElement("Beep");
    EXPECT_EQ(m_db.GetCurrentBytes(), size);
    EXPECT_EQ(beep->GetReferences(), 2);
    m_db.CloseSound(a);
    EXPECT_NE(beep->GetData(), nullptr);
    m_db.CloseSound(b);
    EXPECT_EQ(beep->GetData(), nullptr);
    EXPECT_EQ(m_db.GetCurrentBytes(), 0);
    // The peak stays at its highest value after the data is freed.
    EXPECT_EQ(m_db.GetPeakBytes(), size);
    // KEEP_IN_MEMORY holds the data beyond the last channel, until Clear releases it.
    m_db.CloseSound(m_db.OpenSound("Kept", -1));
    EXPECT_NE(m_db.FindElement("Kept")->GetData(), nullptr);
    EXPECT_EQ(m_db.GetCurrentBytes(), size);
    m_db.Clear();
    EXPECT_EQ(m_db.GetCurrentBytes(), 0);
}

TEST_F(msSoundTest, AMissingFileIsReportedAndItsChannelOpensSilent)
{
    // The capture has to exist before the open, since the file is looked for at that moment.
    kxErrorCapture capture({kxERR_FAILED});
    const msSoundHandle h = Open("Missing");
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "msSoundDatabaseElement::Load () : cannot find file Data\\Sound\\Nothing.wav"));
    EXPECT_TRUE(m_db.IsValidHandle(h));
    Frame(0.02f);
    EXPECT_FALSE(m_db.IsValidHandle(h)); // nothing to play: finished
}

TEST_F(msSoundTest, ThreeDimensionalChannelsAreAttenuatedBetweenTheirDistances)
{
    const float origin[3] = {0, 0, 0};
    m_listener.SetPosition(origin);
    const msSoundHandle h = Open("Loop3D");
    auto* wave = static_cast<msSoundWave3D*>(m_db.GetWave(h));
    ASSERT_NE(wave, nullptr);
    float minimum = 0, maximum = 0;
    wave->GetDistances(minimum, maximum);
    EXPECT_FLOAT_EQ(minimum, 1); // the voice's default: the owner sets the element's distances
    msSound3DParams p;
    p.minDistance = 2;
    p.maxDistance = 12;
    struct Case
    {
        float distance;
        float level; // the factor of the band, or the last one outside it
    } cases[] = {{7, 0.75f}, {1, 0.75f}, {20, 0.75f}, {2 + 10 * 0.5f, 0.75f}, {4.5f, 0.9375f}, {20, 0.9375f}};
    // The order matters: outside the band the previous level is kept. With t = (distance - 2) / 10
    // the factor is 1 - t x t, so 7 gives 1 - 0.25 = 0.75 and 4.5 gives 1 - 0.0625 = 0.9375.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        p.position[0] = c.distance;
        wave->Set3DParams(p);
        Frame(0.01f);
        EXPECT_NEAR(wave->GetLevel(), c.level, 1e-5f);
    }
    // Attenuation changes the level only, never the volume the owner has set.
    EXPECT_EQ(wave->GetVolume(), 100);
    // The priority follows the distance beyond the maximum: 80 - (20 - 12) x 0.625.
    EXPECT_EQ(wave->GetPriority(), 75);
    // Once fixed, the priority keeps its current value, even 988 units beyond the maximum
    // distance.
    wave->SetFixedPriority(true);
    p.position[0] = 1000;
    wave->Set3DParams(p);
    Frame(0.01f);
    EXPECT_EQ(wave->GetPriority(), 75);
}

TEST_F(msSoundTest, CategoryVolumeOwnVolumeAndAttenuationMakeTheLevel)
{
    const msSoundHandle h = m_db.OpenSound("Beep", -1);
    msSoundWave* wave = m_db.GetWave(h);
    m_db.Set2DVolume(80);
    EXPECT_EQ(wave->GetCategoryVolume(), 80);
    // The level is the product of both volumes as fractions: 0.8 x 0.5 = 0.4, then halved by the
    // attenuation to 0.2.
    wave->SetVolume(50);
    EXPECT_FLOAT_EQ(wave->GetLevel(), 0.4f);
    wave->ApplyAttenuation(0.5f);
    EXPECT_FLOAT_EQ(wave->GetLevel(), 0.2f);
    EXPECT_EQ(wave->GetVolume(), 50);
    m_db.Set3DVolume(10); // not a 3D channel: unchanged
    m_db.SetStreamVolume(10);
    EXPECT_FLOAT_EQ(wave->GetLevel(), 0.2f);
    // Setting the volume, even to the same value, computes the level afresh and drops the
    // attenuation.
    wave->SetVolume(50);
    EXPECT_FLOAT_EQ(wave->GetLevel(), 0.4f);
    // A 3D channel opened now takes the 3D volume.
    msSoundWave* wave3D = m_db.GetWave(m_db.OpenSound("Loop3D", -1));
    EXPECT_EQ(wave3D->GetCategoryVolume(), 10);
}

TEST_F(msSoundTest, AFadeStepsTheVolumeEachFrameAndEndsTheChannel)
{
    const msSoundHandle h = Open("Kept");
    msSoundWave* wave = m_db.GetWave(h);
    wave->SetVolume(100);
    // From 100 to 0 in 1000 ms is 10 per 0.1 s step. The wave is updated directly and nothing is
    // rendered, so the 0.1 s tone cannot run out before the fade does.
    wave->FadeTo(1000, 0, true);
    for (int frame = 1; frame <= 9; ++frame)
    {
        SCOPED_TRACE(frame);
        wave->Update(0.1f);
        EXPECT_EQ(wave->GetVolume(), 100 - 10 * frame);
        EXPECT_TRUE(wave->IsPlaying());
    }
    // Update returns true when the channel has ended; the fade up below returns false on its last
    // step because it was told not to stop.
    EXPECT_TRUE(wave->Update(0.1f)); // tenth frame: volume 0, ended
    EXPECT_EQ(wave->GetVolume(), 0);
    EXPECT_FALSE(wave->IsPlaying());
    // A fade up without stopping keeps the channel.
    const msSoundHandle k = Open("Kept");
    msSoundWave* up = m_db.GetWave(k);
    up->SetVolume(20);
    // 40 steps of volume in 200 ms: 20 per update, so 40 and then 60.
    up->FadeTo(200, 60, false);
    up->Update(0.1f);
    EXPECT_EQ(up->GetVolume(), 40);
    EXPECT_FALSE(up->Update(0.1f));
    EXPECT_EQ(up->GetVolume(), 60);
}

TEST_F(msSoundTest, PanIsCentredAtZeroOnlyFor2DChannels)
{
    msSoundWave* wave = m_db.GetWave(m_db.OpenSound("Beep", -1));
    wave->SetPan(0);
    EXPECT_EQ(wave->GetPan(), 0);
    wave->SetPan(10000);
    EXPECT_EQ(wave->GetPan(), 10000);
    wave->SetPan(-10000);
    EXPECT_EQ(wave->GetPan(), -10000);
    // Pan does not apply to 3D channels: both calls leave a trace message and the value reads as
    // 0.
    kxErrorCapture capture({kxERR_TRACE});
    msSoundWave* wave3D = m_db.GetWave(m_db.OpenSound("Loop3D", -1));
    wave3D->SetPan(5000);
    EXPECT_EQ(wave3D->GetPan(), 0);
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "msSoundWave::SetPan   Invalid method called"));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "msSoundWave::GetPan   Invalid method called"));
}

TEST_F(msSoundTest, ChannelsCloseWhenPlayedOutButNotWhilePausedLoopingOrWaitingToStart)
{
    const msSoundHandle once = Open("Beep"), looping = Open("Loop3D"), paused = Open("Kept");
    const msSoundHandle delayed = Open("Delayed");
    msSoundWave* wait = m_db.GetWave(delayed);
    EXPECT_TRUE(wait->IsDelayPending());
    EXPECT_FALSE(wait->IsPlaying());
    m_db.GetWave(paused)->Pause();
    for (int frame = 0; frame < 10; ++frame) // 0.2 s: longer than the 0.1 s tone, shorter than the delay
        Frame(0.02f);
    EXPECT_FALSE(m_db.IsValidHandle(once));
    EXPECT_TRUE(m_db.IsValidHandle(looping));
    EXPECT_TRUE(m_db.IsValidHandle(paused));
    ASSERT_TRUE(m_db.IsValidHandle(delayed));
    // The frame renders before it updates, so the tone starts only after these samples and still
    // has its full 0.1 s left.
    Frame(0.1f); // the delay has run: it starts
    ASSERT_TRUE(m_db.IsValidHandle(delayed));
    EXPECT_FALSE(wait->IsDelayPending());
    EXPECT_TRUE(wait->IsPlaying());
    m_db.GetWave(paused)->Resume();
    EXPECT_TRUE(m_db.GetWave(paused)->IsPlaying());
}

TEST_F(msSoundTest, AnEndedStreamStartsAgainFromTheBeginning)
{
    const msSoundHandle h = Open("Music");
    msSoundWave* wave = m_db.GetWave(h);
    // About 0.33 s of the one-second stream is used up before it is ended.
    for (int frame = 0; frame < 20; ++frame)
        Frame(1.0f / 60);
    ASSERT_TRUE(wave->IsPlaying());
    wave->End();
    EXPECT_TRUE(wave->IsStopped());
    Frame(1.0f / 60);
    EXPECT_TRUE(m_db.IsValidHandle(h)); // stopped is resumable: kept
    wave->Play();
    EXPECT_TRUE(wave->IsPlaying());
    // A whole second plays again before the stream runs out.
    for (int frame = 0; frame < 55; ++frame)
        Frame(1.0f / 60);
    EXPECT_TRUE(m_db.IsValidHandle(h));
    // 75 frames make 1.25 s, past the end. Had Play gone on from 0.33 s, the stream would have
    // closed within the first 55 frames.
    for (int frame = 0; frame < 20; ++frame)
        Frame(1.0f / 60);
    EXPECT_FALSE(m_db.IsValidHandle(h));
}

TEST_F(msSoundTest, ASectionReplacedWhileItPlaysStaysAliveUntilItsChannelCloses)
{
    const msSoundHandle h = Open("Kept");
    kxINI more;
    more.ParseText(std::string_view("[KEPT]\nFILENAME = Data\\Sound\\Beep.wav\nVOLUME = 30\n"), true);
    // The label now leads to the new element, while the open channel keeps the old one with its
    // volume of 100.
    m_db.AddElement(more, "KEPT");
    EXPECT_EQ(m_db.FindElement("kept")->GetParams().volume, 30);
    ASSERT_NE(m_db.GetWave(h)->GetElement(), nullptr);
    EXPECT_EQ(m_db.GetWave(h)->GetElement()->GetParams().volume, 100);
    // KEEP_IN_MEMORY no longer holds the data of an element that has been replaced, so the byte
    // count falls to 0.
    m_db.CloseSound(h); // the replaced element goes with its last channel
    EXPECT_EQ(m_db.GetCurrentBytes(), 0);
}
} // namespace
