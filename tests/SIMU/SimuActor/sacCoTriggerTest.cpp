// Trigger zones: which entities a sphere or a box holds, by position or by bounding box; the enter and
// leave calls of an update (order, gate, missing functions, a disabled zone) and the saved record.
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/script/mscInit.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoTrigger.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
// The fixture sets up trigger zones and firemen and a script that counts the calls it gets. A test
// tells a trigger that an entity moved or was removed, which the trigger notes in its entered and
// left sets. Update then turns those sets into script calls and brings the inside set up to date.
// The counts live in the script's globals, so a test compiles the script first and reads them back
// through small script functions.
class sacCoTriggerTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        mscInit();
        script = cscScript::s_Create("Data\\Script");
        script->Reset();
    }
    // The settings are destroyed after every test though a single one creates them, so a run mode
    // set there cannot reach the next test. The base fixture goes last, in the reverse order of
    // SetUp.
    void TearDown() override
    {
        sbSimuSettings::s_Destroy();
        cscScript::s_Destroy();
        sbSpatialFixture::TearDown();
    }

    // The fields are written straight into the component after Setup and Link, not through its
    // properties. The trigger stays disabled until a test enables it. For a sphere sx is the
    // radius, while for a box the three sizes are full lengths.
    sacCoTrigger* MakeTrigger(uint32_t zone, uint32_t test, float sx, float sy, float sz,
                              const sbSPosition& pose = sbTestPose(0.0f, 0.0f))
    {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_TRIGGER, pose, &e);
        auto trigger = std::make_unique<sacCoTrigger>();
        trigger->Setup(e, e->GetPropertySet(), weCOMP_SAC_TRIGGER);
        trigger->Link(e->GetUID());
        e->AddComponent(trigger.get());
        trigger->zone = zone;
        trigger->testType = test;
        trigger->sizeX = sx;
        trigger->sizeY = sy;
        trigger->sizeZ = sz;
        components.push_back(std::move(trigger));
        return static_cast<sacCoTrigger*>(components.back().get());
    }
    // A fireman at the pose, with a 40 x 40 x 180 cm box standing on his position.
    uint32_t MakeMan(const sbSPosition& pose)
    {
        weEntity* e = nullptr;
        sbCoEntityPosition* position = MakePositioned(sbENTITY_FIREMAN, pose, &e);
        // The box matters to zones that test by bounding box. Zones that test by position must
        // ignore it, and the cases below rely on that: a man 10 cm outside a zone still has his
        // box reaching 10 cm into it.
        position->AttachNode(MakeNode(mmAABB(-20.0f, -20.0f, 0.0f, 20.0f, 20.0f, 180.0f)));
        return e->GetUID();
    }
    void Compile(const std::string& text)
    {
        // The temporary stream is closed at the end of the statement, so the text is complete on
        // disk before it is compiled.
        std::ofstream("trigger.scp", std::ios::binary) << text;
        ASSERT_TRUE(script->Compile(kxString("trigger.scp")));
    }
    int32_t Value(const char* function)
    {
        // Starting at -1 gives a value none of the counts can have, so a call that writes no
        // result is not mistaken for a count of zero.
        int32_t value = -1;
        const int32_t index = script->GetFunction(function);
        EXPECT_GE(index, 0);
        script->CallFunction(index, &value);
        return value;
    }

    // Moves the man's position component and nothing more; a UID that is not found changes
    // nothing. Tests that drive a trigger by hand report the move themselves afterwards with
    // OnEntityMoved.
    void Place(uint32_t uid, const sbSPosition& pose)
    {
        for (auto& e : entities)
            if (e->GetUID() == uid)
                static_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->Place(pose);
    }

    cscScript* script = nullptr;
};

