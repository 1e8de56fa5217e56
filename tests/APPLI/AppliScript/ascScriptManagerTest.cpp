// The script manager over the real script engine: the mission scripts named by the settings, their
// periods and the run gate, the auto-exec script, and the save block with its checks.
#include "APPLI/AppliScript/ascScriptManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscEngineNatives.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/Core/kxRandom.h"
#include "KXLIB/script/mscInit.h"
#include "APPLI/AppliScript/ascUtilsScriptAPI.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Copies the value's four bytes in the machine's own memory order, so the expected blocks match a
// stream that stores integers the same way.
std::string U32(uint32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The stored length counts the closing NUL, which follows the text: "Main" becomes the number 5,
// four letters and one zero byte, nine bytes in all.
std::string Text(const std::string& text)
{
    return U32(static_cast<uint32_t>(text.size() + 1)) + text + std::string(1, '\0');
}

// Blocks nest: a delayed call and the variables carry this pair of markers inside the outer
// block's own pair.
const std::string BEGIN("\xAA\xAA\xFF\xFF", 4);
const std::string END("\xCC\xCC\xBB\xBB", 4);
// The persistent variables' block without a variable: its framing around an empty property set.
const std::string NO_VARIABLES = BEGIN + "\x01" + BEGIN + "\x02" + U32(0) + END + END;
} // namespace

// Sets up a small mission named harbour in a test folder and a manager over the script engine.
// Tests load the mission scripts, often compile more text beside them, advance the simulation with
// Steps, and read script globals back by calling getter functions. Blocks go in through Read and
// come out through Bytes, and failures are checked through the captured reports.
class ascScriptManagerTest : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the files written below go into its folder.
        kxFileTestFolder::SetUp();
        // The instruction decoder is one instance for the whole process, so it is made just for
        // the first test that finds none.
        if (!kxInstruction::s_GetInstance())
            kxInitDecodeInstruction();
        mscInit();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        // A script outside the mission's folder: finding CommonBump after a load shows that the
        // common folder was compiled too.
        WriteFile("Data/Script/Common/util.scp", "s32 g_common;\nvoid CommonBump()\n{\n  g_common += 1;\n}\n");
        // Each function counts its own calls in a global, and a getter hands that count out,
        // because the tests can reach script globals just by calling functions. WithResult and
        // WithParam have signatures that a mission script may not have.
        WriteFile("Data/Script/Mission/harbour/main.scp",
                  "s32 g_main;\ns32 g_every;\ns32 g_start;\n"
                  "void Main()\n{\n  g_main += 1;\n}\n"
                  "void Every()\n{\n  g_every += 1;\n}\n"
                  "void Start()\n{\n  g_start += 1;\n}\n"
                  "s32 WithResult()\n{\n  return 1;\n}\n"
                  "void WithParam(s32 a)\n{\n  g_main += a;\n}\n"
                  "s32 GetMain()\n{\n  return g_main;\n}\n"
                  "s32 GetEvery()\n{\n  return g_every;\n}\n"
                  "s32 GetStart()\n{\n  return g_start;\n}\n");
        // Key 2 is left out, Every has no delay, and keys 4 to 6 name a function with a result,
        // one with a parameter and one that does not exist. The auto-exec key names a file that is
        // not written here; its title alone matters.
        WriteFile("Data/Design/Mission/harbour.mis",
                  "[MISSION]\nName=harbour\n[SCRIPT]\nAutoExecScript=Scripts\\Start.scp\nMissionScript1=Main\n"
                  "MissionScript1Delay=2\nMissionScript3=Every\nMissionScript4=WithResult\nMissionScript5=WithParam\n"
                  "MissionScript6=Nowhere\n");
        ASSERT_TRUE(sbSimuSettings::s_Create());
        // In mode 0 the scripts run whatever the run flags say; the gate tests switch to mode 1.
        sbSimuSettings::s_Get()->runMode = 0;
        ASSERT_NE(sbMissionSettings::s_Create(), nullptr);
        (void)sbMissionSettings::s_GetInstance()->Load("Data\\Design\\Mission\\harbour.mis");
        if (cscScript* previous = cscScript::s_Get())
            previous->Reset(); // the script engine outlives each test
        manager = ascScriptManager::s_Create(nullptr);
        ASSERT_NE(manager, nullptr);
        // The natives are registered before a test compiles text that calls them, such as
        // SCR_RunDelayed or UTL_GetRandom.
        manager->RegisterAPI();
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: the manager before the settings it
        // reads, and the property sets before the properties.
        ascScriptManager::s_Destroy();
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
        kxFileTestFolder::TearDown();
    }

    int32_t Global(const char* getter) const
    {
        cscScript* script = cscScript::s_Get();
        // Starts at -1, so a call that writes no result cannot pass for a counter that is still 0.
        int32_t value = -1;
        script->CallFunction(script->GetFunction(kxString(getter)), &value);
        return value;
    }
    // Lists the names in the manager's order with the pause mark appended, so one comparison
    // checks the order, the number and the pause state together.
    std::vector<std::string> Scripts() const
    {
        std::vector<std::string> names;
        for (const ascMissionScript& s : manager->GetMissionScripts())
            names.push_back(std::string(cscScript::s_Get()->GetFunctionEntry(s.function).name.GetText()) +
                            (s.paused ? " paused" : ""));
        return names;
    }
    // The default of 0.5 s is exact in binary, so four steps total exactly 2 s and a period ends
    // on the expected step without rounding.
    void Steps(int count, float dt = 0.5f)
    {
        cglSFrameInfo step{dt, dt, 0, 0.0f, 0.0f, 1.0f, 0};
        for (int i = 0; i < count; ++i)
            manager->UpdateSim(&step);
    }
    // Loads a block from raw bytes and returns the manager's verdict, so that a test can also
    // expect a refusal. The 18 is the same value that Bytes passes when writing.
    bool Read(const std::string& bytes)
    {
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        return manager->Serialize(in, 18);
    }
    // A report of that text, or of that text followed by where the script called the native.
    bool Reported(int32_t code, const std::string& text) const
    {
        // Searching backwards from position 0 can match just at the start, which makes this a test
        // for the prefix. The opening of the location is part of it, so a longer message that
        // merely begins with the same words does not count.
        for (const std::string& report : capture.Texts(code))
            if (report == text || report.rfind(text + " (script '", 0) == 0)
                return true;
        return false;
    }
    // Compiles more script text into the loaded mission.
    void CompileText(const std::string& text)
    {
        // Counts on through the whole test run, so a second text in one test gets a file of its
        // own instead of overwriting the first.
        static int serial = 0;
        const std::string path = "Data/Script/extra" + std::to_string(++serial) + ".scp";
        WriteFile(path, text);
        // A failed assertion here ends just this helper; the calling test goes on with the text
        // not compiled.
        ASSERT_TRUE(cscScript::s_Get()->Compile(kxString(path.c_str())));
    }
    // Calls a script function without parameters; its s32 result, when it has one.
    int32_t Call(const char* name)
    {
        // The callers ignore the returned value when the function has no result, as with Queue or
        // Set.
        return Global(name);
    }
    std::string Bytes(bool withScripts = true)
    {
        (void)withScripts;
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        // An EXPECT, because an ASSERT needs a function returning void and this one returns the
        // bytes.
        EXPECT_TRUE(manager->Serialize(out, 18));
        // The size is passed along because the block contains zero bytes, at which a plain C
        // string would end.
        return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
    }

    // Made with the fixture object, before SetUp runs, so reports of these three codes are
    // gathered from the start. A test that must tell one round from the next clears it.
    kxErrorCapture capture{kxERR_FAILED, kxERR_TRACE, kxERR_STREAM};
    // Borrowed: s_Create makes the object and s_Destroy in TearDown ends it.
    ascScriptManager* manager = nullptr;
};

