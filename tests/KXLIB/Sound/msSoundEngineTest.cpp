/*
 * Checks the sound engine from its start to its shutdown, and the choice of the 3D provider on its
 * own. The choice runs on function pointers for listing and opening providers, so a fake list can
 * stand in for the audio layer and record what was tried. The other tests start a real engine in
 * loopback mode on sound files the fixture writes. The order matters throughout: Init opens the
 * driver, the provider and the listener, LoadDatabase works only after that, and sounds open only
 * once a database is loaded.
 */
#include "KXLIB/Sound/msSoundEngine.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/Base/kxMemAllocator.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundListener.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "PLATFORM/Audio/plAudio.h"
#include "tests/PLATFORM/Audio/plAudioWavWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// A provider list the choice runs on: names, and which of them refuse to open.
struct FakeProvider
{
    const char* name;
    bool opens;
};
std::vector<FakeProvider> g_list;
std::vector<int> g_opened; // indices asked to open, in order

// The engine sees only an opaque pointer, so the address of a list entry can serve as a provider.
// It is valid as long as g_list is not changed.
plAudioProvider* AsProvider(size_t i) { return reinterpret_cast<plAudioProvider*>(&g_list[i]); }
// Gives -1 for null and for pointers from outside the list.
int IndexOf(plAudioProvider* p)
{
    for (size_t i = 0; i < g_list.size(); ++i)
        if (AsProvider(i) == p)
            return static_cast<int>(i);
    return -1;
}
// The cursor holds the index of the next entry. At the end of the list the function returns false
// and leaves the outputs untouched.
bool FakeEnumerate(plAudioDriver*, int32_t* cursor, plAudioProvider** provider, const char** name)
{
    if (*cursor < 0 || static_cast<size_t>(*cursor) >= g_list.size())
        return false;
    *provider = AsProvider(static_cast<size_t>(*cursor));
    *name = g_list[static_cast<size_t>(*cursor)].name;
    ++*cursor;
    return true;
}
int32_t FakeOpen(plAudioProvider* provider)
{
    const int i = IndexOf(provider);
    // Recorded before the result is known, so refused attempts show up in the order too.
    g_opened.push_back(i);
    return i >= 0 && g_list[static_cast<size_t>(i)].opens ? 0 : -1;
}
int32_t RefuseOpen(plAudioProvider*) { return -1; }

// The audio layer's list with a provider named "Broken" in front that never opens.
char g_broken;
// Puts one more provider in front of the real list. Cursor 0 yields it and leaves -1 behind as a
// mark; the next call turns -1 into 0 to begin the real list, and from then on the real cursor is
// passed through.
bool EnumerateWithBroken(plAudioDriver* driver, int32_t* cursor, plAudioProvider** provider, const char** name)
{
    if (*cursor == 0)
    {
        *cursor = -1;
        *provider = reinterpret_cast<plAudioProvider*>(&g_broken);
        *name = "Broken";
        return true;
    }
    // Only the mark left by the first call is translated. The real list must not hand back 0 after
    // its first entry, or the extra provider would come up again.
    int32_t layer = *cursor == -1 ? 0 : *cursor;
    const bool listed = plAudioEnumerate3DProviders(driver, &layer, provider, name);
    *cursor = layer;
    return listed;
}
int32_t OpenUnlessBroken(plAudioProvider* provider)
{
    // The extra provider must never reach the audio layer, since its pointer is only the address
    // of a char.
    return provider == reinterpret_cast<plAudioProvider*>(&g_broken) ? -1 : plAudioOpen3DProvider(provider);
}

// The name looked for when no preferred provider is given, listed or able to open.
const char* const kFallback = "Miles Fast 2D Positional Audio";

// The engine names the heap its sound data lives on, so that the memory statistics show it as "Sound".
TEST(msSoundEngineHeap, TheEngineNamesAndSizesTheSoundHeap)
{
    kxMem* mem = kxGetMem();
    ASSERT_NE(mem, nullptr);
    // The heap gets another name and other sizes first, so the checks below can pass only if the
    // engine's constructor sets them anew.
    mem->SetHeap(msSoundEngine::SOUND_HEAP, "Elsewhere", 0, 16, 0); // as another module might leave it
    msSoundEngine engine;
    const kxMemAllocator* heap = mem->GetHeap(msSoundEngine::SOUND_HEAP);
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetName(), "Sound");
    EXPECT_EQ(heap->GetNodeAlloc().GetNodeSize(), 32u);
    EXPECT_EQ(heap->GetNodeAlloc().GetGrowCount(), 64u);
}

