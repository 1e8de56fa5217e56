// The entity natives run from real scripts in a created game: finding, naming, classifying, creating,
// renaming, destroying and grouping entities, and their reports for bad arguments.
#include "APPLI/AppliScript/ascEntityScriptAPI.h"
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "APPLI/AppliScript/ascScriptManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "CORE/CoreScript/cscScript.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "tests/APPLI/AppliMain/amaControllerFixture.h"
#include "tests/CORE/CoreGameLoop/cglTestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Runs script texts through the real compiler and checks what the entity natives answer, what they
// change in the entity manager and what they report. A test hands Probe a few statements; they are
// written to a file, compiled, called, and their s32 result comes back to C++. Failures are then
// looked up with Reported in the captured texts, which pile up until capture.Clear(), so a check
// that nothing was reported has to clear first. Three entities made before each test (a vehicle, a
// fireman and a plain thing) serve as known targets, passed to scripts by name or by UID.
class ascEntityScriptAPITest : public amaControllerFixture
{
protected:
    // The base fixture comes first, then the group class file and the mission, and the entities
    // last. Tests rely on the three names given here, for instance when they check that a taken
    // name is refused.
    void SetUp() override
    {
        amaControllerFixture::SetUp();
        WriteClass("Data/Design/base_group.class", "GROUP");
        LoadHarbour();
        truck = NewEntity("truck_01", "Data\\Design\\Unit\\Truck.class");
        man = NewEntity("man_01", "Data\\Design\\Unit\\Fireman.class");
        thing = NewEntity("thing_01", "Data\\Design\\Thing.class");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use the three
        // pointers without checking them again.
        ASSERT_TRUE(truck && man && thing);
    }

    // ASSERT_TRUE leaves only this function, so the function has to return void, and after a
    // failed compile the caller still goes on with the failure recorded.
    void CompileText(const std::string& text)
    {
        // The counter lives as long as the process, not the test, so each text gets a path of its
        // own: entity1.scp, entity2.scp and so on.
        static int serial = 0;
        const std::string path = "Data/Script/entity" + std::to_string(++serial) + ".scp";
        WriteFile(path, text);
        ASSERT_TRUE(cscScript::s_Get()->Compile(kxString(path.c_str())));
    }
    // Compiles "s32 Probe() { <body> }" and calls it.
    int32_t Probe(const std::string& body)
    {
        CompileText("s32 Probe()\n{\n" + body + "\n}\n");
        cscScript* script = cscScript::s_Get();
        // A value no test expects: if the call writes no result, the comparison in the test fails
        // instead of passing on a stray 0.
        int32_t result = -12345;
        script->CallFunction(script->GetFunction(kxString("Probe")), &result);
        return result;
    }
    // Scripts hold UIDs as s32, so expected values are converted once here rather than in each
    // comparison.
    static int32_t Uid(const aenEntity* entity) { return static_cast<int32_t>(entity->GetUID()); }
    // A native's report of that text, followed by where the script called it.
    bool Reported(int32_t code, const std::string& text) const
    {
        // The text must match whole or be followed directly by the script location. "Unknown
        // entity 1" therefore does not match a report about entity 12, while "Unknown entity 1
        // (script '..." does. rfind with position 0 tests the start of the report only.
        for (const std::string& report : capture.Texts(code))
            if (report == text || report.rfind(text + " (script '", 0) == 0)
                return true;
        return false;
    }

    aenEntity* truck = nullptr;
    aenEntity* man = nullptr;
    aenEntity* thing = nullptr;
};

