// 3D sounds at entities, the listener placed from the camera, and the sound components: fire levels,
// vehicle engine and siren, door and window sounds, and the restart of looping sounds after a load.
#include "SOUND/SoundWorld/snwCoExplosion.h"
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "SOUND/SoundWorld/snwCoItem.h"
#include "SOUND/SoundWorld/snwCoStaticSound.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "SOUND/SoundWorld/snwSimuLink.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSound3DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "SOUND/SoundWorld/snwSoundListener.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundSettings.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundListener.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/SOUND/SoundWorld/snwSoundTestSupport.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <cstring>
#include <map>

namespace
{
// What the fake simulation answers, per entity or hot point.
struct FakeHotPoint : weComponent
{
    // The defaults describe a hot point that burns with no intensity, so a test that sets only one
    // field still gets a defined answer for the other two.
    float intensity = 0.0f;
    int32_t type = 0;
    bool burning = true;
};
// Holds bare pointers and owns nothing: the points are locals of the running test or belong to its
// unique_ptr list. Entries have to be cleared between tests, and between the cases of a table,
// because the objects die first.
std::map<uint32_t, FakeHotPoint*> g_hotPoints;
// Shared by every entity, since the fakes below ignore which one is asked about. SetUp puts these
// back to state 0, type 0 and phase -1, so a test that changes them does not affect the next.
int32_t g_unitState = 0, g_unitType = 0, g_phase = -1;
std::vector<int32_t> g_feedback;

// An unknown UID answers null instead of inserting an empty entry, as operator[] would. The fire
// test with hot point 3 depends on this to show that a missing point is not listened to.
weComponent* FindHotPoint(uint32_t uid)
{
    auto it = g_hotPoints.find(uid);
    return it == g_hotPoints.end() ? nullptr : it->second;
}
// The cast holds because every component that FindHotPoint hands out is a FakeHotPoint. Both
// outputs are written even when the point does not burn; only the return value tells the caller
// that.
bool HotPointFire(weComponent* c, float* intensity, int32_t* type)
{
    auto* hp = static_cast<FakeHotPoint*>(c);
    *intensity = hp->intensity;
    *type = hp->type;
    return hp->burning;
}
bool UnitState(weEntity*, int32_t* state, int32_t* type)
{
    *state = g_unitState;
    *type = g_unitType;
    return true;
}
// With -1 the vehicle plays the sound of m_labels[0], with 1 that of m_labels[1]; the vehicle test
// switches between these two.
int32_t Phase(weEntity*) { return g_phase; }
void Feedback(int32_t code, void*) { g_feedback.push_back(code); }

// The unit display's water jet: on or off, aimed at a point (cm).
bool g_jetOn = false;
mmPnt3<float> g_jetTarget;
// The target is written whether or not the jet runs, so a caller must go by the return value and
// not by the point it receives.
bool WaterJet(weEntity*, mmPnt3<float>* target)
{
    *target = g_jetTarget;
    return g_jetOn;
}

class snwSound3DTest : public weWorldFixture
{
protected:
    // Builds the world in dependency order: settings and sound data first, then the manager that
    // starts on them, then the simulation link. It also resets all state that outlives a test,
    // because the fake answers, the fire scale and the report count are globals or statics.
    void SetUp() override
    {
        weWorldFixture::SetUp();
        wbGlobalSettings::s_Create();
        wbGlobalSettings::s_Get()->Register("sndUseSound", "1");
        snwWriteTestSounds();
        // Overwriting is required: SetUp runs before each test, and copy_file fails by default
        // when the target already exists from the test before.
        std::filesystem::copy_file("Data/Sound/Test.ini", "Data/Sound/SoundDB.INI",
                                   std::filesystem::copy_options::overwrite_existing);
        snwSoundManager::s_UseLoopback(true);
        m_manager = std::make_unique<snwSoundManager>();
        m_manager->Init(nullptr);
        // A fatal failure here makes the framework skip the test body but still run TearDown,
        // which therefore has to cope with a manager that never started and an empty entity list.
        ASSERT_TRUE(m_manager->Start());
        snwSimuLink link;
        link.findHotPoint = &FindHotPoint;
        link.hotPointFire = &HotPointFire;
        link.unitState = &UnitState;
        link.drivingPhase = &Phase;
        link.waterJet = &WaterJet;
        snwSetSimuLink(link);
        g_jetOn = false;
        g_jetTarget = mmPnt3<float>(0.0f, 0.0f, 0.0f);
        g_unitState = g_unitType = 0;
        g_phase = -1;
        g_feedback.clear();
        sbGetHooks().unitFeedback = &Feedback;
        // The accessor returns a reference to one shared scale. The fire level test overwrites it
        // per case, down to a maximum intensity of 0, so the default has to be restored before
        // other tests count on level 5 for an intensity of 250.
        snwGetFireSoundScale() = snwFireSoundScale();
        // The count of reported failures lives in the class, not in an object. Without this reset,
        // the test that expects exactly 50 messages would depend on how many opens failed in
        // earlier tests.
        snwSound3DObject::s_ResetReportCount();
    }
    // Undoes SetUp roughly backwards. The sound components go while their manager still exists,
    // then the entities, then the manager; the link and the feedback hook are emptied only after
    // that, so they stay callable during the destruction.
    void TearDown() override
    {
        for (auto& e : m_entities)
        {
            m_manager->DestroyComponents(e.get());
            // The manager did not create the position component, Make did with new, so it is freed
            // here. Tests that build an entity by hand have none, and the null result skips the
            // block.
            if (weComponent* p = e->GetComponent(weCOMP_SB_SIMPLE_POSITION))
            {
                // Detached before it is deleted, so the entity does not keep a pointer to freed
                // memory when it is destroyed a few lines below.
                e->RemoveComponent(p);
                p->Release();
                delete p;
            }
        }
        m_entities.clear();
        m_manager.reset();
        snwSetSimuLink(snwSimuLink());
        sbGetHooks().unitFeedback = nullptr;
        g_hotPoints.clear();
        snwSoundManager::s_UseLoopback(false);
        wbGlobalSettings::s_Destroy();
        weWorldFixture::TearDown();
    }
    // An entity of the type at (x, y, z) cm with its sound components.
    weEntity* Make(uint16_t type, float x, float y, float z = 0.0f)
    {
        m_entities.push_back(std::make_unique<weEntity>());
        weEntity* e = m_entities.back().get();
        e->SetType(type);
        auto* position = new sbCoSimplePosition;
        position->Init(e, e->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
        e->AddComponent(position);
        sbSPosition pose;
        // The pose carries the plane coordinates twice, in its position and in its own x and y.
        // Both are filled so that they agree whichever one a reader takes.
        pose.position = {x, y, z};
        pose.x = x;
        pose.y = y;
        position->Place(pose);
        m_manager->CreateComponents(e, e->GetPropertySet());
        m_manager->OnEntityEnterLevel(sbLEVEL_LEVEL, e);
        return e;
    }
    // Gives null both when the entity has no component under the id and when the component is of
    // another class, so a test can tell from the result whether the expected component was
    // created.
    template <class T>
    static T* Get(weEntity* e, uint16_t id)
    {
        return dynamic_cast<T*>(e->GetComponent(id));
    }
    msSoundEngine& Engine() { return *m_manager->GetEngine(); }
    // Entities and component ranges are in centimetres, the engine in metres. An x of 5000
    // therefore puts the engine's listener at 50.
    void PutListener(float x, float y, float z = 0.0f) // cm
    {
        const float metres[3] = {x * 0.01f, y * 0.01f, z * 0.01f};
        Engine().GetListener()->SetPosition(metres);
    }

    std::unique_ptr<snwSoundManager> m_manager;
    std::vector<std::unique_ptr<weEntity>> m_entities;
};

TEST_F(snwSound3DTest, APlayedSoundStandsAtTheEntityWithTheRangesOfItsElement)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 1000.0f, 2000.0f, 300.0f);
    auto* sound = Get<snwSound3DObject>(man, weCOMP_SNW_SOUND3D_OBJECT);
    // The descriptor is both input and output: PlaySound looks up the element by the label and
    // writes that element's ranges and volume back into it. The 1.0 set below must come back as
    // 200.
    snwSoundDscr declared;
    declared.label = "HUM";
    declared.rangeMin = 1.0f; // replaced by the element's
    const msSoundHandle handle = sound->PlaySound(declared, true);
    ASSERT_FALSE(snwIsNoSound(handle));
    EXPECT_FLOAT_EQ(declared.rangeMin, 200.0f);
    EXPECT_FLOAT_EQ(declared.rangeMax, 4000.0f);
    EXPECT_EQ(declared.volume, 70);
    auto* wave = static_cast<msSoundWave3D*>(Engine().GetWave(handle));
    ASSERT_TRUE(wave && wave->Is3D());
    EXPECT_TRUE(wave->IsPlaying());
    EXPECT_EQ(wave->GetVolume(), 70);
    // The wave speaks metres, so each figure is a hundredth of the centimetres used above: the
    // entity's (1000, 2000, 300) becomes (10, 20, 3), and the ranges 200 and 4000 become 2 and 40.
    float at[3], minimum = 0, maximum = 0;
    wave->GetPosition(at);
    wave->GetDistances(minimum, maximum);
    EXPECT_FLOAT_EQ(at[0], 10.0f);
    EXPECT_FLOAT_EQ(at[1], 20.0f);
    EXPECT_FLOAT_EQ(at[2], 3.0f);
    EXPECT_FLOAT_EQ(minimum, 2.0f);
    EXPECT_FLOAT_EQ(maximum, 40.0f);

