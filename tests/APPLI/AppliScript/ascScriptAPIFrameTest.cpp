// The frame of the scripting API on script engines of its own (one per registration): the natives'
// function indices do not depend on the run, the families register in their fixed order, and a call
// compiles only with the declared parameter types. A process of its own: its engines replace the
// program's script engine.
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "KXLIB/script/mscEngine.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Table = std::vector<std::pair<std::string, int32_t>>;

// Every function of a fresh engine after the API's registration, by index.
Table Register()
{
    // The engine is never handed to the API object, so it has to exist before RegisterAll, which
    // fills the engine the program currently uses. Both objects end with this call, the API first,
    // so the table holds its own copies of the names.
    mscEngine engine;
    ascScriptAPIManager api;
    api.Init(nullptr);
    api.RegisterAll();
    Table table;
    // The index stored with a name equals its position in the table, so the highest index is
    // size() - 1.
    for (int32_t i = 0; i < engine.functions.GetCount(); ++i)
        table.emplace_back(engine.functions.GetEntry(i).name.GetText(), i);
    return table;
}

// Linear search by exact name that returns the first match, or -1 when the name is not registered.
// As -1 is below every real index, callers can compare results directly, as long as they keep the
// -1 case in mind.
int32_t IndexOf(const Table& table, const std::string& name)
{
    for (const auto& [entry, index] : table)
        if (entry == name)
            return index;
    return -1;
}
} // namespace

TEST(ascScriptAPIFrame, NativesHaveTheSameIndicesInEveryRunInTheFamiliesOrder)
{
    // The first engine is already destroyed when the second is built. Comparing the tables covers
    // names, indices and length at once, so a native that is added, dropped or moved between the
    // two registrations makes them differ.
    const Table first = Register();
    const Table second = Register();
    EXPECT_EQ(first, second);
    const int32_t scr = IndexOf(first, "SCR_IsRunning");
    const int32_t utl = IndexOf(first, "UTL_GetGameTime");
    const int32_t ent = IndexOf(first, "ENT_FindByName");
    // This check anchors the two comparisons after it: with scr at 0 or more, a missing UTL or ENT
    // name gives -1 and fails its "less than" instead of passing.
    ASSERT_GE(scr, 0);
    EXPECT_LT(scr, utl) << "script control before the utilities";
    EXPECT_LT(utl, ent) << "the utilities before the entities";
    // Then sounds, animations, widgets and panels, cameras, the level, the display, each in its
    // declared order.
    const char* const later[] = {"ENT_GetUnitType",  "SND_PlaySound2D",    "ANM_Play",           "PNL_StartCutScene",
                                 "CAM_MoveToEntity", "LEV_MaskVisibility", "LEV_UnMutePathNode", "DSP_PartEnable"};
    // Starts at 1 because each name is compared with the one before it. If later[i] is missing,
    // its -1 cannot be greater than the previous result, so the pair fails.
    for (size_t i = 1; i < sizeof later / sizeof later[0]; ++i)
    {
        // The comparison yields only true or false, so the trace supplies the name at which the
        // order broke.
        SCOPED_TRACE(later[i]);
        EXPECT_EQ(IndexOf(first, later[i]) > IndexOf(first, later[i - 1]), true);
    }
    // A native registered after DSP_PartEnable fails here, so this name has to change along with
    // the end of the registration order.
    EXPECT_EQ(IndexOf(first, "DSP_PartEnable"), static_cast<int32_t>(first.size()) - 1) << "the last declared";
}

// GoogleTest builds a new fixture for each test, so natives, aliases and compiled functions do not
// carry over from one test to the next.
class ascScriptAPICompile : public kxFileTestFolder
{
protected:
    // Hands back the compiler's verdict instead of asserting it, because some tests expect a
    // script to be refused.
    bool Compile(const std::string& text)
    {
        // Static, so the count runs on across tests in the process: frame1.scp, frame2.scp and so
        // on, and no two compiles share a path.
        static int serial = 0;
        const std::string path = "frame" + std::to_string(++serial) + ".scp";
        WriteFile(path, text);
        return engine.compiler.Compile(kxString(path.c_str()));
    }

    // Declared before the API object so that it is built first and destroyed last.
    mscEngine engine;
    ascScriptAPIManager api;
};

