// The sound manager with the sound engine: start and fall-back to silent mode, the components it
// gives entities, the variant table, the level release, its blocks and the volumes written back.
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "SOUND/SoundWorld/snwCoStaticSound.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "SOUND/SoundWorld/snwUtils.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/SOUND/SoundWorld/snwSoundTestSupport.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <set>
#include <sstream>

namespace
{
// Drives a sound manager through start, play, level release, saving and volume changes, on a
// loopback device in place of real output. The fixture writes tones and a database into the
// working folder, and Make puts "sndUseSound" into the global settings, then builds, initialises
// and, unless told otherwise, starts the manager. The settings, the loopback switch and the
// provider calls are process-wide, so they are set before a start and put back in TearDown. Most
// checks run through the manager's stream, 2D and entity parts and then read the engine's state.
// The volume tests add a start-up file and compare what lands on disk.
int32_t RefuseOpen(plAudioProvider*) { return -1; }

std::string ReadText(const char* path)
{
    // Binary mode keeps "\r\n" as it is, so texts can be compared byte for byte. A file that can't
    // be opened yields an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class snwSoundManagerEngineTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        // The settings must exist before Make, which registers and sets "sndUseSound" through
        // s_Get.
        wbGlobalSettings::s_Create();
        snwWriteTestSounds();
        // The helper writes the database as Test.ini, so it is copied to the name Start loads.
        // Overwriting lets a copy left by an earlier test stand in the way of nothing.
        std::filesystem::copy_file("Data/Sound/Test.ini", "Data/Sound/SoundDB.INI",
                                   std::filesystem::copy_options::overwrite_existing);
        snwSoundManager::s_UseLoopback(true);
    }
    void TearDown() override
    {
        // The manager goes first, while the settings and the engine it may use still exist. The
        // static switches are then put back, so a test that ends early on a failed ASSERT can't
        // pass its refusing provider on to the next one.
        m_sound.reset();
        msSoundEngine::s_SetProviderCalls(nullptr, nullptr);
        snwSoundManager::s_UseLoopback(false);
        wbGlobalSettings::s_Destroy();
        weWorldFixture::TearDown();
    }
    // A manager initialised (and started) with the given "sndUseSound".
    snwSoundManager& Make(const char* useSound, bool start = true)
    {
        // Register makes the key known and Set fixes its value, so a second Make in the same test
        // gets its own mode whatever the first left behind.
        wbGlobalSettings::s_Get()->Register("sndUseSound", useSound);
        wbGlobalSettings::s_Get()->Set("sndUseSound", useSound);
        // The new manager is constructed before the assignment destroys one still held. Tests that
        // call Make again therefore reset m_sound first, so two managers don't overlap.
        m_sound = std::make_unique<snwSoundManager>();
        m_sound->Init(nullptr);
        // With start false a test can look at the manager between Init and Start, or check Start's
        // own result.
        if (start)
            m_sound->Start();
        return *m_sound;
    }
    static cglSFrameInfo Frame(float dt)
    {
        // The braces zero the fields not set here; dt and step get the same length, so it makes no
        // difference to a test which of them is read.
        cglSFrameInfo frame{};
        frame.dt = dt;
        frame.step = dt;
        return frame;
    }

    std::unique_ptr<snwSoundManager> m_sound;
};