    // One sound at a time: the next replaces it; one that cannot open leaves it playing.
    const msSoundHandle bang = sound->PlaySound("BANG");
    EXPECT_FALSE(Engine().IsPlaying(handle));
    EXPECT_TRUE(Engine().IsPlaying(bang));
    // The new sound has to be opened before the old one is stopped. If PlaySound stopped first, an
    // unknown label would leave the entity silent, and the element list checked below would no
    // longer hold BANG.
    EXPECT_TRUE(snwIsNoSound(sound->PlaySound("NO_SUCH_SOUND")));
    EXPECT_TRUE(Engine().IsPlaying(bang));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Unable to load sound 'NO_SUCH_SOUND'"));
    ASSERT_EQ(sound->GetElements().size(), 1u);
    EXPECT_STREQ(sound->GetElements()[0].label.GetText(), "BANG");
}

TEST_F(snwSound3DTest, FailedOpensAreReportedUntilTheFiftieth)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 0, 0);
    auto* sound = Get<snwSound3DObject>(man, weCOMP_SNW_SOUND3D_OBJECT);
    // 51 failures give 50 messages. The first 49, indices 0 to 48, name the label; the fiftieth
    // says that logging stops; the fifty-first adds nothing.
    for (int i = 0; i < 51; ++i)
        sound->OpenSound("MISSING", 0.0f, false);
    const std::vector<std::string> traces = capture.Texts(kxERR_TRACE);
    ASSERT_EQ(traces.size(), 50u);
    EXPECT_EQ(traces[48], "Unable to load sound 'MISSING'");
    EXPECT_EQ(traces[49], "Too much 'Unable to load sound' messages, stop logging");
}