TEST(msSoundEngineChoice, PreferredFallbackAndFailures)
{
    struct Case
    {
        const char* what;
        std::vector<FakeProvider> list;
        const char* preferred;
        int expected; // index opened, -1 none
        std::vector<int> opened;
    };
    // In the last column {1, 0} means that the preferred provider was tried first and the fallback
    // second. With the fallback refusing and nothing preferred, "Other" is not tried although it
    // would open: only the preferred and the fallback name count.
    const Case cases[] = {
        {"null preferred", {{"Other", true}, {kFallback, true}}, nullptr, 1, {1}},
        {"empty preferred", {{"Other", true}, {kFallback, true}}, "", 1, {1}},
        {"preferred listed", {{kFallback, true}, {"Other", true}}, "Other", 1, {1}},
        {"preferred fails to open", {{kFallback, true}, {"Other", false}}, "Other", 0, {1, 0}},
        {"preferred not listed", {{"Other", true}, {kFallback, true}}, "Absent", 1, {1}},
        {"names are case-sensitive", {{"Other", true}, {kFallback, true}}, "other", 1, {1}},
        {"a later match wins", {{"Other", true}, {kFallback, true}, {"Other", true}}, "Other", 2, {2}},
        {"fallback fails, none preferred", {{kFallback, false}, {"Other", true}}, nullptr, -1, {0}},
        {"both fail", {{kFallback, false}, {"Other", false}}, "Other", -1, {1, 0}},
        {"no fallback listed", {{"Other", true}}, nullptr, -1, {}},
        {"nothing listed", {}, "Other", -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_list = c.list;
        g_opened.clear();
        // The driver may be null here because the fake functions ignore it.
        plAudioProvider* got = msSoundEngine::s_OpenProvider(nullptr, c.preferred, FakeEnumerate, FakeOpen);
        EXPECT_EQ(got ? IndexOf(got) : -1, c.expected);
        EXPECT_EQ(g_opened, c.opened);
    }
}

class msSoundEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("Data/Sound");
        plTestWriteFile("Data/Sound/Tone.wav", plTestWav(1, 22050, 16, 22050));
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before a test reads them.
        std::ofstream("Data/Sound/Engine.ini") << "[Tone]\nFILENAME = Data\\Sound\\Tone.wav\n"
                                                  "[Tone3D]\nFILENAME = Data\\Sound\\Tone.wav\nUSE_3D = 1\n"
                                                  "[Delayed]\nFILENAME = Data\\Sound\\Tone.wav\nSTART_DELAY = 500\n";
        std::ofstream("Data/Sound/Extra.ini") << "[Tone]\nFILENAME = Data\\Sound\\Tone.wav\nPRIORITY = 7\n"
                                                 "[Added]\nFILENAME = Data\\Sound\\Tone.wav\n";
    }
    // The calls are static and outlive the engine. Null puts the defaults back, so a test with
    // fakes does not affect the next one.
    void TearDown() override { msSoundEngine::s_SetProviderCalls(nullptr, nullptr); }
    static msSoundInitParams Params(bool use3D = true)
    {
        msSoundInitParams p;
        p.use3D = use3D;
        p.loopback = true; // rendered on demand: nothing plays past the test's frames
        return p;
    }
};