TEST_F(ascScriptAPICompile, ACallCompilesWithTheDeclaredTypesOnlyAndEntityIdIsAnS32)
{
    api.Init(nullptr);
    api.RegisterAll();
    // The existing type comes first, the new name second. This must precede the compile, since the
    // script below declares a parameter as EntityID.
    engine.types.AddAlias(kxString("s32"), kxString("EntityID"));
    EXPECT_TRUE(Compile("kxString Name(EntityID e)\n{\n  return ENT_GetName(e);\n}\n"
                        "s32 Left(s32 a)\n{\n  return mod(a, 3);\n}\n"));
    EXPECT_FALSE(Compile("kxString Wrong()\n{\n  return ENT_GetName(\"truck\");\n}\n"));
    // The first argument has the right type and only the second is wrong, so the refusal shows
    // that later parameters are checked too.
    EXPECT_FALSE(Compile("void Wrong2()\n{\n  SCR_SetVarS32(\"Count\", \"three\");\n}\n"));
}

// The seed corpus of the fuzz target fuzzScriptNatives: scripts that call the natives with bad
// arguments. Each must compile, or the target only exercises the parser with it.
namespace
{
// Each pair is a corpus file name and that file's exact text, so a changed text also needs its
// stored file rewritten. Among the edge values, -2147483647 - 1 reaches the smallest s32, whose
// quotient by -1 does not fit in 32 bits, and mod(7, 0) has a zero divisor.
const std::pair<const char*, const char*> kFuzzSeeds[] = {
    {"entities",
     "void Entities()\n{\n  EntityID e;\n  EntityID g;\n  s32 r;\n  kxString n;\n  e = 0;\n"
     "  n = ENT_GetName(e);\n  n = ENT_GetClass(-1);\n  r = ENT_GetType(123456);\n  r = ENT_GetUnitType(e);\n"
     "  r = ENT_FindByName(\"\");\n  ENT_Rename(e, \"\");\n  ENT_Destroy(-5);\n  g = ENT_GroupCreate(\"g\");\n"
     "  ENT_GroupAddEntity(g, g);\n  r = ENT_GroupGetEntityAt(g, -2147483647);\n  r = ENT_GroupGetNbEntities(g);\n"
     "  ENT_GroupRemEntity(g, e);\n  r = ENT_IsEntityInGroup(g, e);\n  ENT_ClearGroup(g);\n"
     "  r = ENT_CreatePath(\"..\\..\\x.class\", \"a\", 0.0, 0.0, 0.0);\n"
     "  r = ENT_CreateUnitPath(\"/etc/passwd\", \"\", -1.0, 1000000000000000000000000000000.0, 0.0);\n}\n"},
    {"variables",
     "void Variables()\n{\n  s32 i;\n  f32 f;\n  kxString s;\n  SCR_SetVarS32(\"v\", 1);\n"
     "  SCR_SetVarF32(\"V\", 2.0);\n  SCR_SetVarString(\"v\", \"x\");\n  f = SCR_GetVarF32(\"v\");\n"
     "  s = SCR_GetVarString(\"none\");\n  i = SCR_GetVarS32(\"\");\n  if (SCR_VarExists(\"v\"))\n  {\n"
     "    i = 1;\n  }\n}\n"},
    {"control",
     "void Target(s32 a, f32 b, kxString c)\n{\n}\n"
     "void Control()\n{\n  kxBool b;\n  b = SCR_IsRunning(\"Control\");\n  b = SCR_IsPaused(\"\");\n"
     "  SCR_Pause(\"Target\", 1);\n  SCR_RunDelayed(\"Nowhere\", -1.0);\n  SCR_RunDelayedEntity(\"Target\", 0.0, 0);\n"
     "  SCR_RunDelayedArgs(\"Target\", 1.0, 1, 2.0, \"x\");\n"
     "  SCR_RunDelayedMultiArgs(\"Target\", 1.0, 1, 2, 3, 4.0, 5.0, \"y\");\n}\n"},
    {"utilities",
     "s32 Utilities()\n{\n  f32 f;\n  s32 i;\n  f = UTL_GetGameTime() + UTL_GetDeltaGameTime() + UTL_GetRandom();\n"
     "  f = cos(f) + sin(100000000000000000000000000000000000000.0) + tan(1.5707963);\n  i = mod(-2147483647 - 1, -1) + mod(7, 0);\n  return i;\n}\n"},
    {"level",
     "void Level()\n{\n  s32 o;\n  f32 f;\n  o = LEV_AddObjectiveIterate(\"&x\", 0.0, 5.0, 0, 0);\n"
     "  LEV_SetObjectivePos(o, 1.0, 2.0);\n  LEV_UpdateObjective(-1, 3.0);\n  LEV_ValidateObjective(o, 1);\n"
     "  o = LEV_GetObjectiveStatus(-2147483647);\n  LEV_GrantSpecificReinforcement(0);\n"
     "  LEV_GrantReinforcementSet(1, 0, 2, 0);\n  LEV_CallReinforcement(-5);\n  LEV_AddScoringLine(\"\", 1, 6);\n"
     "  LEV_TriggerVictory();\n  f = LEV_GetFireSizePercent();\n  o = LEV_IsMaskVisible(\"\");\n"
     "  LEV_RoofVisibility(\"all\", 0);\n  LEV_UnlockLP(-1);\n  LEV_MutePathNode(-1, 2147483647);\n}\n"},
    {"presentation",
     "void Presentation()\n{\n  s32 i;\n  CameraRight(100000000.0);\n  CameraLeft(-1.0);\n  SetCameraMode(6);\n"
     "  CAM_Teleport(100000000.0, -100000000.0);\n  CAM_MoveToEntity(0);\n  WDG_SetVisible(\"\", 256);\n"
     "  WIDGET_HighlightLB(\"x\", -1, -1, 1);\n  PANEL_SetInterfaceMode(\"MENU\");\n  PNL_PrintSubtitle(\"&x\");\n"
     "  i = PNL_AddInstantFocus(0.0, 0.0, -1.0);\n  PANEL_SetSpecialBackground(\"a\");\n  SND_PlayStaticSound(0);\n"
     "  SND_MuteMusic(1);\n  ANM_Play(1, \"..\\\\..\\\\x\", \"LOOP\", 1);\n  ANM_Stop(-1);\n"
     "  DSP_PartEnable(0, \"\", 1);\n}\n"},
};
} // namespace