TEST_F(snwSound3DTest, DistanceLowersTheOpeningPriorityUnlessItIsFixed)
{
    // The two entities are of different types but both carry a 3D sound object. What counts is
    // their distance to the listener: 0 for one, 20000 cm or 200 m for the other.
    weEntity* near = Make(sbENTITY_FIREMAN, 0, 0);
    weEntity* far = Make(sbENTITY_ITEM, 20000.0f, 0.0f);
    PutListener(0, 0);
    auto* crowd = Get<snwSound3DObject>(near, weCOMP_SNW_SOUND3D_OBJECT);
    // Fills every channel, so that a further sound can open only by taking one from a sound of
    // lower priority. Opened at the listener, these keep their full 80.
    for (int i = 0; i < msSOUND_CHANNELS; ++i)
        ASSERT_FALSE(snwIsNoSound(crowd->OpenSound("HUM", 0.0f, false))); // priority 80, at the listener
    auto* sound = Get<snwSound3DObject>(far, weCOMP_SNW_SOUND3D_OBJECT);
    EXPECT_TRUE(snwIsNoSound(sound->OpenSound("BANG", 0.0f, false))) << "200 m away: below the crowd";
    // The same sound from the same place, with only the last argument changed. At its undiminished
    // 90 it outranks the crowd's 80 and takes a channel, where the call above was refused because
    // distance had lowered it.
    const msSoundHandle fixed = sound->OpenSound("BANG", 0.0f, true);
    ASSERT_NE(Engine().GetWave(fixed), nullptr) << "an explosion keeps its whole priority (90)";
    EXPECT_EQ(Engine().GetWave(fixed)->GetPriority(), 90);
}

TEST_F(snwSound3DTest, AfterALoadOnlyLoopingSoundsRestart)
{
    weEntity* man = Make(sbENTITY_FIREMAN, 0, 0);
    auto* sound = Get<snwSound3DObject>(man, weCOMP_SNW_SOUND3D_OBJECT);
    // Both sounds are opened without being played, so any playing state seen later comes from
    // RestartSounds. HUM loops and BEEP does not.
    const msSoundHandle loop = sound->OpenSound("HUM", 0.0f, false);
    const msSoundHandle once = sound->OpenSound("BEEP", 0.0f, false);
    sound->AddElement({kxString("HUM"), loop});
    sound->AddElement({kxString("BEEP"), once});

    kxStreamBin stream;
    // Direction 2 writes and 1 reads. The block is read back into the same object while its waves
    // are still open, so the handles in it remain usable and the restart can be checked on the
    // original ones.
    stream.SetDirection(2);
    ASSERT_TRUE(sound->Serialize(stream, 1));
    stream.SetDirection(1);
    stream.Seek(0, 0);
    ASSERT_TRUE(sound->Serialize(stream, 1));
    EXPECT_TRUE(sound->IsRestored());
    sound->RestartSounds();
    EXPECT_TRUE(Engine().IsPlaying(loop));
    EXPECT_FALSE(Engine().IsPlaying(once));

    // Clearing the flag gives the other branch of RestartSounds: a sound object that was not just
    // loaded starts its one-shot sounds too.
    sound->SetRestored(false);
    sound->RestartSounds();
    EXPECT_TRUE(Engine().IsPlaying(once)) << "not restored: every sound starts";
    sound->StopLoopedSounds();
    EXPECT_FALSE(Engine().IsPlaying(loop));
    EXPECT_TRUE(Engine().IsPlaying(once));
    // Alive means that the looping sound still has its channel, not that it is playing: it was
    // stopped just above and the answer is still true. Only closing the waves turns it to false.
    EXPECT_TRUE(sound->AreLoopsAlive());
    Engine().GetDatabase()->CloseAll(-1);
    EXPECT_FALSE(sound->AreLoopsAlive()) << "the looping sound lost its channel";
}

TEST_F(snwSound3DTest, ATagWithoutDeclaredSoundGivesTheDefaultRanges)
{
    // This object belongs to no entity; looking up a tag needs only the labels it was given.
    snwSound3DObject sound;
    sound.SetLabelForTag("ATTACKFIRE", "HUM");
    snwSoundDscr out;
    // The tag was set in capitals and is found in lower case, so the comparison ignores case.
    EXPECT_TRUE(sound.GetLabelForTag("attackfire", out));
    EXPECT_STREQ(out.label.GetText(), "HUM");
    // The same descriptor is used again on purpose. It still holds HUM from the lookup before, so
    // the empty label shows that a failed lookup resets the output to defaults and does not leave
    // old values behind.
    EXPECT_FALSE(sound.GetLabelForTag("EMBARK", out));
    EXPECT_TRUE(out.label.IsEmpty() && out.tag.IsEmpty());
    EXPECT_FLOAT_EQ(out.rangeMin, 500.0f);
    EXPECT_FLOAT_EQ(out.rangeMax, 1500.0f);
    EXPECT_EQ(out.volume, 100);
}