TEST_F(msSoundEngineTest, StartPublishesDriverProviderAndListenerAndShutdownForgetsThem)
{
    EXPECT_EQ(msSoundEngine::s_Get(), nullptr);
    {
        msSoundEngine engine;
        EXPECT_EQ(msSoundEngine::s_Get(), &engine);
        EXPECT_EQ(engine.GetMasterVolume(), 100);
        EXPECT_FALSE(engine.LoadDatabase("Data/Sound/Engine.ini")); // not started
        ASSERT_TRUE(engine.Init(Params()));
        EXPECT_TRUE(engine.IsInitialised());
        EXPECT_NE(engine.GetDriver(), nullptr);
        // The driver and the provider are also published through free functions, which have to
        // agree with the engine while it runs and return null once it has stopped.
        EXPECT_EQ(msSoundGetDigitalDriver(), engine.GetDriver());
        EXPECT_NE(engine.GetProvider(), nullptr);
        EXPECT_EQ(msSoundGet3DProvider(), engine.GetProvider());
        ASSERT_TRUE(engine.HasListener());
        EXPECT_TRUE(engine.GetListener()->IsOpen());
        ASSERT_TRUE(engine.LoadDatabase("Data/Sound/Engine.ini"));
        EXPECT_EQ(msSoundDatabase::s_Get(), engine.GetDatabase());
        // A handle whose low 16 bits are all set names no sound, so only that half is compared.
        EXPECT_NE(engine.PlaySoundByLabel("Tone3D") & 0xFFFFu, 0xFFFFu);

        engine.Shutdown();
        EXPECT_FALSE(engine.IsInitialised());
        EXPECT_EQ(engine.GetDatabase(), nullptr);
        EXPECT_EQ(msSoundDatabase::s_Get(), nullptr);
        EXPECT_FALSE(engine.HasListener());
        EXPECT_EQ(msSoundGetDigitalDriver(), nullptr);
        EXPECT_EQ(msSoundGet3DProvider(), nullptr);
        // This second start is left without a Shutdown, so the checks after the block show that
        // the destructor clears the globals as well.
        ASSERT_TRUE(engine.Init(Params())); // starts again after a shutdown
    }
    EXPECT_EQ(msSoundEngine::s_Get(), nullptr);
    EXPECT_EQ(msSoundGetDigitalDriver(), nullptr);
}

TEST_F(msSoundEngineTest, WithoutThreeDThereIsNoListenerAndNoThreeDSound)
{
    msSoundEngine engine;
    ASSERT_TRUE(engine.Init(Params(false)));
    EXPECT_FALSE(engine.HasListener());
    EXPECT_EQ(engine.GetProvider(), nullptr);
    ASSERT_TRUE(engine.LoadDatabase("Data/Sound/Engine.ini"));
    // The 3D sound gets no wave, and the open count of 0 shows that the failed attempt leaves no
    // entry behind. The 2D sound below still opens.
    EXPECT_EQ(engine.GetWave(engine.OpenSound("Tone3D")), nullptr); // no 3D voice without a provider
    EXPECT_EQ(engine.GetDatabase()->GetOpenCount(), 0);
    EXPECT_NE(engine.OpenSound("Tone") & 0xFFFFu, 0xFFFFu);
    engine.Update(0.1f); // no listener: only the database advances
}

TEST_F(msSoundEngineTest, AProviderThatDoesNotOpenFailsTheStartAndClosesTheDriver)
{
    // Null keeps the normal listing, so providers are found as usual and only opening them fails.
    msSoundEngine::s_SetProviderCalls(nullptr, RefuseOpen);
    msSoundEngine engine;
    EXPECT_FALSE(engine.Init(Params()));
    EXPECT_FALSE(engine.IsInitialised());
    // The driver was opened before the provider was tried, so a failed start has to close it again
    // and withdraw the published pointer.
    EXPECT_EQ(engine.GetDriver(), nullptr);
    EXPECT_EQ(msSoundGetDigitalDriver(), nullptr);
    EXPECT_FALSE(engine.HasListener());
    EXPECT_FALSE(engine.LoadDatabase("Data/Sound/Engine.ini"));
}

TEST_F(msSoundEngineTest, APreferredProviderThatDoesNotOpenFallsBackAndTheStartSucceeds)
{
    msSoundEngine::s_SetProviderCalls(EnumerateWithBroken, OpenUnlessBroken);
    msSoundEngine engine;
    msSoundInitParams params = Params();
    params.preferredProvider = "Broken";
    ASSERT_TRUE(engine.Init(params));
    EXPECT_NE(engine.GetProvider(), nullptr);
    // Compared with the address of the refused provider, to show that another one was really
    // taken.
    EXPECT_NE(engine.GetProvider(), reinterpret_cast<plAudioProvider*>(&g_broken));
    EXPECT_TRUE(engine.HasListener());
}

TEST_F(msSoundEngineTest, MasterVolumeSetsTheDriverLevel)
{
    msSoundEngine engine;
    // The engine keeps the volume until there is a driver to give it to. The scale runs from 0 to
    // 100, so 80 becomes a driver level of 0.8, and 250 is cut to 100.
    engine.SetMasterVolume(80); // before the start: applied when the driver opens
    ASSERT_TRUE(engine.Init(Params()));
    EXPECT_FLOAT_EQ(plAudioMasterLevel(engine.GetDriver()), 0.8f);
    engine.SetMasterVolume(50);
    EXPECT_EQ(engine.GetMasterVolume(), 50);
    EXPECT_FLOAT_EQ(plAudioMasterLevel(engine.GetDriver()), 0.5f);
    engine.SetMasterVolume(250);
    EXPECT_EQ(engine.GetMasterVolume(), 100);
}