// Each row gives the exact set of components expected. Feature 4 adds the explosion to items and
// fire vehicles but not to a fireman. A sound entity with type "1" gets the fire sound, while "2"
// or no type gives the static sound. The whole table runs with and without an engine, because the
// components must not depend on it.
TEST_F(snwSoundManagerEngineTest, EntitiesGetTheirSoundComponentsByTypeWithOrWithoutAnEngine)
{
    struct Case
    {
        uint16_t type;
        uint32_t features;
        const char* soundType; // SOUND.SoundType, null: absent
        std::set<uint16_t> components;
        bool fromClass = false; // the value in the class (the template) only, as for an entity made at run time
    };
    const std::set<uint16_t> none;
    const Case cases[] = {
        {sbENTITY_ITEM, 0, nullptr, {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_ITEM}},
        {sbENTITY_ITEM, 4, nullptr, {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_ITEM, weCOMP_SNW_EXPLOSION}},
        {sbENTITY_FIREMAN, 4, nullptr, {weCOMP_SNW_SOUND3D_OBJECT}},
        {sbENTITY_FIREVEHICLE, 0, nullptr, {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_VEHICLE}},
        {sbENTITY_FIREVEHICLE, 4, nullptr, {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_VEHICLE, weCOMP_SNW_EXPLOSION}},
        {sbENTITY_CIVIL, 0, nullptr, {weCOMP_SNW_SOUND3D_OBJECT}},
        {sbENTITY_SOUND, 0, "1", {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_FIRE_SOUND}},
        {sbENTITY_SOUND, 0, "2", {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_STATIC_SOUND}},
        {sbENTITY_SOUND, 0, nullptr, {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_STATIC_SOUND}},
        {sbENTITY_SOUND, 0, "1", {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_FIRE_SOUND}, true},
        {sbENTITY_SOUND, 0, "2", {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_STATIC_SOUND}, true},
        {sbENTITY_HOTPOINT, 0, nullptr, none},
    };
    for (const char* useSound : {"1", "0"})
    {
        snwSoundManager& sound = Make(useSound);
        EXPECT_EQ(sound.HasSoundEngine(), useSound[0] == '1');
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string("sndUseSound ") + useSound + ", type " + std::to_string(c.type) +
                         ", features " + std::to_string(c.features) + (c.fromClass ? ", from the class" : ""));
            weEntity entity;
            entity.SetType(c.type);
            entity.SetFeatureFlags(c.features);
            kxString soundType(c.soundType ? c.soundType : "");
            wpPropertySet classSet;
            if (c.fromClass)
            {
                // The value is declared on the template and not on the entity, so the manager
                // finds it only if the lookup falls through to the class.
                classSet.DeclareString("SOUND", "SoundType", &soundType, wpFLAG_KEPT, "");
                entity.GetPropertySet()->SetTemplate(&classSet);
            }
            else if (c.soundType)
            {
                ASSERT_NE(entity.GetPropertySet()->DeclareString("SOUND", "SoundType", &soundType, wpFLAG_KEPT, ""), nullptr);
                // The value is read back first. Were it lost in the declaration, a "2" row would
                // still pass, since an absent type gives the static sound too.
                kxString back;
                entity.GetPropertySet()->GetProperty("SOUND", "SoundType")->ToString(&back);
                ASSERT_STREQ(back.GetText(), c.soundType);
            }
            sound.CreateComponents(&entity, entity.GetPropertySet());
            // All six ids are asked for, not just the expected ones, so a component too many fails
            // the comparison as well as one too few.
            std::set<uint16_t> made;
            for (uint16_t id : {weCOMP_SNW_SOUND3D_OBJECT, weCOMP_SNW_VEHICLE, weCOMP_SNW_STATIC_SOUND,
                                weCOMP_SNW_FIRE_SOUND, weCOMP_SNW_ITEM, weCOMP_SNW_EXPLOSION})
                if (entity.GetComponent(id))
                    made.insert(id);
            EXPECT_EQ(made, c.components);
            // The cast gives null for the hot point, which has no components, and the play check
            // is then skipped.
            if (auto* object = dynamic_cast<snwSound3DObject*>(entity.GetComponent(weCOMP_SNW_SOUND3D_OBJECT)))
            {
                const uint32_t handle = object->PlaySound("BEEP");
                EXPECT_EQ(snwIsNoSound(handle), useSound[0] == '0') << "silent: handles -1";
            }
            sound.DestroyComponents(&entity);
            // classSet is declared after the entity and so is destroyed before it; the entity must
            // not keep a pointer to it.
            entity.GetPropertySet()->SetTemplate(nullptr);
            for (uint16_t id : c.components)
                EXPECT_EQ(entity.GetComponent(id), nullptr);
        }
        // Ends this pass's manager before Make constructs the one for the other mode.
        m_sound.reset();
    }
}

TEST_F(snwSoundManagerEngineTest, AnEngineThatDoesNotStartSwitchesToSilentMode)
{
    // The second call is the one that opens the device. It has to be in place before Start, hence
    // Make without starting below.
    msSoundEngine::s_SetProviderCalls(nullptr, RefuseOpen);
    snwSoundManager& sound = Make("1", false);
    EXPECT_TRUE(sound.IsSoundEngineWanted());
    EXPECT_FALSE(sound.Start());
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Sound Init Error - Switch to NOSOUND mode"));
    // The fall-back is also written into the settings, so later readers of "sndUseSound" see
    // silent mode too.
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("sndUseSound"), "0");
    EXPECT_FALSE(sound.HasSoundEngine());
    EXPECT_EQ(msSoundEngine::s_Get(), nullptr);
    cglSFrameInfo frame = Frame(0.1f);
    // Updating and playing must still work with no engine: the 2D manager lists the sound, but its
    // handle stands for no sound.
    sound.UpdateSounds(&frame);
    sound.Get2DManager()->PlaySound("BEEP");
    EXPECT_TRUE(snwIsNoSound(sound.Get2DManager()->GetSounds()[0].GetHandle()));
}