TEST_F(snwSound3DTest, TheListenerStandsBetweenEyeAndTargetByItsCoefficient)
{
    snwSoundListener* listener = m_manager->Get3DManager()->GetListener();
    ASSERT_NE(listener, nullptr);
    const mmPnt3<float> eye(0, 0, 1000), target(400, 800, 0), up(0, 0, 1);
    struct Case
    {
        float coeff;
        bool cinematic;
        mmPnt3<float> expected;
    };
    // The place is eye + coefficient * (target - eye). With 0.5, x is 0 + 0.5 * 400 = 200, y is
    // 0.5 * 800 = 400 and z is 1000 - 0.5 * 1000 = 500, all in centimetres. The last case repeats
    // coefficient 1, which would give the target, to show that the cinematic flag overrides it.
    const Case cases[] = {{0.0f, false, eye}, {1.0f, false, target}, {0.5f, false, {200, 400, 500}},
                          {1.0f, true, eye}}; // cinematic without a distance set: at the eye
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.coeff);
        listener->Coeff() = c.coeff;
        listener->Update(eye, target, up, c.cinematic);
        float metres[3];
        Engine().GetListener()->GetPosition(metres);
        EXPECT_NEAR(metres[0], c.expected.x * 0.01f, 1e-4f);
        EXPECT_NEAR(metres[1], c.expected.y * 0.01f, 1e-4f);
        EXPECT_NEAR(metres[2], c.expected.z * 0.01f, 1e-4f);
    }
    // Read after the last, cinematic case: the listener stands at the eye but still faces the
    // target. The direction (400, 800, -1000) has a length of about 1341.6, so the expected face
    // is about 0.298 in x and -0.745 in z.
    msSoundListenerParams params;
    Engine().GetListener()->GetParams(params);
    const float length = std::sqrt(400.0f * 400 + 800.0f * 800 + 1000.0f * 1000);
    EXPECT_NEAR(params.face[0], 400.0f / length, 1e-4f);
    EXPECT_NEAR(params.face[2], -1000.0f / length, 1e-4f);
}

TEST_F(snwSound3DTest, FireLevelsFollowTheHotPointsIntensities)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<float, int32_t>> hotPoints; // intensity, fire type
        uint32_t levels;
        float maxIntensity;
        std::vector<std::string> labels;
    };
    // A level is the summed intensity of one fire type, divided by the maximum and multiplied by
    // the level count: 250 / 500 * 10 = 5. Anything above 0 gives at least level 1, so 5 / 500 *
    // 10 = 0.1 still sounds. The label is the base name, a letter A to D for types 0 to 3, the
    // level in two digits and the ending _1. With 500 levels the last digits stop at 99.
    const Case cases[] = {
        {"half scale", {{250.0f, 0}}, 10, 500.0f, {"FIREA_05_1"}},
        {"a spark is level 1", {{5.0f, 0}}, 10, 500.0f, {"FIREA_01_1"}},
        {"nothing burns", {{0.0f, 0}}, 10, 500.0f, {}},
        {"negative as 0", {{-50.0f, 1}}, 10, 500.0f, {}},
        {"two types", {{250.0f, 0}, {250.0f, 2}}, 10, 500.0f, {"FIREA_05_1", "FIREC_05_1"}},
        {"sums per type", {{100.0f, 3}, {150.0f, 3}}, 10, 500.0f, {"FIRED_05_1"}},
        {"capped by the level count", {{5000.0f, 1}}, 10, 500.0f, {"FIREB_10_1"}},
        {"two digits at most", {{50000.0f, 0}}, 500, 500.0f, {"FIREA_99_1"}},
        {"not a fire type", {{250.0f, 7}, {250.0f, -1}}, 10, 500.0f, {}},
        {"no intensity scale", {{250.0f, 0}}, 10, 0.0f, {}},
    };
    // Counts on through all cases, so no two hot points of the table ever share a UID.
    uint32_t uid = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        snwGetFireSoundScale() = {c.levels, c.maxIntensity};
        weEntity* e = Make(sbENTITY_SOUND, 0, 0);
        // Without a declared sound type the entity gets a static sound. Its components are
        // therefore destroyed and created again once the property exists, because the choice is
        // made during creation.
        ASSERT_EQ(e->GetComponent(weCOMP_SNW_STATIC_SOUND) != nullptr, true);
        // The level data names hot points; a fire sound entity needs SOUND.SoundType "1".
        m_manager->DestroyComponents(e);
        kxString type("1");
        e->GetPropertySet()->DeclareString("SOUND", "SoundType", &type, wpFLAG_KEPT, "");
        m_manager->CreateComponents(e, e->GetPropertySet());
        auto* fire = Get<snwCoFireSound>(e, weCOMP_SNW_FIRE_SOUND);
        ASSERT_NE(fire, nullptr);
        fire->m_label = "FIRE";
        // Owns the points of this case. The map and the fire sound know them only by UID and bare
        // pointer, so the components are destroyed and the map is cleared at the end of the
        // iteration, before this list goes.
        std::vector<std::unique_ptr<FakeHotPoint>> points;
        for (auto [intensity, fireType] : c.hotPoints)
        {
            points.push_back(std::make_unique<FakeHotPoint>());
            points.back()->intensity = intensity;
            points.back()->type = fireType;
            g_hotPoints[++uid] = points.back().get();
            fire->AddHotPoint(uid);
        }
        fire->Update();
        std::vector<std::string> labels;
        for (const snwSElement& element : Get<snwSound3DObject>(e, weCOMP_SNW_SOUND3D_OBJECT)->GetElements())
            labels.push_back(element.label.GetText());
        // The order is compared too: sounds stand in the order of their fire types, A before C,
        // whatever the number of hot points behind each.
        EXPECT_EQ(labels, c.labels);
        m_manager->DestroyComponents(e);
        g_hotPoints.clear();
    }
    // Covers the whole table. Only the case with a maximum intensity of 0 may report a failure;
    // unknown fire types and negative intensities are ignored without one.
    EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 1u) << "the missing scale is reported once";
}