// Enter and leave calls counted; g_bad is raised by an enter after a leave or a UID out of order.
const char* const kCounting = "s32 g_in;\ns32 g_out;\ns32 g_bad;\ns32 g_lastIn;\ns32 g_lastOut;\ns32 g_trigger;\n"
                              "void In(s32 e, s32 t)\n{\n  if (g_out > 0)\n    g_bad = 1;\n"
                              "  if (e < g_lastIn)\n    g_bad = 1;\n  g_lastIn = e;\n  g_in = g_in + 1;\n"
                              "  g_trigger = t;\n}\n"
                              "void Out(s32 e, s32 t)\n{\n  if (e < g_lastOut)\n    g_bad = 1;\n  g_lastOut = e;\n"
                              "  g_out = g_out + 1;\n}\n"
                              "s32 Ins()\n{\n  return g_in;\n}\ns32 Outs()\n{\n  return g_out;\n}\n"
                              "s32 Bad()\n{\n  return g_bad;\n}\ns32 Trigger()\n{\n  return g_trigger;\n}\n";
} // namespace

TEST_F(sacCoTriggerTest, ZonesHoldWhatTheirShapeAndTestTypeSay)
{
    struct Case
    {
        const char* name;
        // Zone 0 is a sphere and 1 a box, and another number holds nobody. Test 0 goes by the
        // bounding box and 1 by the position alone.
        uint32_t zone, test;
        float sx, sy, sz;
        sbSPosition man;
        bool inside;
    };
    // A man at (200, 200) is about 283 cm from the centre, within 300, and one at (250, 250) about
    // 354, outside. A box is centred in the plane but stands on its base: 400 x 200 x 300 reaches
    // 200 and 100 cm to the sides and from 0 to 300 upwards. Both height limits count as inside,
    // so a flat box still holds z = 0.
    const Case cases[] = {
        {"point in sphere", 0, 1, 300, 0, 0, sbTestPose(200, 200), true},
        {"point beyond sphere", 0, 1, 300, 0, 0, sbTestPose(250, 250), false},
        {"sphere ignores Size_Y and Size_Z", 0, 1, 300, 0, 0, sbTestPose(0, 0, 290), true},
        {"box by point", 1, 1, 400, 200, 300, sbTestPose(190, -90, 250), true},
        {"box by point, outside along y", 1, 1, 400, 200, 300, sbTestPose(0, 110, 10), false},
        {"box by point, below its base", 1, 1, 400, 200, 300, sbTestPose(0, 0, -1), false},
        {"flat box holds its base", 1, 1, 400, 200, 0, sbTestPose(0, 0, 0), true},
        {"flat box holds nothing above its base", 1, 1, 400, 200, 0, sbTestPose(0, 0, 1), false},
        {"bounding box meets sphere", 0, 0, 100, 0, 0, sbTestPose(115, 0), true},
        {"bounding box short of sphere", 0, 0, 100, 0, 0, sbTestPose(125, 0), false},
        {"bounding box reaches into box", 1, 0, 200, 200, 100, sbTestPose(115, 0), true},
        {"bounding box beside box", 1, 0, 200, 200, 100, sbTestPose(125, 0), false},
        {"bounding box within box", 1, 0, 1000, 1000, 1000, sbTestPose(10, 10), true},
        {"unknown shape", 2, 1, 1000, 1000, 1000, sbTestPose(0, 0), false},
    };
    for (const Case& c : cases)
    {
        // For the bounding box cases the man is 20 cm wide to each side. At x = 115 his box begins
        // at 95 and reaches a zone ending at 100, and at 125 it begins at 105 and misses it.
        sacCoTrigger* trigger = MakeTrigger(c.zone, c.test, c.sx, c.sy, c.sz);
        EXPECT_EQ(trigger->IsEntityInside(MakeMan(c.man)), c.inside) << c.name;
    }
    // A turned box: 400 cm along the trigger's turned x axis (here the world's y).
    sacCoTrigger* turned = MakeTrigger(1, 1, 400, 100, 100, sbTestPose(0, 0, 0, 1.57079632679f));
    // The quarter turn puts the 400 cm along y, so 180 lies within 200. Along x just 50 cm to each
    // side are left, so 180 is outside. If the turn were ignored, both answers would be the other
    // way round.
    EXPECT_TRUE(turned->IsEntityInside(MakeMan(sbTestPose(0, 180))));
    EXPECT_FALSE(turned->IsEntityInside(MakeMan(sbTestPose(180, 0))));
    // Without a position component nothing is inside.
    EXPECT_FALSE(MakeTrigger(0, 1, 1e6f, 0, 0)->IsEntityInside(MakeEntity(sbENTITY_FIREMAN)->GetUID()));
}