TEST_F(snwSoundManagerEngineTest, StartLoadsTheDatabaseAndTakesTheVolumesOfTheSettings)
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    // The keys are registered before Make because Start hands them to the engine. Four different
    // numbers make a mix-up between two volumes visible.
    settings->Register("sndMasterVolume", "90");
    settings->Register("sndStreamVolume", "40");
    settings->Register("snd2DVolume", "50");
    settings->Register("snd3DVolume", "60");
    snwSoundManager& sound = Make("1");
    ASSERT_TRUE(sound.HasSoundEngine());
    msSoundEngine* engine = sound.GetEngine();
    ASSERT_NE(engine->GetDatabase()->FindElement("HUM"), nullptr);
    EXPECT_EQ(engine->GetMasterVolume(), 90);
    EXPECT_EQ(engine->GetStreamVolume(), 40);
    EXPECT_EQ(engine->Get2DVolume(), 50);
    EXPECT_EQ(engine->Get3DVolume(), 60);
    EXPECT_EQ(sound.GetStreamManager()->GetVolume(), 40);
    EXPECT_EQ(sound.GetStreamManager()->GetTargetVolume(), 40) << "the music plays at the set volume";
    EXPECT_FLOAT_EQ(msSoundGetPriorityCoefficient(), 0.625f);
}

TEST_F(snwSoundManagerEngineTest, AVariantIsAnyMemberOfTheLabelsCategory)
{
    snwSoundManager& sound = Make("1");
    ASSERT_TRUE(sound.HasSoundEngine());
    // A fixed seed makes the 64 draws the same on each run, so the test can't fail by chance.
    // CRASH_1 and CRASH_2 share category 7 in the test database, and both must turn up.
    snwSoundManager::s_SeedVariants(7);
    std::set<std::string> picked;
    for (int i = 0; i < 64; ++i)
        picked.insert(snwSoundManager::s_PickVariant("crash_1").GetText());
    EXPECT_EQ(picked, (std::set<std::string>{"CRASH_1", "CRASH_2"}));
    EXPECT_STREQ(snwSoundManager::s_PickVariant("BEEP").GetText(), "BEEP") << "no category";
    EXPECT_STREQ(snwSoundManager::s_PickVariant("UNKNOWN").GetText(), "UNKNOWN");

    // The simulation's generator is not touched: the same C library draws follow.
    std::srand(11);
    // This is the first draw after seeding with 11. If s_PickVariant called std::rand, the draw
    // after it would be the second of the sequence and differ from this one.
    const int expected = std::rand();
    std::srand(11);
    snwSoundManager::s_PickVariant("CRASH_2");
    EXPECT_EQ(std::rand(), expected);

    // The pick is a static call, so the silent case needs the engine's manager gone and a silent
    // one initialised in its place.
    m_sound.reset();
    Make("0");
    EXPECT_STREQ(snwSoundManager::s_PickVariant("CRASH_1").GetText(), "CRASH_1") << "silent: the label itself";
}

TEST_F(snwSoundManagerEngineTest, LevelReleaseLeavesNoChannelOpenIncludingTheMusic)
{
    snwSoundManager& sound = Make("1");
    ASSERT_TRUE(sound.HasSoundEngine());
    sound.GetStreamManager()->PlayStream("MUSIC_A");
    sound.Get2DManager()->PlaySound("BEEP");
    weEntity entity;
    entity.SetType(sbENTITY_FIREMAN);
    sound.CreateComponents(&entity, entity.GetPropertySet());
    auto* object = dynamic_cast<snwSound3DObject*>(entity.GetComponent(weCOMP_SNW_SOUND3D_OBJECT));
    ASSERT_NE(object, nullptr);
    object->PlaySound("HUM");
    // One channel each for the music, the 2D sound and the entity's 3D sound.
    EXPECT_EQ(sound.GetEngine()->GetDatabase()->GetOpenCount(), 3);

    sound.LevelRelease(sbLEVEL_LEVEL);
    EXPECT_EQ(sound.GetEngine()->GetDatabase()->GetOpenCount(), 0);
    EXPECT_TRUE(sound.Get2DManager()->GetSounds().empty());
    // The same label as before the release is used on purpose: the stream manager must have
    // forgotten it, or it could take the music for already playing.
    sound.GetStreamManager()->PlayStream("MUSIC_A");
    EXPECT_TRUE(sound.GetStreamManager()->IsPlaying()) << "the next level's music starts again";
    // The entity is local to the test, so its components are taken off while both it and the
    // manager are still alive.
    sound.DestroyComponents(&entity);
}