// Writes the seeds into the corpus folder. Disabled in normal runs; to write the seeds again, from
// the repository's root:
//   BRIGADE_CORPUS_DIR=$PWD/tests/fuzz/corpus/scriptnatives build/<dir>/tests/APPLI/AppliScript/test_ascScriptAPIFrame
//   --gtest_also_run_disabled_tests --gtest_filter='ascScriptAPIFrame.DISABLED_WriteTheFuzzSeeds'
TEST(ascScriptAPIFrame, DISABLED_WriteTheFuzzSeeds)
{
    const char* folder = std::getenv("BRIGADE_CORPUS_DIR");
    // Stops the test when the variable is unset, before the null pointer reaches the path
    // functions.
    ASSERT_NE(folder, nullptr) << "BRIGADE_CORPUS_DIR names the corpus folder";
    std::filesystem::create_directories(folder);
    // Binary mode keeps the line ends as they are in the literals, which the byte comparison in
    // the next test relies on. An existing file of the same name is overwritten.
    for (const auto& [name, text] : kFuzzSeeds)
        std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << text;
}

TEST_F(ascScriptAPICompile, EveryFuzzSeedCompilesAndTheCorpusHoldsIt)
{
    api.Init(nullptr);
    api.RegisterAll();
    // The "entities" seed declares EntityID variables and would not compile without the alias.
    engine.types.AddAlias(kxString("s32"), kxString("EntityID"));
    for (const auto& [name, text] : kFuzzSeeds)
    {
        SCOPED_TRACE(name);
        // Seeds are compiled here but not called.
        EXPECT_TRUE(Compile(text));
        // A file that cannot be opened reads as an empty string, so a missing seed shows up as a
        // mismatch below.
        std::ifstream stored(std::filesystem::path(BRIGADE_SCRIPT_NATIVES_CORPUS) / name, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, text) << "write the seeds again (see above)";
    }
}

// Without the property statics the variables' set keeps nothing: the native reports and the script
// goes on.
TEST_F(ascScriptAPICompile, AVariableThatCannotBeMadeIsReported)
{
    api.Init(nullptr);
    api.RegisterAll();
    ASSERT_TRUE(Compile("s32 Set()\n{\n  SCR_SetVarS32(\"Count\", 3);\n  return SCR_GetVarS32(\"Count\") + 7;\n}\n"));
    kxErrorCapture capture{kxERR_FAILED, kxERR_ASSERT};
    int32_t result = 0;
    engine.decoder.Call(engine.decoder.FindFunction(kxString("Set"), kxVString()), &result);
    // The variable was not kept, so reading it gives 0 and 0 + 7 is 7. A stored value would give 3
    // + 7 = 10, and the initial 0 would remain if the call returned nothing.
    EXPECT_EQ(result, 7);
    bool reported = false;
    // Matches only the start of each report, so whatever text follows the message does not matter,
    // and one match is enough.
    for (const std::string& text : capture.Texts(kxERR_FAILED))
        reported = reported || text.rfind("Failed to Create property", 0) == 0;
    EXPECT_TRUE(reported);
}