TEST_F(snwSound3DTest, AFireLevelChangeReplacesTheSoundsAndAFarListenerKeepsThem)
{
    kxString type("1");
    weEntity* e = Make(sbENTITY_SOUND, 0, 0);
    m_manager->DestroyComponents(e);
    e->GetPropertySet()->DeclareString("SOUND", "SoundType", &type, wpFLAG_KEPT, "");
    m_manager->CreateComponents(e, e->GetPropertySet());
    auto* fire = Get<snwCoFireSound>(e, weCOMP_SNW_FIRE_SOUND);
    fire->m_label = "FIRE";
    // Two fire types, so two sounds. The checks below look at the second one, type C, whose level
    // never changes: if its handle changes, the whole set was replaced and not just the sound
    // whose level moved.
    FakeHotPoint a, c;
    a.intensity = 250.0f;
    c.intensity = 250.0f;
    c.type = 2;
    a.Link(1); // a hot point component knows its entity's UID
    c.Link(2);
    g_hotPoints[1] = &a;
    g_hotPoints[2] = &c;
    fire->AddHotPoint(1);
    fire->AddHotPoint(2);
    fire->AddHotPoint(3); // no such hot point: not listened to
    EXPECT_EQ(fire->GetHotPointUIDs().size(), 2u);
    fire->Update();
    auto* sound = Get<snwSound3DObject>(e, weCOMP_SNW_SOUND3D_OBJECT);
    ASSERT_EQ(sound->GetElements().size(), 2u);
    const msSoundHandle before = sound->GetElements()[1].handle;
    fire->Update();
    EXPECT_EQ(sound->GetElements()[1].handle, before) << "same levels, live loops: nothing restarts";
    a.intensity = 300.0f; // type A goes to level 6: both sounds are replaced
    fire->Update();
    EXPECT_NE(sound->GetElements()[1].handle, before);
    EXPECT_STREQ(sound->GetElements()[0].label.GetText(), "FIREA_06_1");

    // The label alone is not compared with what plays. It is read when the level drops from 6 to
    // 5, and then both sounds are built from it, including the one of type C that stayed at 5.
    fire->m_label = "BLAZE"; // a new label takes effect with the next level change
    a.intensity = 250.0f;
    fire->Update();
    ASSERT_EQ(sound->GetElements().size(), 2u);
    EXPECT_STREQ(sound->GetElements()[0].label.GetText(), "BLAZEA_05_1");
    EXPECT_STREQ(sound->GetElements()[1].label.GetText(), "BLAZEC_05_1") << "type C kept its level";
    fire->m_label = "FIRE";
    a.intensity = 300.0f;
    fire->Update();
    EXPECT_STREQ(sound->GetElements()[0].label.GetText(), "FIREA_06_1");

    PutListener(5000.0f, 0.0f); // beyond Range_Max (1000)
    // With no intensity left, type A would fall from level 6 to 0 if the update were carried out.
    // That the level stays 6 shows that the distance check comes before the levels are taken over.
    a.intensity = 0.0f;
    fire->Update();
    EXPECT_EQ(fire->GetLevels()[0], 6u) << "too far: what plays is kept";

    // Maps each hot point's UID to the fire sound that listens to it; the first argument chooses
    // between adding and removing the entries.
    std::unordered_map<uint32_t, snwCoFireSound*> table;
    fire->RegisterHotPoints(true, table);
    EXPECT_EQ(table.size(), 2u);
    // Removal takes the component and finds the UID from it, which is why the points were linked
    // above. The unregistering below then covers only the UIDs still in the list, so of the two
    // table entries just that of hot point 2 goes.
    fire->RemoveHotPoint(&a);
    EXPECT_EQ(fire->GetHotPointUIDs().size(), 1u);
    fire->RegisterHotPoints(false, table);
    EXPECT_EQ(table.size(), 1u);
}

// A fire sound that found no channel retries every frame; the retry must still open as soon as a slot
// frees, and must follow the database when its sections change.
TEST_F(snwSound3DTest, ABlockedFireSoundOpensAsSoonAsASlotFrees)
{
    msSoundDatabase& db = *Engine().GetDatabase();
    std::vector<msSoundHandle> blockers; // 32 channels of priority 100: the fire's 100 evicts none
    for (int i = 0; i < 32; ++i)
    {
        blockers.push_back(db.OpenSound("SIREN", -1));
        ASSERT_TRUE(db.IsValidHandle(blockers.back())) << i;
    }
    kxString type("1");
    weEntity* e = Make(sbENTITY_SOUND, 0, 0);
    m_manager->DestroyComponents(e);
    e->GetPropertySet()->DeclareString("SOUND", "SoundType", &type, wpFLAG_KEPT, "");
    m_manager->CreateComponents(e, e->GetPropertySet());
    auto* fire = Get<snwCoFireSound>(e, weCOMP_SNW_FIRE_SOUND);
    auto* sound = Get<snwSound3DObject>(e, weCOMP_SNW_SOUND3D_OBJECT);
    fire->m_label = "FIRE";
    FakeHotPoint a;
    a.intensity = 250.0f;
    g_hotPoints[1] = &a;
    fire->AddHotPoint(1);
    // An element in the list does not prove an open sound: a blocked fire sound keeps its element
    // and label, with a handle that leads to no wave. Both parts have to be checked.
    auto hasChannel = [&] {
        return sound->GetElements().size() == 1 && snwGetWave(sound->GetElements()[0].handle) != nullptr;
    };
    // Each update tries again and replaces the element, so the list stays at one entry however
    // long the sound is blocked.
    for (int i = 0; i < 3; ++i)
    {
        fire->Update();
        ASSERT_EQ(sound->GetElements().size(), 1u);
        EXPECT_STREQ(sound->GetElements()[0].label.GetText(), "FIREA_05_1");
        EXPECT_FALSE(hasChannel());
    }
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 3u) << "each retry is a counted failure";
    EXPECT_STREQ(sound->GetCurrentSound().GetText(), "FIREA_05_1");

    // Only a looping sound is worth retrying, because a one-shot would start late. The trace count
    // staying at 3 shows that no open was attempted.
    db.AddElement("FIREA_05_1"); // replaced by a sound that does not loop: no retry
    fire->Update();
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 3u);
    // Reloading makes the element loop again, and the next update retries at once: the count goes
    // to 4. The decision follows the present database and is not remembered from the first
    // attempt.
    ASSERT_TRUE(Engine().LoadDatabase("Data/Sound/Test.ini")); // looping again, still blocked
    fire->Update();
    EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), 4u);
    EXPECT_FALSE(hasChannel());

    // A slot in the middle is freed, not the first or last, so that the slot number in the new
    // handle identifies it. The low 16 bits of a handle are that number, here 17.
    db.CloseSound(blockers[17]);
    fire->Update();
    ASSERT_TRUE(hasChannel()) << "the freed slot is taken at the next retry";
    EXPECT_EQ(sound->GetElements()[0].handle & 0xFFFF, 17u);
    EXPECT_TRUE(Engine().IsPlaying(sound->GetElements()[0].handle));
    const msSoundHandle opened = sound->GetElements()[0].handle;
    // With an open loop and unchanged levels the update has nothing to do. Reopening here would
    // restart the sound on every frame.
    fire->Update();
    EXPECT_EQ(sound->GetElements()[0].handle, opened) << "a live loop is kept";
}

