// The sound, animation and display natives run from scripts in a created game: interface sounds,
// music and static sounds; animations of entities and groups; particle parts.
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "DISPLAY/DisplayItem/diCoParticles.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SOUND/SoundWorld/snwCoStaticSound.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/APPLI/AppliScript/ascNativeFixture.h"

#include <gtest/gtest.h>

// Extends the native fixture with a group class, a sound class and a way to give entities
// components by hand. Tests run script text and then look at the sound manager, the animation
// player or the particle effects that the natives should have changed. Components given by hand
// are noted and removed before the base fixture goes down.
class ascPresentationScriptAPITest : public ascNativeFixture
{
protected:
    void SetUp() override
    {
        ascNativeFixture::SetUp();
        // The class files are written before the mission is loaded, so that the entities made
        // later can refer to them.
        WriteClass("Data/Design/base_group.class", "GROUP");
        WriteClass("Data/Design/Speaker.class", "SOUND");
        LoadHarbour();
    }
    // A component added by hand to an entity (in place of one the display made); removed and deleted
    // with the fixture.
    template <typename T>
    T* Give(aenEntity* entity, uint16_t id)
    {
        auto* component = new T;
        // The component is tied to the entity and its property set before the entity starts to
        // hold it.
        component->Init(entity, entity->GetPropertySet(), id);
        // AddComponent returns the component that had this id before, or null. From then on it
        // belongs to the caller, who has to release and delete it.
        if (weComponent* replaced = entity->AddComponent(component))
        {
            replaced->Release();
            delete replaced;
        }
        // Notes the entity and the id, not the pointer: TearDown asks the entity what it holds
        // under that id.
        m_given.push_back({entity, id});
        return component;
    }
    void TearDown() override
    {
        // Runs before the base TearDown, while the entities are still there to be asked. An id
        // with nothing behind it is passed over.
        for (auto& [entity, id] : m_given)
            if (weComponent* component = entity->GetComponent(id))
            {
                component->Release();
                entity->RemoveComponent(component);
                delete component;
            }
        ascNativeFixture::TearDown();
    }
    aenEntityGroup* Group(const char* name)
    {
        // The script native makes the group and returns its id; the cast gives null if the entity
        // found is not a group, which the tests check.
        const int32_t uid = Probe(std::string("return ENT_GroupCreate(\"") + name + "\");");
        return dynamic_cast<aenEntityGroup*>(Entities()->FindEntityByUID(static_cast<uint32_t>(uid)));
    }

    std::vector<std::pair<aenEntity*, uint16_t>> m_given;
};

TEST_F(ascPresentationScriptAPITest, SoundsAndMusicGoToTheSoundWorld)
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    ASSERT_NE(sound, nullptr);
    // The empty label adds no sound, and the fade and the stop find their sounds in another case.
    // CLICK is gone afterwards, and BEEP remains with a fade time of 2 s.
    Run("SND_PlaySound2D(\"CLICK\");\nSND_PlaySound2D(\"\");\nSND_PlaySound2D(\"BEEP\");\nSND_FadeSound2D(\"beep\", 2.0);"
        "\nSND_StopSound2D(\"click\");");
    const auto& sounds = sound->Get2DManager()->GetSounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_STREQ(sounds[0].label.GetText(), "BEEP");
    EXPECT_FLOAT_EQ(sounds[0].fadeTime, 2.0f);

    // Set before the music plays, as the value that unmuting has to go back to.
    wbGlobalSettings::s_Get()->Register("sndStreamVolume", "70");
    Run("SND_PlayMusic(\"THEME\");\nSND_PlayMusic(\"THEME\");\nSND_MuteMusic(1);");
    snwSoundStreamManager* music = sound->GetStreamManager();
    EXPECT_EQ(music->GetStarts(), 1u) << "the current stream is not started again";
    // Muting sets the target volume to 0 and leaves the stream in place.
    EXPECT_EQ(music->GetTargetVolume(), 0);
    Run("SND_MuteMusic(0);");
    EXPECT_EQ(music->GetTargetVolume(), 70) << "the setting, not the former volume";
    Run("SND_StopMusic();");
    EXPECT_TRUE(music->GetCurrent().IsEmpty());
}