TEST_F(sacCoTriggerTest, AnUpdateCallsEveryEnterBeforeEveryLeaveInUidOrder)
{
    Compile(kCounting);
    sacCoTrigger* trigger = MakeTrigger(0, 1, 500, 0, 0);
    trigger->onEnter = "In";
    trigger->onLeave = "Out";
    // Both names are set before enabling, so no update can run with one of them missing.
    trigger->SetEnabled(true);
    std::vector<uint32_t> men;
    for (int i = 0; i < 4; ++i)
        men.push_back(MakeMan(sbTestPose(10.0f * i, 0)));
    // Reported in reverse: the calls still go by UID.
    for (auto it = men.rbegin(); it != men.rend(); ++it)
        trigger->OnEntityMoved(*it);
    EXPECT_TRUE(trigger->GetInside().empty()) << "the entered join the inside set at the update";
    trigger->Update();
    EXPECT_EQ(trigger->GetInside().size(), 4u);
    EXPECT_EQ(Value("Ins"), 4);
    // The second argument of an enter call is the trigger's own UID, which the script function In
    // keeps in g_trigger.
    EXPECT_EQ(Value("Trigger"), static_cast<int32_t>(trigger->GetOwnerUID()));
    EXPECT_EQ(Value("Bad"), 0);

    // Two leave (one moved away, one removed from the grid silently), one more enters.
    Place(men[3], sbTestPose(2000, 0));
    trigger->OnEntityMoved(men[3]);
    trigger->OnEntityRemoved(men[1]);
    // He is made last on purpose. In remembers the last UID it saw in the first update, so a
    // smaller UID entering now would raise g_bad although the order within this update was right.
    const uint32_t late = MakeMan(sbTestPose(0, 100));
    trigger->OnEntityMoved(late);
    trigger->OnEntityMoved(men[0]); // still inside: nothing new
    trigger->Update();
    // The first update counted four, and the late man makes five. The man reported again while
    // still inside adds nothing.
    EXPECT_EQ(Value("Ins"), 5);
    EXPECT_EQ(Value("Outs"), 1) << "only the one who walked out";
    // The script's g_out is never set back, so any enter call after this update would raise g_bad.
    // The check works for the first update that has leave calls and must stay at the end of the
    // test.
    EXPECT_EQ(Value("Bad"), 0) << "every enter before every leave, each in UID order";
    EXPECT_EQ(trigger->GetInside(), (std::set<uint32_t>{men[0], men[2], late}));
}

// Between two updates an entity walks out of the zone or is taken off the grid (boards a vehicle, dies,
// is saved); only walking out of the inside set calls the leave function, and one that came and went
// before the update is reported neither way.
TEST_F(sacCoTriggerTest, OnlyWalkingOutOfTheZoneCallsTheLeaveFunction)
{
    const struct
    {
        const char* what;
        // The two flags span the four ways out. Without an update in between, the man is still in
        // the entered set, and going away again has to take him out of it rather than put him into
        // the left set.
        bool updatedInside; // an update made him a member of the inside set
        bool removed;       // taken off the grid, else walked away
        int32_t ins, outs;
    } cases[] = {
        {"walks out", true, false, 1, 1},
        {"taken off the grid", true, true, 1, 0},
        {"came and walked out before the update", false, false, 0, 0},
        {"came and was taken off before the update", false, true, 0, 0},
    };
    // One compiled script serves all cases. Its g_bad cannot be checked here, since the enter of a
    // later case follows the leave of the first.
    Compile(kCounting);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t ins = Value("Ins"), outs = Value("Outs"); // the counts run on from case to case
        // Every case gets a new trigger, so its three sets start out empty and no man of an
        // earlier case can add a call.
        sacCoTrigger* trigger = MakeTrigger(0, 1, 500, 0, 0);
        trigger->onEnter = "In";
        trigger->onLeave = "Out";
        trigger->SetEnabled(true);
        const uint32_t man = MakeMan(sbTestPose(0, 0));
        trigger->OnEntityMoved(man);
        if (c.updatedInside)
            trigger->Update();
        if (c.removed)
            trigger->OnEntityRemoved(man);
        else
        {
            Place(man, sbTestPose(2000, 0));
            trigger->OnEntityMoved(man);
        }
        trigger->Update();
        EXPECT_EQ(Value("Ins") - ins, c.ins);
        EXPECT_EQ(Value("Outs") - outs, c.outs);
        // An update has to use up the entered and left sets. An entry left behind would be called
        // again at the next update.
        EXPECT_TRUE(trigger->GetInside().empty());
        EXPECT_TRUE(trigger->GetEntered().empty());
        EXPECT_TRUE(trigger->GetLeft().empty());
    }
}