TEST_F(snwSound3DTest, TheFireSoundBlockBoundsItsCountByTheBytesLeft)
{
    snwCoFireSound fire;
    FakeHotPoint a;
    g_hotPoints[7] = &a;
    fire.AddHotPoint(7);
    // A value set only here, so that finding it in the copy proves it came through the stream and
    // is not a default.
    fire.m_rangeMin = 123.0f;
    kxStreamBin stream;
    stream.SetDirection(2);
    ASSERT_TRUE(fire.Serialize(stream, 1));
    snwCoFireSound copy;
    stream.SetDirection(1);
    stream.Seek(0, 0);
    ASSERT_TRUE(copy.Serialize(stream, 1));
    EXPECT_EQ(copy.GetHotPointUIDs().size(), 1u);
    EXPECT_FLOAT_EQ(copy.m_rangeMin, 123.0f);

    // The count sits after BEGIN, version and the component's block: make it huge.
    kxStreamBin bad;
    bad.CopyFrom(stream.GetBuffer(), stream.GetSize(), 0);
    // 0x40000000 entries of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits. A limit computed
    // by multiplying in that width would accept the count, so this value tests the comparison with
    // the bytes left as well as the size.
    const uint32_t count = 0x40000000u;
    // Counted back from the end: 4 + 12 + 4 + 4 + 4 = 28 bytes before the end of the stream. This
    // holds for exactly one hot point and the present fields; another UID or a new field behind
    // the count moves the place.
    const uint32_t at = stream.GetSize() - 4 - 4 * 3 - 4 - 4 - 4; // END, 3 floats, coeff, UID, count
    std::memcpy(bad.GetBuffer() + at, &count, 4);
    bad.SetDirection(1);
    snwCoFireSound broken;
    EXPECT_FALSE(broken.Serialize(bad, 1));
}

TEST_F(snwSound3DTest, AVehicleIdlesStandingRunsMovingSoundsItsSirenAndFallsSilentWhenDestroyed)
{
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 0, 0);
    auto* vehicle = Get<snwCoVehicle>(truck, weCOMP_SNW_VEHICLE);
    ASSERT_NE(vehicle, nullptr);
    // The first label is the standing engine, the second the moving one. The names are those of
    // sounds in the test database, so they can really be opened.
    vehicle->m_labels[0] = "IDLE";
    vehicle->m_labels[1] = "RUN";
    vehicle->m_siren = "SIREN";
    auto* sound = Get<snwSound3DObject>(truck, weCOMP_SNW_SOUND3D_OBJECT);

    vehicle->Update();
    EXPECT_STREQ(vehicle->GetEngineLabel().GetText(), "IDLE");
    const msSoundHandle idle = vehicle->GetEngineHandle();
    EXPECT_TRUE(Engine().IsPlaying(idle));
    // The phase selects the label, and a different label makes the vehicle stop the old engine
    // sound and open the new one. Without the stop, the idle loop would keep running beneath the
    // other.
    g_phase = 1;
    vehicle->Update();
    EXPECT_STREQ(vehicle->GetEngineLabel().GetText(), "RUN");
    EXPECT_FALSE(Engine().IsPlaying(idle));
    const msSoundHandle run = vehicle->GetEngineHandle();
    vehicle->Update();
    EXPECT_EQ(vehicle->GetEngineHandle(), run) << "the same phase does not restart its sound";

    vehicle->PlaySiren();
    vehicle->PlaySiren(); // replaces the former siren
    // Counts the sirens in the list, which also holds the engine sound. One entry after two calls
    // shows that the former siren was removed, while GetSirenCount still says 2 because it counts
    // the starts.
    size_t sirens = 0;
    for (const snwSElement& element : sound->GetElements())
        sirens += element.label.EqualsNoCase("SIREN") ? 1 : 0;
    EXPECT_EQ(sirens, 1u);
    EXPECT_TRUE(Engine().IsPlaying(vehicle->GetSirenHandle()));
    EXPECT_EQ(vehicle->GetSirenCount(), 2u);

    // State 4 is read as destroyed. The update then drops all of the vehicle's sounds, the siren
    // included.
    g_unitState = 4;
    vehicle->Update();
    EXPECT_TRUE(vehicle->IsDestroyed());
    EXPECT_TRUE(sound->GetElements().empty());
    // The destroyed mark is kept by the vehicle itself. A unit state that returns to 0 does not
    // clear it, so the engine does not start again.
    g_unitState = 0;
    vehicle->Update();
    EXPECT_TRUE(sound->GetElements().empty()) << "silent for good";
}