TEST_F(ascPresentationScriptAPITest, StaticSoundsNeedASoundEntityWithItsComponent)
{
    aenEntity* speaker = NewEntity("speaker", "Data\\Design\\Speaker.class");
    // Each of the three entities stops at another point: thing is no sound entity, mute is one but
    // loses its component, and speaker has what is needed.
    aenEntity* thing = NewEntity("thing", "Data\\Design\\Thing.class");
    aenEntity* mute = NewEntity("mute", "Data\\Design\\Speaker.class");
    ASSERT_TRUE(speaker && thing && mute);
    // Puts in a component whose pointer the test holds, so that its state can be read directly.
    auto* sound = Give<snwCoStaticSound>(speaker, weCOMP_SNW_STATIC_SOUND);
    // Sound entities get their static sound from the sound manager: take it away to make one without.
    if (weComponent* made = mute->GetComponent(weCOMP_SNW_STATIC_SOUND))
    {
        // Taken off the entity before it is deleted, so the entity is not left holding a dead
        // pointer.
        mute->RemoveComponent(made);
        made->Release();
        delete made;
    }
    // Three failures in the order of the checks: no entity with the id 0, an entity of the wrong
    // type, and a sound entity without the component.
    Run("SND_PlayStaticSound(0);\nSND_StopStaticSound(" + std::to_string(Uid(thing)) + ");\nSND_PlayStaticSound(" +
        std::to_string(Uid(mute)) + ");");
    EXPECT_TRUE(Reported(kxERR_FAILED, "SND_PlayStaticSound ERROR. Entity not found. EntityUID = 0"));
    EXPECT_TRUE(Reported(kxERR_FAILED,
                         "SND_StopStaticSound ERROR. Invalid Entity Type (UID=" + std::to_string(Uid(thing)) + ")"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "SND_PlayStaticSound ERROR. Invalid Entity. Component StaticSound not found (UID=" +
                                           std::to_string(Uid(mute)) + ")"));
    Run("SND_PlayStaticSound(" + std::to_string(Uid(speaker)) + ");");
    EXPECT_TRUE(sound->IsActive());
    Run("SND_StopStaticSound(" + std::to_string(Uid(speaker)) + ");");
    EXPECT_FALSE(sound->IsActive());
}