TEST_F(sacCoTriggerTest, DisabledZonesKeepTheirEntriesAndClosedGatesCallNothing)
{
    Compile(kCounting);
    sacCoTrigger* trigger = MakeTrigger(0, 1, 500, 0, 0);
    trigger->onEnter = "In";
    trigger->OnEntityMoved(MakeMan(sbTestPose(0, 0)));
    trigger->Update();
    EXPECT_EQ(Value("Ins"), 0);
    // The update of a disabled zone leaves the entered set as it was. The man is not lost but
    // waits until the zone is enabled.
    EXPECT_EQ(trigger->GetEntered().size(), 1u);
    // Enabling through the property runs the update at once.
    wpProperty* enabled = trigger->GetPropertySet()->GetProperty("TRIGGER", "Enabled");
    const kxString one("1");
    ASSERT_TRUE(enabled && enabled->FromString(&one));
    EXPECT_TRUE(trigger->IsEnabled());
    // The test has not called Update since the property was set, so this call came out of the
    // property change itself.
    EXPECT_EQ(Value("Ins"), 1);

    // Where mission scripts run on another peer the sets move on, silently.
    ASSERT_TRUE(sbSimuSettings::s_Create());
    sbSimuSettings::s_Get()->runMode = 2;
    trigger->OnEntityMoved(MakeMan(sbTestPose(10, 0)));
    trigger->Update();
    EXPECT_EQ(Value("Ins"), 1);
    // The second man joined the first in the inside set while the count stayed at one. Were the
    // sets held back as well, he would be announced late or leave without ever having been inside.
    EXPECT_EQ(trigger->GetInside().size(), 2u);
}

TEST_F(sacCoTriggerTest, MissingFunctionsAreReportedAndTheZoneGoesOn)
{
    Compile(kCounting);
    // The capture has to exist before the name is set, because the first report comes while the
    // property takes its text.
    kxErrorCapture capture({kxERR_FAILED});
    sacCoTrigger* trigger = MakeTrigger(0, 1, 500, 0, 0);
    trigger->SetEnabled(true);
    const kxString name("Nowhere");
    wpProperty* onEnter = trigger->GetPropertySet()->GetProperty("TRIGGER", "On_Enter");
    ASSERT_TRUE(onEnter && onEnter->FromString(&name));
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Function Nowhere(EntityID,nEntityID) not found"));
    // The enter counter serves as the leave function here. As the real enter function is missing,
    // a count of one at the end can have come from the leave call alone.
    trigger->onLeave = "In";
    const uint32_t man = MakeMan(sbTestPose(0, 0));
    trigger->OnEntityMoved(man);
    trigger->Update();
    const std::string expected =
        "Trigger " + std::to_string(trigger->GetOwnerUID()) + " : ScriptFunction void Nowhere(EntityID,EntityID) not found";
    // This is a second report, with its own wording and the trigger's UID, made when the update
    // tries to call the function. The first came from setting the name.
    EXPECT_TRUE(capture.Has(kxERR_FAILED, expected));
    Place(man, sbTestPose(2000, 0));
    trigger->OnEntityMoved(man);
    trigger->Update();
    // He could leave because the failed enter call did not keep him out of the inside set. A zone
    // with one missing function still tracks its entities.
    EXPECT_EQ(Value("Ins"), 1) << "the leave function is still called";
}