TEST_F(snwSoundManagerEngineTest, EnteringAndLeavingTheLevelListsTheComponents)
{
    snwSoundManager& sound = Make("1");
    weEntity truck;
    truck.SetType(sbENTITY_FIREVEHICLE);
    weEntity speaker;
    speaker.SetType(sbENTITY_SOUND);
    for (weEntity* e : {&truck, &speaker})
        sound.CreateComponents(e, e->GetPropertySet());
    // The label and the active state are set straight on the component; the sound itself is played
    // through the 3D object of the same entity, whose elements are checked below.
    auto* source = dynamic_cast<snwCoStaticSound*>(speaker.GetComponent(weCOMP_SNW_STATIC_SOUND));
    ASSERT_NE(source, nullptr);
    source->m_label = "HUM";
    source->SetActive(true); // not listed yet: plays once it enters
    for (weEntity* e : {&truck, &speaker})
    {
        sound.OnEntityEnterLevel(sbLEVEL_LEVEL, e);
        sound.OnEntityEnterLevel(sbLEVEL_LEVEL, e); // listed once
    }
    EXPECT_EQ(sound.GetVehicles().size(), 1u);
    ASSERT_EQ(sound.GetStaticSounds().size(), 1u);
    auto* object = dynamic_cast<snwSound3DObject*>(speaker.GetComponent(weCOMP_SNW_SOUND3D_OBJECT));
    ASSERT_EQ(object->GetElements().size(), 1u);
    // The handle is copied now, so the engine can still be asked about this sound after the entity
    // has left.
    const msSoundHandle hum = object->GetElements()[0].handle;
    EXPECT_TRUE(sound.GetEngine()->IsPlaying(hum));

    for (weEntity* e : {&truck, &speaker})
        sound.OnEntityLeaveLevel(sbLEVEL_LEVEL, e);
    EXPECT_TRUE(sound.GetVehicles().empty());
    EXPECT_TRUE(sound.GetStaticSounds().empty());
    EXPECT_FALSE(sound.GetEngine()->IsPlaying(hum)) << "leaving stops the entity's sounds";
    for (weEntity* e : {&truck, &speaker})
        sound.DestroyComponents(e);
}

TEST_F(snwSoundManagerEngineTest, TheSaveBlockHoldsThreeEmptySubBlocksAndANewerVersionIsReported)
{
    snwSoundManager& sound = Make("0");
    kxStreamBin stream;
    // Direction 2 writes and 1 reads. Seek(0, 0) goes back to the start before each read, as
    // writing leaves the position at the end.
    stream.SetDirection(2);
    ASSERT_TRUE(sound.Serialize(stream, 1));
    // Nine bytes for the manager's own block and nine for each of the three empty ones inside it:
    // 36 in all.
    ASSERT_EQ(stream.GetSize(), 9u + 3 * 9u);
    stream.SetDirection(1);
    stream.Seek(0, 0);
    ASSERT_TRUE(sound.Serialize(stream, 1));
    EXPECT_TRUE(capture.Reports().empty());

    // The version follows the block's first four bytes. A newer one is reported, yet Serialize
    // still returns true, so loading can go on; only a cut stream, below, makes a read fail.
    stream.GetBuffer()[4] = 2; // the manager's version
    stream.Seek(0, 0);
    ASSERT_TRUE(sound.Serialize(stream, 1));
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Incompatible file version. Unable to load file"));

    kxStreamBin level;
    level.SetDirection(2);
    ASSERT_TRUE(sound.LevelSerialize(sbLEVEL_LEVEL, level, 1));
    level.SetDirection(1);
    level.Seek(0, 0);
    EXPECT_TRUE(sound.LevelSerialize(sbLEVEL_LEVEL, level, 1));
    // One byte less leaves the block without its full end.
    level.SetSize(level.GetSize() - 1);
    level.Seek(0, 0);
    EXPECT_FALSE(sound.LevelSerialize(sbLEVEL_LEVEL, level, 1)) << "a cut block ends the stream";

    // Earlier builds wrote no level block: the hub's END tag, which stands in its place, is left to
    // the hub.
    kxStreamBin none;
    none.SetDirection(2);
    const uint8_t hubEnd[] = {0xCC, 0xCC, 0xBB, 0xBB};
    ASSERT_EQ(none.Write(hubEnd, 1, 4), 4u);
    none.SetDirection(1);
    none.Seek(0, 0);
    // The version error provoked above would otherwise still be in the capture and fail the check
    // for no reports.
    capture.Clear();
    EXPECT_TRUE(sound.LevelSerialize(sbLEVEL_LEVEL, none, 1));
    // All four bytes are left, so the tag was looked at without being consumed.
    EXPECT_EQ(none.GetRemaining(), 4u);
    EXPECT_TRUE(capture.Reports().empty());
}