TEST_F(msSoundEngineTest, SoundsOpenPlayAndReportThroughTheDatabase)
{
    msSoundEngine engine;
    ASSERT_TRUE(engine.Init(Params()));
    // Without a database nothing opens and the category volumes are left alone.
    EXPECT_EQ(engine.PlaySoundByLabel("Tone") & 0xFFFFu, 0xFFFFu);
    // The category volumes live in the database. Without one the value is dropped, and reading it
    // back gives 0.
    engine.Set2DVolume(10);
    EXPECT_EQ(engine.Get2DVolume(), 0);
    ASSERT_TRUE(engine.LoadDatabase("Data/Sound/Engine.ini"));

    const msSoundHandle unknown = engine.PlaySoundByLabel("NoSuchSound");
    EXPECT_EQ(unknown & 0xFFFFu, 0xFFFFu);
    // Asking about a handle that names no sound is allowed and gives null or false.
    EXPECT_EQ(engine.GetWave(unknown), nullptr);
    EXPECT_FALSE(engine.IsPlaying(unknown));
    EXPECT_EQ(engine.GetDatabase()->GetOpenCount(), 0);

    const msSoundHandle opened = engine.OpenSound("Tone");
    ASSERT_NE(engine.GetWave(opened), nullptr);
    EXPECT_FALSE(engine.IsPlaying(opened)); // opened, not started
    const msSoundHandle played = engine.PlaySoundByLabel("Tone");
    EXPECT_TRUE(engine.IsPlaying(played));
    const msSoundHandle delayed = engine.PlaySoundByLabel("Delayed");
    EXPECT_TRUE(engine.IsPlaying(delayed)); // waiting for its start delay counts as playing

    engine.Set2DVolume(30);
    engine.Set3DVolume(40);
    engine.SetStreamVolume(60);
    EXPECT_EQ(engine.Get2DVolume(), 30);
    EXPECT_EQ(engine.Get3DVolume(), 40);
    EXPECT_EQ(engine.GetStreamVolume(), 60);
    // The sound was already playing when the volume changed, so a new category volume has to reach
    // open sounds too, not just later ones.
    EXPECT_EQ(engine.GetWave(played)->GetCategoryVolume(), 30);
}

TEST_F(msSoundEngineTest, ASecondLoadAddsAndReplacesAndAnUnreadableOneChangesNothing)
{
    msSoundEngine engine;
    ASSERT_TRUE(engine.Init(Params()));
    ASSERT_TRUE(engine.LoadDatabase("Data/Sound/Engine.ini"));
    msSoundDatabase* db = engine.GetDatabase();
    // A failed load keeps both the database object and its contents.
    EXPECT_FALSE(engine.LoadDatabase("Data/Sound/Absent.ini"));
    EXPECT_EQ(engine.GetDatabase(), db);
    EXPECT_EQ(db->FindElement("Added"), nullptr);
    ASSERT_TRUE(engine.LoadDatabase("Data/Sound/Extra.ini"));
    EXPECT_EQ(engine.GetDatabase(), db);
    ASSERT_NE(db->FindElement("Added"), nullptr);
    // "Tone" is in both files, and the later one replaces its settings. "Delayed" is only in the
    // first and has to survive.
    EXPECT_EQ(db->FindElement("Tone")->GetParams().priority, 7);
    EXPECT_NE(db->FindElement("Delayed"), nullptr); // nothing cleared
}

TEST_F(msSoundEngineTest, UpdateMovesTheListenerByItsVelocityInMilliseconds)
{
    msSoundEngine engine;
    ASSERT_TRUE(engine.Init(Params()));
    const float velocity[3] = {2, 0, 0}; // units per second
    engine.GetListener()->SetVelocity(velocity);
    // The engine is given seconds and the listener takes milliseconds. Half a second at 2 units
    // per second moves it by 1; without the conversion it would move by only 0.001.
    engine.Update(0.5f);
    float position[3] = {};
    engine.GetListener()->GetPosition(position);
    EXPECT_NEAR(position[0], 1.0f, 1e-3f);
}
} // namespace