TEST_F(ascScriptManagerTest, TheSettingsStartEveryValidMissionScriptOfTheNineKeys)
{
    manager->LoadMissionScripts();
    // The missing key 2 does not end the scan, and the three refused entries leave no gaps: Main
    // from key 1 and Every from key 3 become entries 0 and 1.
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every"}));
    EXPECT_FLOAT_EQ(manager->GetMissionScripts()[0].period, 2.0f);
    // Without a delay key the period is 0, which means a call on each step.
    EXPECT_FLOAT_EQ(manager->GetMissionScripts()[1].period, 0.0f);
    // WithResult passes the lookup, which goes by name and parameters, and is turned down
    // afterwards for its result.
    EXPECT_TRUE(Reported(kxERR_FAILED, "Mission script cannot have a return type"));
    // A function is looked up without parameters: one that has some is not found at all.
    EXPECT_TRUE(Reported(kxERR_FAILED, "Script function 'WithParam' not found"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Script function 'Nowhere' not found"));
    // The lookup gives an index of 0 or more for a known function and a negative number for an
    // unknown one.
    EXPECT_GE(cscScript::s_Get()->FindFunction(kxString("CommonBump"), kxVString()), 0) << "the common scripts";
}

TEST_F(ascScriptManagerTest, MissionScriptsRunEveryStepOrEveryPeriod)
{
    manager->LoadMissionScripts();
    Steps(3);
    EXPECT_EQ(Global("GetMain"), 0) << "1.5 s of steps";
    // Every has no period to wait for, so three steps give three calls while Main still has 0.5 s
    // to go.
    EXPECT_EQ(Global("GetEvery"), 3);
    Steps(1);
    EXPECT_EQ(Global("GetMain"), 1) << "2 s";
    // Four more steps reach 4 s, the end of Main's second period, and bring Every to 3 + 1 + 4 = 8
    // calls.
    Steps(4);
    EXPECT_EQ(Global("GetMain"), 2);
    EXPECT_EQ(Global("GetEvery"), 8);
}

TEST_F(ascScriptManagerTest, TheRunGateHoldsTheScriptsBack)
{
    manager->LoadMissionScripts();
    sbSimuSettings* settings = sbSimuSettings::s_Get();
    const struct
    {
        int32_t mode;
        uint8_t flags;
        // The total after the case, not the calls within it: one step each gives 0, 0, 1 and 2.
        int32_t every;
    } cases[] = {{1, 0, 0}, {1, sbRUN_FIRE, 0}, {1, sbRUN_SCRIPTS, 1}, {0, 0, 2}};
    // In mode 1 the scripts need their own flag, and the fire flag does not stand in for it. Mode
    // 0 runs them with no flag set.
    for (const auto& c : cases)
    {
        // Joins mode and flags into one number, so a failure shows which case it belongs to.
        SCOPED_TRACE(c.mode * 10 + c.flags);
        settings->runMode = c.mode;
        settings->runFlags = c.flags;
        Steps(1);
        EXPECT_EQ(Global("GetEvery"), c.every);
    }
}

TEST_F(ascScriptManagerTest, TheAutoExecScriptIsTheFunctionOfTheKeysFileTitle)
{
    manager->LoadMissionScripts();
    // From Scripts\Start.scp the folder and the extension fall away and Start is called at once:
    // the count is 1 without a simulation step.
    manager->RunAutoExecScript();
    EXPECT_EQ(Global("GetStart"), 1);
}

TEST_F(ascScriptManagerTest, ASaveBlockRestoresTheScriptsWithTheirPauseAndTheSettingsPeriods)
{
    manager->LoadMissionScripts();
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(manager->Serialize(out, 18));
    const std::string written(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
    // After the opening come the number of delayed calls, here 0, and the number of mission
    // scripts, here 2. Each script is its name and a pause byte; no period or countdown is stored.
    // The variables follow before the end marker.
    EXPECT_EQ(written, BEGIN + "\x01" + U32(0) + U32(2) + Text("Main") + std::string(1, '\0') + Text("Every") +
                           std::string(1, '\0') + NO_VARIABLES + END);

    // Starts the mission over, so what the checks below find comes from the block that is read and
    // not from the scripts saved above.
    manager->LoadMissionScripts();
    // The block lists the scripts in another order, with Every paused and with a function the
    // mission does not have.
    ASSERT_TRUE(Read(BEGIN + "\x01" + U32(0) + U32(3) + Text("Every") + "\x01" + Text("Nowhere") + std::string(1, '\0') +
                     Text("Main") + std::string(1, '\0') + NO_VARIABLES + END));
    // The restored list follows the block's order, and the unknown entry is skipped without
    // failing the load.
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Every paused", "Main"}));
    EXPECT_FLOAT_EQ(manager->GetMissionScripts()[1].period, 2.0f) << "the period of the settings";
    EXPECT_TRUE(Reported(kxERR_FAILED, "Function Nowhere not found"));
    Steps(1);
    EXPECT_EQ(Global("GetEvery"), 0) << "paused";
}

// The block keeps no countdown: restored and resumed from the mission time that the steps made, every
// periodic script's countdown is the one the steps left it, to the bit, so that the loaded mission calls
// it on the same steps (a time limit at its second, a round every 2 s on the step it was due).
TEST_F(ascScriptManagerTest, ARestoredMissionScriptResumesItsCountdownFromTheMissionTime)
{
    // Most of these step lengths have no exact binary form, so their sums carry rounding that
    // depends on the number of steps. The case of 0.5 s is the simple one: three steps make 1.5 s
    // and leave 0.5 s of Main's period.
    const struct
    {
        float step;
        int steps;
    } cases[] = {{0.04f, 2500}, {0.04f, 12345}, {0.1f, 777}, {0.5f, 3}, {1.0f / 30.0f, 4501}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.step) + " s x " + std::to_string(c.steps));
        manager->LoadMissionScripts();
        float time = 0.0f; // as the scheduler totals it
        // Adds the step again and again instead of multiplying once: the product may round
        // differently, and the resumed countdown has to match to the last bit.
        for (int i = 0; i < c.steps; ++i)
            time += c.step;
        Steps(c.steps, c.step);
        // Taken before the save, as the value that the restored script must come back to.
        const float played = manager->GetMissionScripts()[0].countdown;
        const std::string saved = Bytes();

        manager->LoadMissionScripts();
        ASSERT_TRUE(Read(saved));
        ASSERT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every"}));
        EXPECT_EQ(manager->GetMissionScripts()[0].countdown, 2.0f) << "restored a whole period from the load";
        // Gets just the total time and the step length; the number of steps played is not handed
        // over.
        manager->ResumeMissionScripts(time, c.step);
        // An exact comparison on purpose: a countdown off by one rounding could make the script
        // due a step earlier or later.
        EXPECT_EQ(manager->GetMissionScripts()[0].countdown, played);
        EXPECT_EQ(manager->GetMissionScripts()[1].countdown, 0.0f) << "every step: nothing to count";
    }
    // A time no steps can make, or none at all, leaves the countdowns as they were restored.
    for (const float time : {0.0f, -3.0f, std::numeric_limits<float>::infinity(), 3.0e9f})
    {
        manager->LoadMissionScripts();
        manager->ResumeMissionScripts(time, 0.04f);
        EXPECT_EQ(manager->GetMissionScripts()[0].countdown, 2.0f) << time;
    }
    // Without a step length the time cannot be split into steps, so the countdown again stays at
    // the whole period.
    manager->ResumeMissionScripts(10.0f, 0.0f);
    EXPECT_EQ(manager->GetMissionScripts()[0].countdown, 2.0f) << "no step length";
}

TEST_F(ascScriptManagerTest, ABlockWithoutMissionScriptsKeepsTheCurrentOnesAndDropsCallsOfLostFunctions)
{
    manager->LoadMissionScripts();
    // A call of Main(s32, s32, f32, kxString): no such function in this mission.
    const std::string delayed = BEGIN + "\x01" + std::string("\0\0\0\x3F", 4) + std::string(1, '\0') + U32(2) + U32(7) +
                                U32(8) + U32(1) + std::string("\0\0\x80\x3F", 4) + U32(1) + Text("x") + Text("Main") +
                                END;
    // One delayed call and no mission scripts. The read succeeds although the call's function is
    // lost: such a call is dropped and reported, not treated as a broken block.
    ASSERT_TRUE(Read(BEGIN + "\x01" + U32(1) + delayed + U32(0) + NO_VARIABLES + END));
    // A script count of 0 leaves the running list alone; it does not stop the scripts.
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every"}));
    EXPECT_TRUE(manager->GetDelayedScripts().empty());
    EXPECT_TRUE(Reported(kxERR_FAILED, "Function Main not found"));
}

TEST_F(ascScriptManagerTest, CountsTheBlockCannotHoldAreRefused)
{
    manager->LoadMissionScripts();
    // Three numbers far beyond the bytes that follow: the count of delayed calls, the count of
    // mission scripts with a single name behind it, and the length of a name with four letters
    // behind it.
    const std::string cases[] = {BEGIN + "\x01" + U32(0xFFFFFFFFu),
                                 BEGIN + "\x01" + U32(0) + U32(0x7FFFFFFFu) + Text("Main"),
                                 BEGIN + "\x01" + U32(0) + U32(1) + U32(0xFFFFFFF0u) + "Main"};
    for (const std::string& bytes : cases)
    {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(Read(bytes));
        // A refused block must not leave the mission half changed, so the scripts from before the
        // read are still there.
        EXPECT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every"}));
    }
}

TEST_F(ascScriptManagerTest, ADelayedCallRunsOnItsStepBeforeThatStepsMissionScripts)
{
    manager->LoadMissionScripts();
    // Later notes how often Every has run at the moment of its own call, with 100 added so that
    // the result differs from the 0 of a function that was not called.
    CompileText("s32 g_seen;\ns32 g_later;\n"
                "void Later()\n{\n  g_seen = GetEvery() + 100;\n  g_later += 1;\n}\n"
                "void Queue()\n{\n  SCR_RunDelayed(\"Later\", 0.0);\n}\n"
                "void QueueLate()\n{\n  SCR_RunDelayed(\"Later\", 1.0);\n}\n"
                "s32 Seen()\n{\n  return g_seen;\n}\ns32 LaterCount()\n{\n  return g_later;\n}\n");
    Call("Queue");
    // Even with a delay of 0 the call is queued, not made on the spot; it waits for the next step.
    ASSERT_EQ(manager->GetDelayedScripts().size(), 1u);
    Steps(1);
    // Had Every gone first in that step, the value would be 101.
    EXPECT_EQ(Call("Seen"), 100) << "before Every ran in that step";
    EXPECT_TRUE(manager->GetDelayedScripts().empty());
    // One second is two steps of 0.5 s: after the first the count is still the 1 of the earlier
    // call, after the second it is 2.
    Call("QueueLate");
    Steps(1);
    EXPECT_EQ(Call("LaterCount"), 1);
    Steps(1);
    EXPECT_EQ(Call("LaterCount"), 2) << "1 s of steps";
}

TEST_F(ascScriptManagerTest, ADelayedCallPassesItsArgumentsAndAtMostSix)
{
    manager->LoadMissionScripts();
    CompileText("s32 g_sum;\nkxString g_text;\n"
                "void Args(s32 a, f32 b, kxString c)\n{\n  g_sum = a * 10;\n  if (b > 1.0)\n  {\n    g_sum += 1;\n  }\n"
                "  g_text = c;\n}\n"
                "void Eight(s32 a, s32 b, s32 c, f32 d, f32 e, f32 f, kxString g, kxString h)\n{\n"
                "  g_sum = a + b + c;\n  g_text = h;\n}\n"
                "void Queue()\n{\n  SCR_RunDelayedArgs(\"Args\", 0.0, 4, 2.5, \"fire\");\n}\n"
                "s32 Sum()\n{\n  return g_sum;\n}\n"
                "s32 TextIs(kxString t)\n{\n  if (g_text == t)\n  {\n    return 1;\n  }\n  return 0;\n}\n");
    Call("Queue");
    Steps(1);
    // 4 * 10 from the integer, and 1 more because 2.5 is greater than 1.0: both numbers arrived in
    // their places.
    EXPECT_EQ(Call("Sum"), 41);

    // The arguments travel as three lists by kind, so a function called this way takes its
    // integers first, then its floats, then its strings.
    kxVector<int32_t> ints;
    kxVector<float> floats;
    kxVString strings;
    for (int32_t i = 1; i <= 3; ++i)
    {
        ints.push_back(i);
        floats.push_back(0.5f * static_cast<float>(i));
    }
    strings.push_back(kxString("g"));
    strings.push_back(kxString("h"));
    // Eight arguments pass the lookup and are queued; the limit shows itself when the step makes
    // the call.
    ASSERT_TRUE(manager->RunDelayed(kxString("Eight"), 0.0f, &ints, &floats, &strings, 0));
    Steps(1);
    // 1 + 2 + 3: the function still ran with its integers, replacing the 41 from before, while the
    // trace channel reports the number of parameters.
    EXPECT_EQ(Call("Sum"), 6);
    EXPECT_TRUE(Reported(kxERR_TRACE, "Error : invalid number of params : 6"));
}

TEST_F(ascScriptManagerTest, DelayedCallsAreRefusedForAWrongSignatureOrAResult)
{
    manager->LoadMissionScripts();
    // SCR_RunDelayedArgs looks for a function taking s32, f32 and kxString. Wrong has an s32 in
    // second place, so its name alone is not enough.
    CompileText("void Wrong(s32 a, s32 b, kxString c)\n{\n}\n"
                "void Queue()\n{\n  SCR_RunDelayedArgs(\"Wrong\", 1.0, 1, 2.0, \"x\");\n  SCR_RunDelayed(\"WithResult\", 0.0);\n}\n");
    Call("Queue");
    EXPECT_TRUE(manager->GetDelayedScripts().empty());
    // One failure gives two reports: the lookup names the function with quotes, and the caller
    // adds its own without them.
    EXPECT_TRUE(Reported(kxERR_FAILED, "Script function 'Wrong' not found"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Function Wrong not found"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Delayed function (WithResult) must not have any return type"));
}

TEST_F(ascScriptManagerTest, TheRunGateHoldsDelayedCallsBack)
{
    manager->LoadMissionScripts();
    // Null lists stand for no arguments of that kind, which fits a function without parameters.
    ASSERT_TRUE(manager->RunDelayed(kxString("Start"), 0.0f, nullptr, nullptr, nullptr, 0));
    sbSimuSettings::s_Get()->runMode = 1;
    // The call is already due at the first of these steps. The closed gate keeps it queued instead
    // of dropping it, and it runs on the first step after the gate opens.
    Steps(3);
    EXPECT_EQ(Global("GetStart"), 0);
    sbSimuSettings::s_Get()->runFlags = sbRUN_SCRIPTS;
    Steps(1);
    EXPECT_EQ(Global("GetStart"), 1);
}

TEST_F(ascScriptManagerTest, ScriptsPauseResumeAndAskAboutOneAnother)
{
    manager->LoadMissionScripts();
    // Probe puts four answers into the digits of one number: thousands for Every running, hundreds
    // for Every paused, tens for Start running, ones for Nowhere running.
    CompileText("s32 Running(kxString n)\n{\n  if (SCR_IsRunning(n))\n  {\n    return 1;\n  }\n  return 0;\n}\n"
                "s32 Paused(kxString n)\n{\n  if (SCR_IsPaused(n))\n  {\n    return 1;\n  }\n  return 0;\n}\n"
                "s32 Probe()\n{\n  return Running(\"Every\") * 1000 + Paused(\"Every\") * 100 + Running(\"Start\") * 10 + "
                "Running(\"Nowhere\");\n}\n"
                "void PauseEvery()\n{\n  SCR_Pause(\"Every\", 1);\n}\n"
                "void ResumeEvery()\n{\n  SCR_Pause(\"Every\", 2);\n}\n"
                "void PauseStart()\n{\n  SCR_Pause(\"Start\", 1);\n}\n");
    // Start exists but is no mission script, so it does not count as running; Nowhere is also
    // answered with no, and reported.
    EXPECT_EQ(Call("Probe"), 1000);
    EXPECT_TRUE(Reported(kxERR_FAILED, "Script function 'Nowhere' not found"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Function Nowhere not found"));
    Call("PauseEvery");
    Call("PauseStart"); // not a mission script: nothing
    // A paused script still counts as running, so both of its digits are 1.
    EXPECT_EQ(Call("Probe"), 1100);
    Steps(2);
    EXPECT_EQ(Global("GetEvery"), 0);
    // SCR_Pause takes 1 to pause and 2 to resume, as the two helper functions show.
    Call("ResumeEvery");
    EXPECT_EQ(Call("Probe"), 1000);
    Steps(1);
    EXPECT_EQ(Global("GetEvery"), 1);
}

TEST_F(ascScriptManagerTest, PersistentVariablesKeepTheirKindAndAreEmptiedByAMissionLoad)
{
    manager->LoadMissionScripts();
    // The second call names the same variable in lower case with another kind. The first call has
    // fixed it as s32, so this one is refused and the 3 stays.
    CompileText("void Set()\n{\n  SCR_SetVarS32(\"Count\", 3);\n  SCR_SetVarF32(\"count\", 2.5);\n"
                "  SCR_SetVarString(\"Name\", \"truck\");\n  SCR_SetVarF32(\"Ratio\", 0.5);\n}\n"
                "s32 GetCount()\n{\n  return SCR_GetVarS32(\"Count\");\n}\n"
                "s32 CountAsF32()\n{\n  f32 v;\n  v = SCR_GetVarF32(\"Count\");\n  if (v == 0.0)\n  {\n    return 1;\n  }\n"
                "  return 0;\n}\n"
                "s32 Exists(kxString n)\n{\n  if (SCR_VarExists(n))\n  {\n    return 1;\n  }\n  return 0;\n}\n"
                "s32 Probe()\n{\n  return Exists(\"Count\") * 100 + Exists(\"Name\") * 10 + Exists(\"Never\");\n}\n"
                "s32 NameIsTruck()\n{\n  if (SCR_GetVarString(\"Name\") == \"truck\")\n  {\n    return 1;\n  }\n  return 0;\n}\n"
                "s32 Missing()\n{\n  return SCR_GetVarS32(\"Never\");\n}\n");
    EXPECT_EQ(Call("Probe"), 0);
    Call("Set");
    EXPECT_EQ(Call("GetCount"), 3);
    EXPECT_TRUE(Reported(kxERR_FAILED, "Incorrect type")) << "Count is an s32 variable, in any case";
    // Reading with the wrong kind gives 0, not a converted 3.
    EXPECT_EQ(Call("CountAsF32"), 1);
    // Count and Name exist and Never does not, which gives the digits 1, 1 and 0.
    EXPECT_EQ(Call("Probe"), 110);
    EXPECT_EQ(Call("NameIsTruck"), 1);
    EXPECT_EQ(Call("Missing"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "Variable Never not found"));

    manager->LoadMissionScripts();
    // The load also dropped the text compiled above, so the question needs a new function.
    CompileText("s32 Any()\n{\n  if (SCR_VarExists(\"Count\"))\n  {\n    return 1;\n  }\n  return 0;\n}\n");
    EXPECT_EQ(Call("Any"), 0);
}

TEST_F(ascScriptManagerTest, ASaveBlockRoundTripsDelayedCallsPausesAndVariables)
{
    manager->LoadMissionScripts();
    CompileText("s32 g_a;\nkxString g_c;\n"
                "void Args(s32 a, f32 b, kxString c)\n{\n  g_a = a;\n  g_c = c;\n}\n"
                "void Setup()\n{\n  SCR_RunDelayedArgs(\"Args\", 1.0, 7, 1.5, \"hose\");\n  SCR_RunDelayed(\"Start\", 3.0);\n"
                "  SCR_Pause(\"Every\", 1);\n  SCR_SetVarS32(\"Count\", 3);\n  SCR_SetVarString(\"Who\", \"chief\");\n"
                "  SCR_SetVarF32(\"Heat\", 0.25);\n}\n"
                "s32 A()\n{\n  return g_a;\n}\n"
                "s32 Vars()\n{\n  if (SCR_GetVarString(\"Who\") == \"chief\")\n  {\n"
                "    return SCR_GetVarS32(\"Count\") + 10;\n  }\n  return -1;\n}\n");
    Call("Setup");
    Steps(1); // 0.5 s pass: the calls are due in 0.5 and 2.5 s
    const std::string saved = Bytes();
    // Four marker bytes, one byte and the four bytes of the count of delayed calls make these
    // nine.
    EXPECT_EQ(saved.substr(0, 9), BEGIN + "\x01" + U32(2));
    EXPECT_EQ(saved.substr(saved.size() - 4), END);

    manager->LoadMissionScripts(); // empties everything and compiles the mission anew
    // Args is not in the mission's own files. Without compiling it again before the read, its
    // queued call would be dropped as one of a lost function.
    CompileText("s32 g_a;\nkxString g_c;\n"
                "void Args(s32 a, f32 b, kxString c)\n{\n  g_a = a;\n  g_c = c;\n}\n"
                "s32 A()\n{\n  return g_a;\n}\n"
                "s32 Vars()\n{\n  if (SCR_GetVarString(\"Who\") == \"chief\")\n  {\n"
                "    return SCR_GetVarS32(\"Count\") + 10;\n  }\n  return -1;\n}\n");
    EXPECT_TRUE(manager->GetDelayedScripts().empty());
    ASSERT_TRUE(Read(saved));
    ASSERT_EQ(manager->GetDelayedScripts().size(), 2u);
    EXPECT_FLOAT_EQ(manager->GetDelayedScripts()[0].countdown, 0.5f);
    EXPECT_FLOAT_EQ(manager->GetDelayedScripts()[1].countdown, 2.5f);
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every paused"}));
    // 13 is the stored 3 plus the 10 that is added when the string came back too; a lost string
    // would give -1.
    EXPECT_EQ(Call("Vars"), 13);
    Steps(1);
    EXPECT_EQ(Call("A"), 7);
    // Six steps since the load make 3 s, past the 2.5 s left for Start, which is called once and
    // not again.
    Steps(5);
    EXPECT_EQ(Global("GetStart"), 1);
    EXPECT_EQ(Global("GetEvery"), 0) << "still paused";
}

TEST_F(ascScriptManagerTest, ABlockWithoutDelayedCallsKeepsThoseQueued)
{
    manager->LoadMissionScripts();
    ASSERT_TRUE(manager->RunDelayed(kxString("Start"), 2.0f, nullptr, nullptr, nullptr, 0));
    // As with the mission scripts, a count of 0 delayed calls in the block does not clear the
    // queue.
    ASSERT_TRUE(Read(BEGIN + "\x01" + U32(0) + U32(0) + NO_VARIABLES + END));
    ASSERT_EQ(manager->GetDelayedScripts().size(), 1u);
    const int32_t start = manager->GetDelayedScripts()[0].function;
    EXPECT_TRUE(manager->StopDelayedScript(start));
    // The first stop took the call out of the queue, so the second finds nothing and says so.
    EXPECT_FALSE(manager->StopDelayedScript(start));
    EXPECT_TRUE(manager->GetDelayedScripts().empty());
}

TEST_F(ascScriptManagerTest, TheUtilityNativesDrawFromTheSharedSeedAndComputeRemainders)
{
    ASSERT_TRUE(sbSimUtil::s_Create());
    sbSimUtil::s_SetSeed(0);
    manager->LoadMissionScripts();
    CompileText("f32 Draw()\n{\n  return UTL_GetRandom();\n}\n"
                "s32 Remainder(s32 a, s32 b)\n{\n  return mod(a, b);\n}\n"
                "f32 Trig()\n{\n  return cos(0.0) + sin(0.0) + tan(0.0);\n}\n");
    cscScript* script = cscScript::s_Get();
    kxVString none;
    const int32_t draw = script->GetFunction(kxString("Draw"), none);
    // Sets the seed again right before the draws, so that the sequence starts here whatever ran
    // since the first setting.
    sbSimUtil::s_SetSeed(0);
    // The raw numbers drawn, in order. The native scales each by 1/32767 to a value between 0 and
    // 1.
    for (int32_t expected : {38, 7719, 21238})
    {
        float value = -1.0f;
        script->CallFunction(draw, &value);
        EXPECT_EQ(value, static_cast<float>(expected) * (1.0f / 32767.0f));
    }
    // The largest draw, 32767, gives exactly 1, so a script must reckon with 1 itself being
    // returned.
    EXPECT_EQ(32767.0f * ascUtilsScriptAPI::RANDOM_SCALE, 1.0f);
    // A function with parameters is looked up by their type names too, here two s32.
    kxVString two;
    two.push_back(kxString("s32"));
    two.push_back(kxString("s32"));
    const int32_t mod = script->GetFunction(kxString("Remainder"), two);
    const struct
    {
        int32_t a, b, result;
    } cases[] = {{7, 3, 1}, {-7, 3, -1}, {7, -3, 1}, {7, 0, 7}, {INT32_MIN, -1, 0}};
    for (const auto& c : cases)
    {
        // 99 is none of the expected results, so a call that writes nothing fails the comparison.
        int32_t a = c.a, b = c.b, result = 99;
        script->CallFunction(mod, &result, &a, &b);
        EXPECT_EQ(result, c.result) << c.a << " mod " << c.b;
    }
    float trig = 0.0f;
    script->CallFunction(script->GetFunction(kxString("Trig"), none), &trig);
    EXPECT_FLOAT_EQ(trig, 1.0f);
    // The fixture does not know this object, so the test that made it also destroys it.
    sbSimUtil::s_Destroy();
}

TEST_F(ascScriptManagerTest, AMissionNameThatIsNoPlainFolderNameCompilesNothing)
{
    // The first two names below would lead out of the mission folder to this very file, so finding
    // Outside would show that the path was followed.
    WriteFile("Data/Elsewhere/outside.scp", "void Outside()\n{\n}\n");
    sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    for (const char* name : {"..\\..\\Elsewhere", "harbour/../../../Elsewhere", "C:harbour", "/tmp"})
    {
        SCOPED_TRACE(name);
        // Each name has to cause its own report; one left from the round before would hide a
        // missing one.
        capture.Clear();
        settings->missionName = name;
        manager->LoadMissionScripts();
        EXPECT_TRUE(Reported(kxERR_FAILED, std::string("Mission name '") + name +
                                               "' is not a folder name: its scripts are not compiled"));
        EXPECT_LT(cscScript::s_Get()->FindFunction(kxString("Outside"), kxVString()), 0);
    }
}

// The file layer finds names in any case, so a folder "mission_extra" is a mission folder too.
TEST_F(ascScriptManagerTest, CommonScriptsSkipMissionFoldersInAnyCase)
{
    WriteFile("Data/Script/mission_extra/extra.scp", "void Extra()\n{\n}\n");
    manager->LoadMissionScripts();
    EXPECT_LT(cscScript::s_Get()->FindFunction(kxString("Extra"), kxVString()), 0);
    // Shows that the common scripts were compiled at all; otherwise the missing Extra would prove
    // nothing.
    EXPECT_GE(cscScript::s_Get()->FindFunction(kxString("CommonBump"), kxVString()), 0);
}

TEST_F(ascScriptManagerTest, TheEnginesRandomFollowsTheSharedSeedWithoutDrawingFromIt)
{
    ASSERT_TRUE(sbSimUtil::s_Create());
    sbSimUtil::s_SetSeed(12345);
    manager->LoadMissionScripts();
    EXPECT_EQ(mscEngineNatives::GetRandom().GetState(), 12345u);
    // A draw would have moved the seed on. Unchanged, it shows that the load copied the value and
    // left the shared sequence where it was.
    EXPECT_EQ(sbSimUtil::s_GetSeed(), 12345u);
    sbSimUtil::s_Destroy();
}

// In a network game every peer resumes the latent scripts in the same steps at the same game time;
// alone, every frame.
TEST_F(ascScriptManagerTest, ANetworkGameResumesLatentScriptsOnlyInFramesWithAStep)
{
    manager->LoadMissionScripts();
    // The loop adds 1 and then waits until the machine is resumed, so the counter tells how many
    // times that happened.
    CompileText("s32 g_passes;\nvoid Loop()\n{\n  while (1 == 1)\n  {\n    g_passes += 1;\n    WaitTrame();\n  }\n}\n"
                "s32 Passes()\n{\n  return g_passes;\n}\n");
    ASSERT_GT(g_mscDecoderCtrl->StartLatent(cscScript::s_Get()->GetFunction(kxString("Loop"))), 0);
    sbSimuSettings::s_Get()->networkGame = true;
    // A drawn frame of 16 ms without a simulation step, at a game time of 2.5 s.
    cglSFrameInfo frame{0.016f, 0.0f, 0, 0.0f, 2.5f, 1.0f, 0};
    ascScriptManager::s_RunVM(&frame);
    EXPECT_EQ(Call("Passes"), 0) << "no step in that frame";
    frame.step = 0.04f;
    ascScriptManager::s_RunVM(&frame);
    EXPECT_EQ(Call("Passes"), 1);
    // The script clock runs in whole milliseconds: 2.5 s becomes 2500.
    EXPECT_EQ(g_mscDecoderCtrl->GetTime(), 2500) << "the game time in ms";
    sbSimuSettings::s_Get()->networkGame = false;
    // Again a frame without a step, as the one that resumed nothing before; outside a network game
    // it does.
    frame.step = 0.0f;
    ascScriptManager::s_RunVM(&frame);
    EXPECT_EQ(Call("Passes"), 2);
}

TEST_F(ascScriptManagerTest, AFunctionListedTwiceAmongTheMissionScriptsIsRestoredOnce)
{
    manager->LoadMissionScripts();
    const std::string entry = Text("Main") + std::string(1, '\0');
    // Main stands three times in the block, the second time paused, while the settings start it
    // once.
    ASSERT_TRUE(Read(BEGIN + "\x01" + U32(0) + U32(4) + entry + Text("Main") + "\x01" + Text("Every") +
                     std::string(1, '\0') + entry + NO_VARIABLES + END));
    // The first entry wins: the paused duplicate neither adds a script nor pauses the one
    // restored.
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every"}));
    int refused = 0;
    // Adds 1 for each report with exactly this text; the two surplus entries make two.
    for (const std::string& text : capture.Texts(kxERR_FAILED))
        refused += text == "Mission script Main is listed more often than the mission starts it: an entry is refused";
    EXPECT_EQ(refused, 2);
    Steps(4);
    EXPECT_EQ(Global("GetMain"), 1) << "called once per period, not once per entry";
}

// The settings may start one function twice, each time with its own period: a load gives each entry
// back its own period, so the function is called on both schedules as in the game that was saved.
TEST_F(ascScriptManagerTest, AFunctionTheSettingsStartTwiceIsRestoredTwiceWithEachPeriod)
{
    WriteFile("Data/Design/Mission/harbour2.mis",
              "[MISSION]\nName=harbour\n[SCRIPT]\nMissionScript1=Main\nMissionScript1Delay=2\nMissionScript2=Main\n"
              "MissionScript2Delay=0.5\nMissionScript3=Every\n");
    (void)sbMissionSettings::s_GetInstance()->Load("Data\\Design\\Mission\\harbour2.mis");
    manager->LoadMissionScripts();
    ASSERT_EQ(Scripts(), (std::vector<std::string>{"Main", "Main", "Every"}));
    const std::string saved = Bytes();

    manager->LoadMissionScripts();
    // The block holds two equal names without periods, so they are told apart by order: the first
    // Main gets 2 s and the second 0.5 s.
    ASSERT_TRUE(Read(saved));
    ASSERT_EQ(Scripts(), (std::vector<std::string>{"Main", "Main", "Every"}));
    EXPECT_FLOAT_EQ(manager->GetMissionScripts()[0].period, 2.0f);
    EXPECT_FLOAT_EQ(manager->GetMissionScripts()[1].period, 0.5f);
    Steps(4);
    EXPECT_EQ(Global("GetMain"), 5) << "four calls every 0.5 s and one at 2 s";
}

// Scripts that share a period share the countdown the steps left them: each restored countdown is
// the one the game played, whatever other scripts have the same period.
TEST_F(ascScriptManagerTest, RestoredScriptsSharingAPeriodEachResumeTheirPlayedCountdown)
{
    const struct
    {
        float step;
        int steps;
    } cases[] = {{0.04f, 3001}, {0.1f, 777}, {1.0f / 30.0f, 4501}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.step) + " s x " + std::to_string(c.steps));
        // Both the played and the restored mission begin with this same list. The block keeps no
        // periods, so the two added scripts have to be running again before it is read.
        auto start = [&]() {
            manager->LoadMissionScripts(); // Main every 2 s, Every every step
            // Shares Main's period of 2 s, while Start below has one of its own that differs from
            // both others.
            ASSERT_TRUE(manager->AddMissionScript(kxString("CommonBump"), 2.0f, 0));
            ASSERT_TRUE(manager->AddMissionScript(kxString("Start"), 0.75f, 0));
        };
        start();
        float time = 0.0f;
        for (int i = 0; i < c.steps; ++i)
            time += c.step;
        Steps(c.steps, c.step);
        std::vector<float> played;
        for (const ascMissionScript& script : manager->GetMissionScripts())
            played.push_back(script.countdown);
        const std::string saved = Bytes();

        start();
        ASSERT_TRUE(Read(saved));
        ASSERT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every", "CommonBump", "Start"}));
        manager->ResumeMissionScripts(time, c.step);
        // Compares each script with its own countdown, exactly and by position, which the check of
        // the names above allows.
        for (size_t i = 0; i < played.size(); ++i)
            EXPECT_EQ(manager->GetMissionScripts()[i].countdown, played[i]) << i;
    }
}