// The lookup ignores case, while ENT_GetName gives the stored lower-case name. ENT_GetClass gives
// the class file's name without folder and extension.
TEST_F(ascEntityScriptAPITest, EntitiesAreFoundByNameInAnyCaseAndTellTheirIdentity)
{
    EXPECT_EQ(Probe("return ENT_FindByName(\"Truck_01\");"), Uid(truck));
    EXPECT_EQ(Probe("if (ENT_GetName(ENT_FindByName(\"Truck_01\")) == \"truck_01\")\n{\nreturn 1;\n}\nreturn 0;"), 1);
    EXPECT_EQ(Probe("if (ENT_GetClass(ENT_FindByName(\"man_01\")) == \"Fireman\")\n{\nreturn 1;\n}\nreturn 0;"), 1);
    EXPECT_EQ(Probe("return ENT_GetType(ENT_FindByName(\"man_01\"));"), sbENTITY_FIREMAN);
    // The kind is set on the component itself, so the native's answer can be compared with a value
    // that no script has written.
    static_cast<sacCoUnit*>(man->GetComponent(weCOMP_SAC_UNIT))->SetKind(sacUNIT_KIND_SCOUT);
    EXPECT_EQ(Probe("return ENT_GetUnitType(ENT_FindByName(\"man_01\"));"), sacUNIT_KIND_SCOUT);
    // A plain thing has neither a unit nor a civilian component: the answer is 0, and the report
    // gives both its name and its UID.
    EXPECT_EQ(Probe("return ENT_GetUnitType(ENT_FindByName(\"thing_01\"));"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GetUnitType: Entity thing_01 (" + std::to_string(Uid(thing)) +
                                           ") is not a unit or a civilian."));
    // A failed search answers 0, which the other natives in turn report as an unknown entity.
    EXPECT_EQ(Probe("return ENT_FindByName(\"nobody\");"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_FindByName: Entity nobody not found"));
}

// ENT_GetUnitType reads the kind from either component, so a civilian is answered without the
// report that a plain thing gets.
TEST_F(ascEntityScriptAPITest, ACivilianTellsItsKindAsAUnitDoes)
{
    WriteClass("Data/Design/Civilian.class", "CIVIL");
    aenEntity* civilian = NewEntity("civ_01", "Data\\Design\\Civilian.class");
    ASSERT_NE(civilian, nullptr);
    auto* civil = dynamic_cast<sacCoCivil*>(civilian->GetComponent(weCOMP_SAC_CIVIL));
    ASSERT_NE(civil, nullptr);
    civil->SetKind(4);
    // Reports left from creating the civilian would otherwise count in the emptiness check at the
    // end.
    capture.Clear();
    EXPECT_EQ(Probe("return ENT_GetUnitType(ENT_FindByName(\"civ_01\"));"), 4);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
}

// EntityID is an alias of s32; 0 (or any unknown UID) is reported by the native, which has no effect,
// and the script goes on to the next statement.
TEST_F(ascEntityScriptAPITest, AnUnknownEntityIsReportedAndTheScriptGoesOn)
{
    // Each call uses e, which is 0, and puts any numeric answer in r. The texts are compared
    // character by character, so the double blank in some "Invalid group  0" reports has to stay.
    const struct
    {
        const char* call;
        const char* report;
    } cases[] = {
        {"ENT_GetName(e);", "ENT_GetName:Unknown entity 0"},
        {"ENT_GetClass(e);", "ENT_GetClass:Unknown entity 0"},
        {"r = ENT_GetType(e);", "ENT_GetType:Unknown entity 0"},
        {"r = ENT_GetUnitType(e);", "ENT_GetUnitType:Unknown entity 0"},
        {"ENT_Rename(e, \"x\");", "ENT_Rename:Unknown entity 0"},
        {"ENT_Destroy(e);", "ENT_Destroy:Unknown entity 0"},
        {"r = ENT_GroupGetNbEntities(e);", "ENT_GroupGetNbEntities: Invalid group  0"},
        {"r = ENT_GroupGetEntityAt(e, 0);", "ENT_GroupGetEntityAt: Invalid group 0"},
        {"ENT_GroupAddEntity(e, e);", "ENT_GroupAddEntity: Invalid group 0"},
        {"ENT_GroupRemEntity(e, e);", "ENT_GroupRemEntity: Invalid group 0"},
        {"r = ENT_IsEntityInGroup(e, e);", "ENT_IsEntityInGroup: Invalid group  0"},
        {"ENT_ClearGroup(e);", "ENT_ClearGroup: Invalid group  0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        capture.Clear();
        EXPECT_EQ(Probe(std::string("EntityID e;\ns32 r;\ne = 0;\nr = 0;\n") + c.call + "\nreturn r + 7;"), 7);
        const std::vector<std::string> reports = capture.Texts(kxERR_FAILED);
        ASSERT_FALSE(reports.empty());
        // The report tells which script and which line called the native.
        EXPECT_EQ(reports.back().rfind(c.report, 0), 0u) << reports.back();
        EXPECT_NE(reports.back().find(".scp', line 7)"), std::string::npos) << reports.back();
    }
    // ENT_Rename and ENT_Destroy were among the calls, so an entity that does exist is checked for
    // an unwanted effect.
    EXPECT_STREQ(truck->GetName().GetText(), "truck_01");
}

// The name check ignores case and does not exempt the entity being renamed: truck_01 cannot become
// TRUCK_01.
TEST_F(ascEntityScriptAPITest, ARenameRefusesEmptyAndTakenNamesTheEntitysOwnIncluded)
{
    const std::string id = std::to_string(Uid(truck));
    // The three refused renames run in one script, so each refusal also shows that the next
    // statement is still reached. The reports quote the name as the script wrote it, not lowered.
    Probe("ENT_Rename(" + id + ", \"TRUCK_01\");\nENT_Rename(" + id + ", \"man_01\");\nENT_Rename(" + id +
          ", \"\");\nreturn 0;");
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_Rename:Trying to rename truck_01: Invalid entity name 'TRUCK_01'. An "
                                       "entity with this name already exists"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_Rename:Trying to rename truck_01: Invalid entity name 'man_01'. An "
                                       "entity with this name already exists"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_Rename:Trying to rename truck_01: Given name is empty"));
    EXPECT_STREQ(truck->GetName().GetText(), "truck_01");
    // An accepted name is stored in lower case, so Ladder_02 is found and read back as ladder_02.
    EXPECT_EQ(Probe("ENT_Rename(" + id + ", \"Ladder_02\");\nreturn ENT_FindByName(\"ladder_02\");"), Uid(truck));
    EXPECT_STREQ(truck->GetName().GetText(), "ladder_02");
}

// Destruction has two stages. ENT_Destroy leaves the entity findable by UID, and ProcessEvents
// then moves it to the trash list, after which the natives no longer know it.
TEST_F(ascEntityScriptAPITest, ADestroyedEntityStaysReadableUntilTheEntityManagersNextUpdate)
{
    const std::string id = std::to_string(Uid(thing));
    EXPECT_EQ(Probe("ENT_Destroy(" + id + ");\nif (ENT_GetName(" + id + ") == \"thing_01\")\n{\nreturn 1;\n}\nreturn 0;"),
              1);
    EXPECT_EQ(Entities()->FindEntityByUID(Uid(thing)), thing);
    Entities()->ProcessEvents();
    // The trash list still holds the object, which is why its UID can be read through the pointer
    // here.
    EXPECT_NE(Entities()->GetTrashList().FindByUID(Uid(thing)), nullptr);
    capture.Clear();
    EXPECT_EQ(Probe("return ENT_GetType(" + id + ");"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GetType:Unknown entity " + id));
}

TEST_F(ascEntityScriptAPITest, GroupsHoldMembersInUidOrder)
{
    // The higher UID is added first below, so a group that kept the order of adding would give the
    // opposite order and fail the index checks.
    const std::string lo = std::to_string(std::min(Uid(truck), Uid(man)));
    const std::string hi = std::to_string(std::max(Uid(truck), Uid(man)));
    // All the functions are compiled in one text because they share the script variable g_group,
    // which Make fills. Make adds hi, lo and lo again; the group then holds lo at index 0 and hi
    // at index 1.
    CompileText("EntityID g_group;\n"
                "void Make()\n{\n  g_group = ENT_GroupCreate(\"crew\");\n  ENT_GroupAddEntity(g_group, " +
                hi + ");\n  ENT_GroupAddEntity(g_group, " + lo + ");\n  ENT_GroupAddEntity(g_group, " + lo +
                ");\n}\n"
                "s32 Group()\n{\n  return g_group;\n}\n"
                "s32 At(s32 i)\n{\n  return ENT_GroupGetEntityAt(g_group, i);\n}\n"
                "s32 Count()\n{\n  return ENT_GroupGetNbEntities(g_group);\n}\n"
                "s32 Has(s32 e)\n{\n  return ENT_IsEntityInGroup(g_group, e);\n}\n"
                "void Rem(s32 e)\n{\n  ENT_GroupRemEntity(g_group, e);\n}\n"
                "void Clear()\n{\n  ENT_ClearGroup(g_group);\n}\n"
                "void Add(s32 e)\n{\n  ENT_GroupAddEntity(g_group, e);\n}\n");
    cscScript* script = cscScript::s_Get();
    // GetFunction picks a function by its name and its list of parameter types: the empty list for
    // Make or Count, one "s32" for At or Has.
    kxVString none, one;
    one.push_back(kxString("s32"));
    // The result starts at -1. For void functions such as Make and Clear nothing useful comes
    // back, and the tests ignore the value.
    auto call0 = [&](const char* name) {
        int32_t result = -1;
        script->CallFunction(script->GetFunction(kxString(name), none), &result);
        return result;
    };
    // The argument goes in by address, after the address of the result.
    auto call1 = [&](const char* name, int32_t argument) {
        int32_t result = -1;
        script->CallFunction(script->GetFunction(kxString(name), one), &result, &argument);
        return result;
    };
    call0("Make");
    const int32_t groupId = call0("Group");
    ASSERT_NE(groupId, 0);
    auto* group = dynamic_cast<aenEntityGroup*>(Entities()->FindEntityByUID(groupId));
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetName().GetText(), "crew");
    EXPECT_EQ(call0("Count"), 2) << "a member added twice is there once";
    EXPECT_EQ(call1("At", 0), std::stoi(lo));
    // Index -1 answers the first member, just as index 0 does, as long as the group has one.
    EXPECT_EQ(call1("At", -1), std::stoi(lo));
    EXPECT_EQ(call1("At", 1), std::stoi(hi));
    // With two members the valid indexes end at 1, so 2 answers 0 and is reported with the index
    // and the group's name.
    EXPECT_EQ(call1("At", 2), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GroupGetEntityAt:Incorect index given (2) for group crew"));
    EXPECT_EQ(call1("Has", std::stoi(lo)), 1);
    EXPECT_EQ(call1("Has", Uid(thing)), 0);
    // Cleared because the reports above would hide whether asking for an unknown member adds one
    // of its own.
    capture.Clear();
    EXPECT_EQ(call1("Has", 999999), 0);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty()) << "an unknown member is simply not one";

    // The group is offered to itself, the shortest possible cycle; the report names both the group
    // and the UID refused.
    call1("Add", groupId);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GroupAddEntity:Group crew cannot hold itself (entity " +
                                           std::to_string(groupId) + ")"));
    call1("Add", 999999);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GroupAddEntity:Unknown entity 999999 to add in group crew"));
    // Taking out lo leaves hi alone, and Clear then empties the group without destroying it: it
    // still answers a count of 0.
    call1("Rem", std::stoi(lo));
    EXPECT_EQ(call0("Count"), 1);
    call0("Clear");
    EXPECT_EQ(call0("Count"), 0);
    capture.Clear();
    // On an empty group -1 has no first member to give, so it becomes a reported error, unlike the
    // same call above.
    EXPECT_EQ(call1("At", -1), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GroupGetEntityAt:Incorect index given (-1) for group crew"));
    const std::string thingId = std::to_string(Uid(thing));
    // An entity that exists but is no group gets a report of its own, with its name, instead of
    // the "Invalid group" text used for an unknown UID.
    EXPECT_EQ(Probe("return ENT_GroupGetNbEntities(" + thingId + ");"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GroupGetNbEntities:Argument " + thingId +
                                           " is Not a group (it is entity \"thing_01\")"));
}

// The cycle here is indirect: outer holds inner, and inner then asks for outer. The second
// addition is refused with the same text as a direct one, giving the UID of the entity that was to
// be added, and inner stays empty.
TEST_F(ascEntityScriptAPITest, AGroupWithinItsOwnMemberIsRefused)
{
    const int32_t outer = Probe("return ENT_GroupCreate(\"outer\");");
    const int32_t inner = Probe("return ENT_GroupCreate(\"inner\");");
    ASSERT_TRUE(outer && inner);
    const std::string o = std::to_string(outer), i = std::to_string(inner);
    EXPECT_EQ(Probe("ENT_GroupAddEntity(" + o + ", " + i + ");\nENT_GroupAddEntity(" + i + ", " + o +
                    ");\nreturn ENT_GroupGetNbEntities(" + i + ");"),
              0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GroupAddEntity:Group inner cannot hold itself (entity " + o + ")"));
}

TEST_F(ascEntityScriptAPITest, EntitiesAreCreatedFromClassFilesBelowTheDataFolder)
{
    // The doubled backslashes are for C++; the script text holds single ones. The name Box is
    // found as box afterwards.
    const int32_t made = Probe("return ENT_CreatePath(\"Data\\Design\\Thing.class\", \"Box\", 150.0, 250.0, 0.0);");
    ASSERT_NE(made, 0);
    EXPECT_EQ(Entities()->FindEntityByName(kxString("box"))->GetUID(), static_cast<uint32_t>(made));
    // An empty name is allowed and replaced by a generated one. It begins with the class name in
    // lower case, and being longer than the 5 letters of "thing" proves that something was
    // appended.
    const int32_t unnamed = Probe("return ENT_CreatePath(\"Data\\Design\\Thing.class\", \"\", 0.0, 0.0, 0.0);");
    ASSERT_NE(unnamed, 0);
    const std::string generated = Entities()->FindEntityByUID(unnamed)->GetName().GetText();
    EXPECT_EQ(generated.rfind("thing", 0), 0u) << generated;
    EXPECT_GT(generated.size(), 5u);

    // One reason for refusal per row: an empty class, a file that does not exist, a name taken in
    // another case, and a path that climbs out of the data folder, which is reported as simply not
    // found. The entity name differs in each row, so the reports cannot be confused although the
    // capture is not cleared in between.
    const struct
    {
        const char* classFile;
        const char* name;
        const char* report;
    } refused[] = {
        {"", "a", "ENT_CreatePath:Class name empty (entity name = a)"},
        {"Data\\Design\\None.class", "b", "ENT_CreatePath:file Data\\Design\\None.class not found (entity name = b)"},
        {"Data\\Design\\Thing.class", "BOX", "ENT_CreatePath:Invalid entity name 'BOX'. An entity with this name already exists"},
        {"..\\..\\Thing.class", "c", "ENT_CreatePath:file ..\\..\\Thing.class not found (entity name = c)"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(Probe(std::string("return ENT_CreatePath(\"") + c.classFile + "\", \"" + c.name + "\", 0.0, 0.0, 0.0);"),
                  0);
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report)) << ::testing::PrintToString(capture.Texts(kxERR_FAILED));
    }
    // The program's own absolute paths pass the file layer; a script's do not.
    const std::string absolute = (std::filesystem::current_path() / "Data" / "Design" / "Thing.class").string();
    EXPECT_EQ(Probe("return ENT_CreatePath(\"" + absolute + "\", \"d\", 0.0, 0.0, 0.0);"), 0);
    // The answer 0 alone would not show that nothing was made, so the name is looked up as well.
    EXPECT_EQ(Entities()->FindEntityByName(kxString("d")), nullptr);
}

// The name of the property set tells which class file was read. Truck.class gives way to its
// country's Truck_us, while Fireman has no such variant and is used as it is.
TEST_F(ascEntityScriptAPITest, AUnitIsCreatedFromItsCountrysClassWhenThereIsOne)
{
    const int32_t truck2 =
        Probe("return ENT_CreateUnitPath(\"Data\\Design\\Unit\\Truck.class\", \"truck_02\", 0.0, 0.0, 0.0);");
    ASSERT_NE(truck2, 0);
    EXPECT_STREQ(Entities()->FindEntityByUID(truck2)->GetPropertySet()->GetName().GetText(), "Truck_us");
    const int32_t man2 =
        Probe("return ENT_CreateUnitPath(\"Data\\Design\\Unit\\Fireman.class\", \"man_02\", 0.0, 0.0, 0.0);");
    ASSERT_NE(man2, 0);
    EXPECT_STREQ(Entities()->FindEntityByUID(man2)->GetPropertySet()->GetName().GetText(), "Fireman");
    // With no class file to be found the report keeps the path the script gave, not that of a
    // country's variant.
    EXPECT_EQ(Probe("return ENT_CreateUnitPath(\"Data\\Design\\Unit\\Ladder.class\", \"l\", 0.0, 0.0, 0.0);"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_CreateUnitPath:file Data\\Design\\Unit\\Ladder.class not found (entity name = l)"));
    EXPECT_EQ(Probe("return ENT_CreateUnitPath(\"\", \"l\", 0.0, 0.0, 0.0);"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_CreateUnitPath:Class name empty (entity name = l)"));
}

namespace
{
// What the clock natives answered, read twice within one simulation step.
struct StepReads
{
    // Both arrays are indexed by the order of reading, 0 for the first pass and 1 for the second.
    float now[2];
    float step[2];
};

float CallClock(const char* function)
{
    cscScript* script = cscScript::s_Get();
    // The clock starts at 0 and only grows in this test, so -1 cannot be mistaken for an answer.
    float value = -1.0f;
    script->CallFunction(script->GetFunction(kxString(function)), &value);
    return value;
}

// A fixed-step task: reads both natives, twice, as a script of the step would.
void ReadClockTwice(const cglSFrameInfo*, void* context)
{
    StepReads reads{};
    // The reads alternate (Now, Step, Now, Step), so a native that moved the clock by being called
    // would show in the second pair.
    for (int i = 0; i < 2; ++i)
    {
        reads.now[i] = CallClock("Now");
        reads.step[i] = CallClock("Step");
    }
    // The context is the vector given at registration. It belongs to the test body, so the task
    // must not run once that body has ended.
    static_cast<std::vector<StepReads>*>(context)->push_back(reads);
}
} // namespace

TEST_F(ascEntityScriptAPITest, TheGameClockNativesHoldWithinAStepAndGrowByOneStepAtTheNext)
{
    cglScheduler* scheduler = controller->GetScheduler();
    ASSERT_NE(scheduler, nullptr);
    CompileText("f32 Now()\n{\n  return UTL_GetGameTime();\n}\nf32 Step()\n{\n  return UTL_GetDeltaGameTime();\n}\n");
    // The game's own tasks stand aside; frames of 40 ms timed by the test run 100 ms steps, so the
    // real time, the game clock and the frame time all differ from the simulated time and the step.
    for (int32_t i = 0; i < scheduler->GetTaskCount(); ++i)
        scheduler->GetTask(i)->enabled = 0;
    std::vector<StepReads> steps;
    // Registered after the loop that switches the tasks off, so this is the only one left enabled.
    // Its index is taken as the last one, which holds because a new task is appended.
    ASSERT_TRUE(scheduler->RegisterTask("ClockProbe", &ReadClockTwice, &steps, true));
    const int32_t probe = scheduler->GetTaskCount() - 1;
    cglTestClock clock;
    scheduler->SetTickSource(&clock);
    scheduler->SetStep(0.1f, 1);
    scheduler->ResetTimes();
    scheduler->GetGameClock()->Resume();

    // The comparisons below are exact. Multiplying 0.1f by the number of steps could round
    // differently from adding it step by step.
    float simulated = 0.0f; // the sum of the steps run, added as the scheduler adds them
    for (int frame = 0; frame < 30; ++frame)
    {
        SCOPED_TRACE(frame);
        clock.now += 40;
        uint8_t gate = 0;
        // Frames of 40 ms are shorter than a 100 ms step, so many of them run none; the growth of
        // the vector tells which ones did.
        const size_t before = steps.size();
        scheduler->Run(false, &gate);
        if (steps.size() > before)
        {
            ASSERT_EQ(steps.size(), before + 1) << "one step a frame at most";
            simulated += 0.1f;
            const StepReads& reads = steps.back();
            EXPECT_EQ(reads.now[0], simulated);
            EXPECT_EQ(reads.now[1], reads.now[0]) << "the same within the step";
            EXPECT_EQ(reads.step[0], 0.1f);
            EXPECT_EQ(reads.step[1], 0.1f);
        }
        // After the frame, with or without a step in it, the clock stays where the last step left it.
        EXPECT_EQ(CallClock("Now"), simulated);
        EXPECT_EQ(CallClock("Now"), scheduler->GetSimulatedTime());
        EXPECT_EQ(CallClock("Step"), scheduler->GetStep());
    }
    // 30 frames of 40 ms make 1200 ms, room for 12 steps. Asking for 10 leaves a margin and still
    // fails if the probe hardly ever ran.
    EXPECT_GE(steps.size(), 10u);
    // The vector and the clock are locals, so the scheduler has to let go of both before the test
    // returns.
    scheduler->GetTask(probe)->enabled = 0;
    scheduler->SetTickSource(nullptr);
}

namespace
{
// Holds -1 while the native has not run, then 1 for a raised flag and 0 for a lowered one or no
// grid.
int g_gridChangedSeen = -1;

// A native of the test: whether the level grid's changed flag is set while the script runs.
void ProbeGrid(void**)
{
    sbGridManager* grid = ascScriptAPIManager::s_GetWorld()->GetGridManager();
    g_gridChangedSeen = grid && grid->AreSectorsDirty() ? 1 : 0;
}
} // namespace

TEST_F(ascEntityScriptAPITest, TheAutoExecScriptRunsWithTheGridsChangedFlagHeld)
{
    sbGridManager* grid = world->GetGridManager();
    ASSERT_NE(grid, nullptr);
    // The native has to be declared before the script that calls it is compiled.
    ascScriptAPIBase::DeclareNative("TEST_ProbeGrid", "s32", {}, &ProbeGrid);
    CompileText("void AutoProbe()\n{\n  TEST_ProbeGrid();\n}\n");
    wpProperty* key = sbMissionSettings::s_GetInstance()->GetPropertySet()->GetProperty("SCRIPT", "AutoExecScript");
    ASSERT_NE(key, nullptr);
    // The text above was compiled from a numbered entity file, so the run depends on the function
    // name AutoProbe contained in this setting, not on a file at this path.
    const kxString name("Scripts\\AutoProbe.scp");
    key->FromString(&name);
    // Starting from false shows that the flag is raised for the run; starting from true shows that
    // it is put back and not simply lowered.
    for (bool before : {false, true})
    {
        SCOPED_TRACE(before);
        g_gridChangedSeen = -1;
        grid->SetSectorsDirty(before);
        controller->GetScriptManager()->RunAutoExecScript();
        EXPECT_EQ(g_gridChangedSeen, 1);
        EXPECT_EQ(grid->AreSectorsDirty(), before) << "put back as it was";
    }
}