// Adds a start-up file as shipped and an empty save folder, so each test begins with no player's
// file. Volume changes go in through the manager's properties.
class snwVolumeWriteBackTest : public snwSoundManagerEngineTest
{
protected:
    void SetUp() override
    {
        snwSoundManagerEngineTest::SetUp();
        std::filesystem::remove_all("Save");
        std::filesystem::create_directories("Data/Config");
        std::ofstream("Data/Config/Start.ini", std::ios::binary) << kShipped;
        // The registered values match those in the shipped text, so writing one changed volume
        // leaves the other lines as they were.
        for (const char* key : {"sndStreamVolume", "snd2DVolume", "snd3DVolume"})
            wbGlobalSettings::s_Get()->Register(key, "80");
    }
    // Sets a volume as text through its property, the path that also triggers the write to the
    // file. A failed ASSERT leaves only this helper, and the calling test goes on.
    static void Change(snwSoundManager& sound, const char* name, int value)
    {
        wpProperty* property = sound.GetPropertySet()->GetProperty("VOLUME", name);
        ASSERT_NE(property, nullptr);
        const kxString text(std::to_string(value).c_str());
        ASSERT_TRUE(property->FromString(&text));
    }
    // The comment line and LimitFPS are there to show that lines other than the volumes come
    // through a write untouched.
    static constexpr const char* kShipped = "// start-up\r\nsndUseSound 1\r\nsndMasterVolume 100\r\n"
                                            "sndStreamVolume 80\r\nsnd2DVolume 80\r\nsnd3DVolume 80\r\nLimitFPS 30\r\n";
};

TEST_F(snwVolumeWriteBackTest, AChangeLandsInThePlayersFileAtMostOnceASecondAndAtRelease)
{
    for (const char* useSound : {"1", "0"})
    {
        SCOPED_TRACE(useSound);
        std::filesystem::remove_all("Save");
        for (const char* key : {"sndStreamVolume", "snd2DVolume", "snd3DVolume"})
            wbGlobalSettings::s_Get()->Set(key, "80"); // the first pass's changes went into the settings
        snwSoundManager& sound = Make(useSound);
        // The counter is static and runs on across managers and tests, so the checks compare with
        // this starting value.
        const uint32_t writes = snwUtils::GetWriteCount();
        Change(sound, "MasterVolume", 55);
        EXPECT_EQ(sound.GetMasterVolume(), 55);
        EXPECT_EQ(snwUtils::GetWriteCount(), writes + 1) << "the first change is written at once";
        // The number is replaced in place: 55 is padded with a space to the three characters of
        // 100, and the "\r\n" endings stay.
        EXPECT_EQ(ReadText("Save/Config/Start.ini"),
                  "// start-up\r\nsndUseSound 1\r\nsndMasterVolume 55 \r\nsndStreamVolume 80\r\nsnd2DVolume 80\r\n"
                  "snd3DVolume 80\r\nLimitFPS 30\r\n");
        if (sound.HasSoundEngine())
        {
            EXPECT_EQ(sound.GetEngine()->GetMasterVolume(), 55);
        }

        // Five changes with 0.1 s after each make 0.5 s since the first write, so they stay
        // pending. The six frames that follow bring it to 1.1 s, and a single write then carries
        // the last value, 50.
        for (int v = 10; v <= 50; v += 10) // a slider dragged over a few frames
        {
            Change(sound, "3DVolume", v);
            cglSFrameInfo frame = Frame(0.1f);
            sound.UpdateSounds(&frame);
        }
        EXPECT_EQ(snwUtils::GetWriteCount(), writes + 1);
        EXPECT_TRUE(sound.IsVolumeWritePending());
        for (int i = 0; i < 6; ++i)
        {
            cglSFrameInfo frame = Frame(0.1f);
            sound.UpdateSounds(&frame);
        }
        EXPECT_EQ(snwUtils::GetWriteCount(), writes + 2) << "one write once the second has passed";
        EXPECT_NE(ReadText("Save/Config/Start.ini").find("snd3DVolume 50"), std::string::npos);

        // No time has passed since the last write, so this change has to wait. The lower-case name
        // finds the property "2DVolume" as well.
        Change(sound, "2dvolume", 20);
        EXPECT_EQ(snwUtils::GetWriteCount(), writes + 2);
        sound.Release();
        EXPECT_EQ(snwUtils::GetWriteCount(), writes + 3) << "the pending change is written at release";
        EXPECT_NE(ReadText("Save/Config/Start.ini").find("snd2DVolume 20"), std::string::npos);
        EXPECT_NE(ReadText("Save/Config/Start.ini").find("sndMasterVolume 55"), std::string::npos)
            << "the player's file is the one changed further";
        EXPECT_EQ(ReadText("Data/Config/Start.ini"), kShipped) << "the shipped file is never written";
        m_sound.reset();
    }
}