TEST_F(snwSound3DTest, AVehiclesWaterJetSoundsWhileItsJetRunsAndWithinHearing)
{
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 0, 0);
    auto* vehicle = Get<snwCoVehicle>(truck, weCOMP_SNW_VEHICLE);
    ASSERT_NE(vehicle, nullptr);
    vehicle->m_labels[0] = "IDLE";
    vehicle->m_sprinkler = "SIREN"; // a looping sound of the test database
    auto* sound = Get<snwSound3DObject>(truck, weCOMP_SNW_SOUND3D_OBJECT);
    // Counts only the jet's sound, since the engine's idle sound is in the same list. It is called
    // again after each update because the list changes.
    const auto jets = [&] {
        size_t count = 0;
        for (const snwSElement& element : sound->GetElements())
            count += element.label.EqualsNoCase("SIREN") ? 1 : 0;
        return count;
    };
    PutListener(0, 0);

    vehicle->Update();
    EXPECT_EQ(jets(), 0u) << "no jet";
    g_jetOn = true;
    g_jetTarget = mmPnt3<float>(2000.0f, 0.0f, 0.0f);
    vehicle->Update();
    ASSERT_EQ(jets(), 1u);
    const msSoundHandle jet = vehicle->GetWaterHandle();
    EXPECT_TRUE(Engine().IsPlaying(jet));
    // The jet's sound is not placed at the truck. With the truck at 0 and the target at 2000 cm,
    // the middle is 1000 cm, which is 10 m for the engine.
    auto* wave = static_cast<msSoundWave3D*>(Engine().GetDatabase()->GetWave(jet));
    ASSERT_NE(wave, nullptr);
    msSound3DParams params;
    wave->Get3DParams(params);
    EXPECT_NEAR(params.position[0], 10.0f, 0.01f) << "halfway along the jet, in metres";
    // While the jet runs, its sound may be moved but not reopened; the unchanged handle and the
    // count of one show this.
    vehicle->Update();
    EXPECT_EQ(vehicle->GetWaterHandle(), jet) << "a running jet keeps its sound";
    EXPECT_EQ(jets(), 1u);

    g_jetOn = false;
    vehicle->Update();
    EXPECT_EQ(jets(), 0u) << "the jet stopped";
    EXPECT_FALSE(Engine().IsPlaying(jet));

    // Beyond Sprinkler_Range_Max of the jet's middle nothing starts.
    PutListener(0.0f, 5000.0f);
    // The target is still 2000 cm away, so the middle lies at (1000, 0) and the listener at (0,
    // 5000): about 5099 cm apart. The distance is taken from there, not from the truck.
    g_jetOn = true;
    vehicle->Update();
    EXPECT_EQ(jets(), 0u);
}

TEST_F(snwSound3DTest, ADoorPlaysBackdraftAndRaisesFeedback)
{
    weEntity* door = Make(sbENTITY_ITEM, 0, 0);
    auto* item = Get<snwCoItem>(door, weCOMP_SNW_ITEM);
    ASSERT_NE(item, nullptr);
    // No label is set at this point, so BACKDRAFT comes from the door action itself and not from
    // the item's own m_label.
    item->OnDoorAction();
    auto* sound = Get<snwSound3DObject>(door, weCOMP_SNW_SOUND3D_OBJECT);
    ASSERT_EQ(sound->GetElements().size(), 1u);
    EXPECT_STREQ(sound->GetElements()[0].label.GetText(), "BACKDRAFT");
    auto* wave = static_cast<msSoundWave3D*>(Engine().GetWave(sound->GetElements()[0].handle));
    ASSERT_NE(wave, nullptr);
    float minimum = 0, maximum = 0;
    wave->GetDistances(minimum, maximum);
    EXPECT_FLOAT_EQ(maximum, 9.0f) << "ranges from the element";
    // Comparing the whole list checks that code 20 was raised exactly once, and that nothing else
    // was raised with it.
    EXPECT_EQ(g_feedback, std::vector<int32_t>{20});

    // The label serves the damage sound. Calling first without and then with a new damage step
    // shows that the flag decides: only the second call replaces the sound in the list.
    item->m_label = "BANG";
    item->OnDamageStep(false);
    EXPECT_STREQ(sound->GetElements()[0].label.GetText(), "BACKDRAFT") << "no new damage step, no sound";
    item->OnDamageStep(true);
    EXPECT_STREQ(sound->GetElements()[0].label.GetText(), "BANG");
}