TEST_F(ascPresentationScriptAPITest, AnimationsPlayByModeThroughGroupsThatHoldThemselves)
{
    aenEntity* man = NewEntity("man", "Data\\Design\\Unit\\Fireman.class");
    aenEntity* bare = NewEntity("bare", "Data\\Design\\Thing.class");
    // Uses the player the entity may already have, and gives it one just when there is none.
    auto* player = dynamic_cast<sanCoAnimPlayer*>(man->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    if (!player)
        player = Give<sanCoAnimPlayer>(man, weCOMP_SAN_ANIM_PLAYER);
    aenEntityGroup* outer = Group("outer");
    aenEntityGroup* inner = Group("inner");
    ASSERT_TRUE(outer && inner);
    // The outer group holds the man, an entity that is not given a player, and the inner group,
    // which in turn holds the outer one.
    outer->AddMember(man);
    outer->AddMember(bare);
    outer->AddMember(inner);
    inner->AddMember(outer); // a loop the natives must end

    const struct
    {
        const char* mode;
        bool plays;
        // Looping counts 2 and playing in reverse counts 1: hold is 0, hold_reverse 1, loop 2 and
        // loop_reverse 3. Case does not matter, and an unknown mode starts nothing.
        uint32_t flags;
    } cases[] = {{"LOOP", true, 2}, {"hold", true, 0}, {"Hold_Reverse", true, 1}, {"loop_reverse", true, 3},
                 {"once", false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Clears the request of the case before; otherwise "once" would still find the last "walk"
        // and look as if it had played.
        Run("ANM_Stop(" + std::to_string(Uid(outer)) + ");");
        EXPECT_TRUE(player->GetRequestedAnim().file.IsEmpty());
        Run("ANM_Play(" + std::to_string(Uid(outer)) + ", \"walk\", \"" + c.mode + "\", 1);");
        EXPECT_EQ(player->GetRequestedAnim().file.IsEmpty(), !c.plays);
        if (c.plays)
        {
            EXPECT_STREQ(player->GetRequestedAnim().file.GetText(), "walk");
            EXPECT_EQ(player->GetRequestedAnim().flags, c.flags);
        }
    }
    Run("ANM_Stop(" + std::to_string(Uid(man)) + ");");
    // Counted before the calls, so that just the reports they add matter.
    const size_t failures = ReportCount(kxERR_FAILED);
    Run("ANM_Play(" + std::to_string(Uid(man)) + ", \"..\\..\\..\\..\\..\\..\\..\\etc\\passwd\", \"loop\", 0);\n"
        "ANM_Play(" + std::to_string(Uid(man)) + ", \"/etc/passwd\", \"loop\", 0);\nANM_Play(0, \"walk\", \"loop\", 0);");
    EXPECT_TRUE(player->GetRequestedAnim().file.IsEmpty()) << "paths leaving the data are refused";
    EXPECT_EQ(ReportCount(kxERR_FAILED), failures) << "the path rule reports on its own channel";
    // Opens the loop again, so the groups no longer hold each other when the fixture removes the
    // entities.
    inner->RemoveMember(outer);
}

TEST_F(ascPresentationScriptAPITest, ParticlePartsSwitchAndGroupMembersReportEach)
{
    aenEntity* chimney = NewEntity("chimney", "Data\\Design\\Thing.class");
    aenEntity* a = NewEntity("a", "Data\\Design\\Thing.class");
    aenEntity* b = NewEntity("b", "Data\\Design\\Thing.class");
    auto* particles = Give<diCoParticles>(chimney, weCOMP_DI_PARTICLES);
    // The chimney's second effect is named "Smoke" by its class.
    wpProperty* name = chimney->GetPropertySet()->GetProperty("PARTICLES", "01_Name");
    ASSERT_NE(name, nullptr);
    const kxString smokeName("Smoke");
    ASSERT_TRUE(name->FromString(&smokeName));
    // Found in lower case although the property says "Smoke"; the scripts below use still another
    // spelling.
    diParticles* smoke = particles->FindEffect("smoke");
    ASSERT_EQ(smoke, particles->GetEffect(1));
    // Switched on first, so that the call with 0 has something to change.
    smoke->SetActive(true);
    Run("DSP_PartEnable(" + std::to_string(Uid(chimney)) + ", \"SMOKE\", 0);");
    EXPECT_FALSE(smoke->IsActive());
    // One call that works and two that fail: an effect name the chimney does not have, and an id
    // without an entity.
    Run("DSP_PartEnable(" + std::to_string(Uid(chimney)) + ", \"smoke\", 1);\nDSP_PartEnable(" +
        std::to_string(Uid(chimney)) + ", \"fire\", 1);\nDSP_PartEnable(0, \"smoke\", 1);");
    EXPECT_TRUE(smoke->IsActive());
    EXPECT_TRUE(Reported(kxERR_FAILED, "DSP_PartEnable: Particle not found"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "DSP_PartEnable: Invalid entity"));

    aenEntityGroup* group = Group("lamps");
    ASSERT_NE(group, nullptr);
    group->AddMember(a);
    group->AddMember(b);
    group->AddMember(group);
    // Drops the two failures from above, so that the count below covers just the call on the
    // group.
    capture.Clear();
    Run("DSP_PartEnable(" + std::to_string(Uid(group)) + ", \"smoke\", 1);");
    // The two lamps have no such effect and report once each. The group as its own member adds no
    // third report and does not send the native round in circles.
    EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 2u) << "once per member, the group itself once";
    group->RemoveMember(group);
}