TEST_F(sacCoTriggerTest, TheRecordKeepsItsFieldsAndAnOlderOneOnlySizeX)
{
    sacCoTrigger* trigger = MakeTrigger(1, 1, 400, 200, 300);
    trigger->onEnter = "In";
    trigger->onLeave = "Out";
    trigger->zoneColor = mgColor(1, 2, 3, 4);
    trigger->SetEnabled(true);
    // One man is waiting in the entered set while the record is written, so the empty set of the
    // copy shows that he was left out and not that there was nobody to save.
    trigger->OnEntityMoved(MakeMan(sbTestPose(0, 0)));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(trigger->Serialize(out, 2));
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // Reads the first size bytes into a trigger. The version to read by is taken from the record,
    // as the older record below goes through the same call with its version byte changed.
    auto read = [](sacCoTrigger* into, const std::vector<uint8_t>& data, size_t size) {
        kxStreamBin in;
        if (size)
            in.CopyFrom(data.data(), static_cast<uint32_t>(size), 0);
        in.SetDirection(kxSTREAM_READ);
        return into->Serialize(in, 2);
    };
    // Each value given here differs from the one written, so a field the reader skipped would show
    // up in the checks.
    sacCoTrigger* copy = MakeTrigger(0, 0, 1, 2, 3);
    ASSERT_TRUE(read(copy, bytes, bytes.size()));
    EXPECT_STREQ(copy->onEnter.GetText(), "In");
    EXPECT_STREQ(copy->onLeave.GetText(), "Out");
    EXPECT_TRUE(copy->IsEnabled());
    EXPECT_EQ(copy->zone, 1u);
    EXPECT_EQ(copy->testType, 1u);
    EXPECT_EQ(copy->zoneColor, mgColor(1, 2, 3, 4));
    EXPECT_EQ(copy->sizeX, 400.0f);
    EXPECT_EQ(copy->sizeY, 200.0f);
    EXPECT_EQ(copy->sizeZ, 300.0f);
    EXPECT_TRUE(copy->GetEntered().empty()) << "membership is not saved";

    // Version 1: no Size_Y and Size_Z; the class's values stay.
    std::vector<uint8_t> old(bytes.begin(), bytes.end() - 12);
    // The record ends with Size_Y, Size_Z and END, 4 bytes each. Cutting 12 bytes and putting the
    // last 4 back removes the two sizes, so the old record is 8 bytes shorter.
    old.insert(old.end(), bytes.end() - 4, bytes.end());
    old[4] = 1;
    sacCoTrigger* older = MakeTrigger(0, 0, 1, 2, 3);
    ASSERT_TRUE(read(older, old, old.size()));
    EXPECT_EQ(older->sizeX, 400.0f);
    EXPECT_EQ(older->sizeY, 2.0f);
    EXPECT_EQ(older->sizeZ, 3.0f);

    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
    // Every cut, from an empty record to one that lacks its last byte, has to fail. Each goes into
    // a new trigger, so a half-read one is not used again.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(read(MakeTrigger(0, 0, 1, 2, 3), bytes, size)) << size;
}

