// The sound manager: its name, whether the game wants a sound engine, the four volume properties and
// the current-manager pointer.
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Checks what a manager does from construction and Init alone; Start is not called, so no engine
// or sound data is needed. The fixture provides fresh global settings, which Init reads to decide
// whether an engine is wanted. The same call declares the volume properties and makes the manager
// the current one, a process-wide pointer its destructor must clear.
class snwSoundManagerTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        wbGlobalSettings::s_Create();
    }
    void TearDown() override
    {
        // Also runs after the test that has already destroyed the settings itself, so s_Destroy
        // has to accept being called twice.
        wbGlobalSettings::s_Destroy();
        weWorldFixture::TearDown();
    }
};

TEST_F(snwSoundManagerTest, TheSoundSettingDecidesWhetherAnEngineIsWanted)
{
    struct Case
    {
        const char* useSound; // null: absent
        bool wanted;
    };
    const Case cases[] = {{"1", true}, {"0", false}, {"false", false}, {"FALSE", false}, {nullptr, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.useSound ? c.useSound : "(absent)");
        // Fresh settings for each row; otherwise the absent case would find the key registered by
        // the row before it.
        wbGlobalSettings::s_Destroy();
        wbGlobalSettings::s_Create();
        if (c.useSound)
        {
            ASSERT_TRUE(wbGlobalSettings::s_Get()->Register("sndUseSound", c.useSound));
        }
        snwSoundManager sound;
        EXPECT_STREQ(sound.GetName(), "SoundManager");
        sound.Init(nullptr);
        EXPECT_EQ(sound.IsSoundEngineWanted(), c.wanted);
        // Holds for "1" too: Init only notes the wish, and the engine is made by Start.
        EXPECT_FALSE(sound.HasSoundEngine());
    }
}

TEST_F(snwSoundManagerTest, WithoutGlobalSettingsTheGameIsSilent)
{
    wbGlobalSettings::s_Destroy();
    snwSoundManager sound;
    sound.Init(nullptr);
    EXPECT_FALSE(sound.IsSoundEngineWanted());
}

TEST_F(snwSoundManagerTest, TheFourVolumesAreSignedBytePropertiesOfGroupVolume)
{
    snwSoundManager sound;
    sound.Init(nullptr);
    sound.Init(nullptr); // a second Init declares nothing twice
    struct Case
    {
        const char* name;
        // The getter paired with each property name, so the loop can show that the text reaches
        // the right volume.
        int8_t (snwSoundManager::*get)() const;
    };
    const Case cases[] = {{"MasterVolume", &snwSoundManager::GetMasterVolume},
                          {"StreamVolume", &snwSoundManager::GetStreamVolume},
                          {"2DVolume", &snwSoundManager::Get2DVolume},
                          {"3DVolume", &snwSoundManager::Get3DVolume}};
    // Goes 10, 20, 30, 40. Were two properties bound to the same volume, the later one would no
    // longer show the default when its turn comes.
    int8_t value = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wpProperty* property = sound.GetPropertySet()->GetProperty("volume", c.name);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ((sound.*c.get)(), snwSoundManager::DEFAULT_VOLUME);
        const kxString text(std::to_string(value).c_str());
        ASSERT_TRUE(property->FromString(&text));
        EXPECT_EQ((sound.*c.get)(), value) << "the property is bound to the volume";
        value = static_cast<int8_t>(value + 10);
    }
}

TEST_F(snwSoundManagerTest, TheCurrentManagerIsTheLastInitialisedUntilItGoes)
{
    EXPECT_EQ(snwSoundManager::s_Get(), nullptr);
    auto first = std::make_unique<snwSoundManager>();
    EXPECT_EQ(snwSoundManager::s_Get(), nullptr) << "construction alone does not make it current";
    first->Init(nullptr);
    EXPECT_EQ(snwSoundManager::s_Get(), first.get());
    {
        // The destructor may clear the pointer only when it points at the manager being destroyed.
        snwSoundManager other; // never initialised: its end leaves the current one alone
    }
    EXPECT_EQ(snwSoundManager::s_Get(), first.get());
    first.reset();
    EXPECT_EQ(snwSoundManager::s_Get(), nullptr);
}