// The options page lowers or raises the music; a cut-scene then mutes it and brings it back to the
// setting, as the cut-scene window does: the music comes back at the volume just set, the label's own
// volume (MUSIC_HALF's 50) kept under it.
TEST_F(snwVolumeWriteBackTest, TheSettingsFollowSoTheMusicComesBackAtTheVolumeSet)
{
    // One value below and one above the 80 the settings start with. The second pass begins at the
    // 30 the first left there.
    for (const int volume : {30, 100})
    {
        SCOPED_TRACE(volume);
        snwSoundManager& sound = Make("1");
        ASSERT_TRUE(sound.HasSoundEngine());
        snwSoundStreamManager* music = sound.GetStreamManager();
        music->PlayStream("MUSIC_HALF");
        Change(sound, "StreamVolume", volume);
        wbGlobalSettings* settings = wbGlobalSettings::s_Get();
        EXPECT_EQ(settings->GetInt("sndStreamVolume"), volume);
        EXPECT_STREQ(settings->GetString("snd2DVolume"), "80") << "the others as they were";

        music->FadeToVolume(0);
        // A single step of 3 s is enough to finish the fade, so no frames need to be played.
        music->UpdateFade(3.0f);
        music->FadeToVolume(settings->GetInt("sndStreamVolume"));
        music->UpdateFade(3.0f);
        msSoundWave* wave = sound.GetEngine()->GetWave(music->GetHandle());
        ASSERT_NE(wave, nullptr);
        // The label's 50 scales the set volume: 30 gives 0.5 * 0.3 = 0.15, and 100 gives 0.5.
        EXPECT_NEAR(wave->GetLevel(), 0.5f * float(volume) / 100.0f, 1e-5f);
        m_sound.reset();
    }
}

TEST_F(snwVolumeWriteBackTest, NothingIsWrittenWithoutAReadableFileAndMissingKeysAreReported)
{
    std::filesystem::remove("Data/Config/Start.ini");
    snwSoundManager& sound = Make("0");
    Change(sound, "MasterVolume", 40);
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Can't open 'Data/Config/Start.ini'."));
    EXPECT_FALSE(std::filesystem::exists("Save/Config/Start.ini"));

    // The stream and 3D keys are left out here. The keys that are present must still be written,
    // and the missing ones reported and not added.
    std::ofstream("Data/Config/Start.ini", std::ios::binary) << "sndMasterVolume 1\nsnd2DVolume 2\n";
    capture.Clear();
    m_sound.reset();
    Make("0");
    // Uses m_sound because the reference taken above refers to the manager just destroyed.
    Change(*m_sound, "MasterVolume", 40);
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Can't read data in 'Data/Config/Start.ini'."));
    // Both volumes in the file are brought up to date, not just the changed one: 2 becomes the
    // manager's 80. A longer number widens its line, and the plain "\n" endings are kept.
    EXPECT_EQ(ReadText("Save/Config/Start.ini"), "sndMasterVolume 40\nsnd2DVolume 80\n");
}
} // namespace