TEST_F(sacCoTriggerTest, TheActorManagerMakesTriggersAndFeedsThemFromTheGrid)
{
    Compile(kCounting);
    sacActorManager actors;
    actors.Init(nullptr);
    ASSERT_TRUE(actors.LevelCreate(0, nullptr, nullptr, nullptr));
    std::vector<weEntity*> zones;
    for (int i = 0; i < 2; ++i)
    {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_TRIGGER, sbTestPose(100.0f * i, 0), &e);
        actors.CreateComponents(e, e->GetPropertySet());
        auto* trigger = static_cast<sacCoTrigger*>(e->GetComponent(weCOMP_SAC_TRIGGER));
        ASSERT_NE(trigger, nullptr);
        // CreateComponents has made the component, but the test links it by hand, as MakeTrigger
        // does for its own triggers.
        trigger->Link(e->GetUID());
        trigger->testType = sacCoTrigger::TEST_POSITION;
        trigger->sizeX = 500.0f;
        trigger->onEnter = "In";
        trigger->onLeave = "Out";
        trigger->SetEnabled(true);
        zones.push_back(e);
    }
    ASSERT_EQ(actors.GetTriggers().size(), 2u);
    const uint32_t man = MakeMan(sbTestPose(50, 0));
    sbSGridEntity record;
    // The UID is the one field filled in. The observer needs no more of the grid's record, since
    // the trigger asks the entity itself for its place.
    record.uid = man;
    const sbGridObserver observer = actors.GetGridObserver();
    // The test plays the grid and calls the observer's functions with the user value that came
    // with them. One report reaches both triggers.
    observer.add(record, observer.user);
    actors.Update(nullptr);
    // The man at x = 50 is 50 cm from each zone's centre, at 0 and 100, so one update makes two
    // enter calls.
    EXPECT_EQ(Value("Ins"), 2);
    // Taken off the grid inside the zones (boarding, dying, saved): no leave call; set down again
    // inside, he is announced again.
    observer.remove(record, observer.user);
    actors.Update(nullptr);
    EXPECT_EQ(Value("Outs"), 0);
    for (weEntity* zone : zones)
        EXPECT_TRUE(static_cast<sacCoTrigger*>(zone->GetComponent(weCOMP_SAC_TRIGGER))->GetInside().empty());
    observer.add(record, observer.user);
    actors.Update(nullptr);
    // Being set down again gives two more enter calls, which shows that the removal really cleared
    // him from both inside sets. Had he stayed a member, the count would still be 2.
    EXPECT_EQ(Value("Ins"), 4);
    Place(man, sbTestPose(5000, 0));
    // At x = 5000 he is out of both zones, and this time the report is a move, so both call their
    // leave function.
    observer.move(record, observer.user);
    actors.Update(nullptr);
    EXPECT_EQ(Value("Outs"), 2);
    observer.add(record, observer.user); // out of reach: nothing
    observer.remove(record, observer.user);
    actors.Update(nullptr);
    EXPECT_EQ(Value("Ins"), 4);
    EXPECT_EQ(Value("Outs"), 2);

    actors.DestroyComponents(zones[0]);
    EXPECT_EQ(zones[0]->GetComponent(weCOMP_SAC_TRIGGER), nullptr);
    ASSERT_EQ(actors.GetTriggers().size(), 1u);
    // The list is keyed by the entity's UID. Destroying one zone's components must take out its
    // own entry and leave the other.
    EXPECT_EQ(actors.GetTriggers().begin()->first, zones[1]->GetUID());
    actors.DestroyComponents(zones[1]);
    actors.LevelRelease(0);
    actors.Release();
}

TEST_F(sacCoTriggerTest, AZoneFreedWithItsEntityAtALevelsReleaseIsNotListedForTheNextLevel)
{
    sacActorManager actors;
    actors.Init(nullptr);
    weEntity* e = nullptr;
    MakePositioned(sbENTITY_TRIGGER, sbTestPose(0, 0), &e);
    // The same entity goes through two levels. The second round shows that nothing of the first
    // zone is left and that a new one can be listed under the same UID.
    for (int level = 0; level < 2; ++level)
    {
        SCOPED_TRACE(level);
        ASSERT_TRUE(actors.LevelCreate(0, nullptr, nullptr, nullptr));
        actors.CreateComponents(e, e->GetPropertySet());
        ASSERT_EQ(actors.GetTriggers().size(), 1u);
        // The entity layer frees the level's components itself, before the managers' release.
        weComponent* zone = e->GetComponent(weCOMP_SAC_TRIGGER);
        ASSERT_NE(zone, nullptr);
        // The component is taken off the entity before it is deleted, otherwise the entity would
        // keep a pointer to freed memory into the next round.
        e->RemoveComponent(zone);
        delete zone;
        // The zone is already freed at this point, so the release has to empty the list without
        // using the components it held.
        actors.LevelRelease(0);
        EXPECT_TRUE(actors.GetTriggers().empty());
    }
    actors.Release();
}