// Each component's sound takes the ranges of the component's own properties (cm), whatever range its
// open used for the priority: an explosion opens with 0 at its fixed priority, yet plays at full volume
// within its Range_Min.
TEST_F(snwSound3DTest, ComponentSoundsPlayWithTheirOwnRanges)
{
    struct Case
    {
        const char* what;
        uint16_t type;
        uint32_t features;
        uint16_t component;
    };
    // The feature flags separate the first two rows, which share one entity type: 4 adds the
    // explosion component to an item, 0 gives the plain item. They have to be set before
    // CreateComponents.
    const Case cases[] = {
        {"explosion", sbENTITY_ITEM, 4u, weCOMP_SNW_EXPLOSION},
        {"window damage step", sbENTITY_ITEM, 0u, weCOMP_SNW_ITEM},
        {"static sound", sbENTITY_SOUND, 0u, weCOMP_SNW_STATIC_SOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_entities.push_back(std::make_unique<weEntity>());
        weEntity* e = m_entities.back().get();
        e->SetType(c.type);
        e->SetFeatureFlags(c.features);
        m_manager->CreateComponents(e, e->GetPropertySet());
        m_manager->OnEntityEnterLevel(sbLEVEL_LEVEL, e);
        weComponent* component = e->GetComponent(c.component);
        ASSERT_NE(component, nullptr);
        // The table names only component ids, so the class is found by casting. Each branch sets
        // the same label and ranges and then calls that class's own trigger, which lets the checks
        // below serve all three.
        if (auto* explosion = dynamic_cast<snwCoExplosion*>(component))
        {
            explosion->m_label = "BANG";
            explosion->m_rangeMin = 700.0f;
            explosion->m_rangeMax = 2500.0f;
            explosion->OnExplosion();
        }
        else if (auto* item = dynamic_cast<snwCoItem*>(component))
        {
            item->m_label = "BANG";
            item->m_rangeMin = 700.0f;
            item->m_rangeMax = 2500.0f;
            item->OnDamageStep(true);
        }
        else if (auto* source = dynamic_cast<snwCoStaticSound*>(component))
        {
            source->m_label = "BANG";
            source->m_rangeMin = 700.0f;
            source->m_rangeMax = 2500.0f;
            source->Play();
        }
        auto* sound = Get<snwSound3DObject>(e, weCOMP_SNW_SOUND3D_OBJECT);
        ASSERT_EQ(sound->GetElements().size(), 1u);
        auto* wave = static_cast<msSoundWave3D*>(Engine().GetWave(sound->GetElements()[0].handle));
        ASSERT_NE(wave, nullptr);
        float minimum = 0, maximum = 0;
        // The ranges were set on the component, 700 and 2500 cm, and must reach the wave as 7 and
        // 25 m in every case.
        wave->GetDistances(minimum, maximum);
        EXPECT_FLOAT_EQ(minimum, 7.0f) << "full volume within Range_Min (m)";
        EXPECT_FLOAT_EQ(maximum, 25.0f);
    }
}

// A sound entity's editor shape (its "ENTITY_SHAPE" "Size", declared here as the editor's display does)
// shows the sound: twice the static sound's Range_Min, twice the fire sound's hot-point sphere; at the
// sound's creation, at each change of its properties and when its block is read.
TEST_F(snwSound3DTest, ASoundEntitysShapeShowsItsRange)
{
    struct Case
    {
        const char* what;
        const char* soundType;
        const char* sizedBy; // the property the shape follows
    };
    const Case cases[] = {{"static sound", "0", "Range_Min"}, {"fire sound", "1", "Sphere_HP"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_entities.push_back(std::make_unique<weEntity>());
        weEntity* e = m_entities.back().get();
        e->SetType(sbENTITY_SOUND);
        wpPropertySet* props = e->GetPropertySet();
        // An arbitrary start value that no sound range would give, so 1000 after the creation can
        // only have been written by the new component.
        float shapeSize = 37.5f;
        props->DeclareF32("ENTITY_SHAPE", "Size", &shapeSize, wpFLAG_KEPT, "");
        kxString type(c.soundType);
        props->DeclareString("SOUND", "SoundType", &type, wpFLAG_KEPT, "");
        m_manager->CreateComponents(e, props);
        EXPECT_FLOAT_EQ(shapeSize, 1000.0f) << "twice the default 500 cm";

        // The other range changes nothing of the shape; the one it follows does.
        const char* other = std::strcmp(c.sizedBy, "Range_Min") == 0 ? "Sphere_HP" : "Range_Min";
        // The property the shape does not follow may be absent from this component, hence the
        // check for null. If it is there and wrongly followed, 300 would turn the size into 600.
        if (auto* p = dynamic_cast<wbF32Property*>(props->GetProperty("SOUND", other)))
            p->SetValue(300.0f);
        EXPECT_FLOAT_EQ(shapeSize, 1000.0f);
        auto* sized = dynamic_cast<wbF32Property*>(props->GetProperty("SOUND", c.sizedBy));
        ASSERT_NE(sized, nullptr);
        // The change must go through the property and not through the component's field, because
        // it is the property's change that resizes the shape: 2 * 800 = 1600.
        sized->SetValue(800.0f);
        EXPECT_FLOAT_EQ(shapeSize, 1600.0f);

        weComponent* component = e->GetComponent(c.soundType[0] == '1' ? weCOMP_SNW_FIRE_SOUND : weCOMP_SNW_STATIC_SOUND);
        ASSERT_NE(component, nullptr);
        kxStreamBin stream;
        stream.SetDirection(2);
        ASSERT_TRUE(component->Serialize(stream, 1));
        // Spoils the size after writing, so that the 1600 found afterwards must have been computed
        // from the range in the block just read.
        shapeSize = 10.0f;
        stream.SetDirection(1);
        stream.Seek(0, 0);
        ASSERT_TRUE(component->Serialize(stream, 1));
        EXPECT_FLOAT_EQ(shapeSize, 1600.0f) << "a read block sizes the shape again";
        // The shape property writes into a local of this loop body. The component that resizes it
        // goes first, then the properties, before the locals end with the iteration.
        m_manager->DestroyComponents(e);
        props->RemoveProperty("ENTITY_SHAPE", "Size");
        props->RemoveProperty("SOUND", "SoundType");
    }
}

TEST_F(snwSound3DTest, AStaticSoundSwitchesOnAndOffOnce)
{
    weEntity* speaker = Make(sbENTITY_SOUND, 0, 0);
    auto* source = Get<snwCoStaticSound>(speaker, weCOMP_SNW_STATIC_SOUND);
    source->m_label = "HUM";
    auto* sound = Get<snwSound3DObject>(speaker, weCOMP_SNW_SOUND3D_OBJECT);
    // A static sound begins switched off, so this call changes nothing. It must not add an element
    // or fail for want of a playing sound.
    source->SetActive(false); // already off: nothing
    EXPECT_TRUE(sound->GetElements().empty());
    source->SetActive(true);
    ASSERT_EQ(sound->GetElements().size(), 1u);
    // The handle is kept while the sound plays, because switching off may empty the element list
    // it was read from.
    const msSoundHandle hum = sound->GetElements()[0].handle;
    EXPECT_TRUE(Engine().IsPlaying(hum));
    source->SetActive(false);
    EXPECT_FALSE(Engine().IsPlaying(hum));
}
} // namespace
