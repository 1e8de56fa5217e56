// The script manager over the real script engine: the mission scripts named by the settings, their
// periods and the run gate, the auto-exec script, and the save block with its checks.
#include "APPLI/AppliScript/ascScriptManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxCoreInstruction.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscInit.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::string U32(uint32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::string Text(const std::string& text)
{
    return U32(static_cast<uint32_t>(text.size() + 1)) + text + std::string(1, '\0');
}

const std::string BEGIN("\xAA\xAA\xFF\xFF", 4);
const std::string END("\xCC\xCC\xBB\xBB", 4);
} // namespace

class ascScriptManagerTest : public kxFileTestFolder
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        if (!kxInstruction::s_GetInstance())
            kxInitDecodeInstruction();
        mscInit();
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        WriteFile("Data/Script/Common/util.scp", "s32 g_common;\nvoid CommonBump()\n{\n  g_common += 1;\n}\n");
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
        WriteFile("Data/Design/Mission/harbour.mis",
                  "[MISSION]\nName=harbour\n[SCRIPT]\nAutoExecScript=Scripts\\Start.scp\nMissionScript1=Main\n"
                  "MissionScript1Delay=2\nMissionScript3=Every\nMissionScript4=WithResult\nMissionScript5=WithParam\n"
                  "MissionScript6=Nowhere\n");
        ASSERT_TRUE(sbSimuSettings::s_Create());
        sbSimuSettings::s_Get()->runMode = 0;
        ASSERT_NE(sbMissionSettings::s_Create(), nullptr);
        (void)sbMissionSettings::s_GetInstance()->Load("Data\\Design\\Mission\\harbour.mis");
        if (cscScript* previous = cscScript::s_Get())
            previous->Reset(); // the script engine outlives each test
        manager = ascScriptManager::s_Create(nullptr);
        ASSERT_NE(manager, nullptr);
        manager->RegisterAPI();
    }
    void TearDown() override
    {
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
        int32_t value = -1;
        script->CallFunction(script->GetFunction(kxString(getter)), &value);
        return value;
    }
    std::vector<std::string> Scripts() const
    {
        std::vector<std::string> names;
        for (const ascMissionScript& s : manager->GetMissionScripts())
            names.push_back(std::string(cscScript::s_Get()->GetFunctionEntry(s.function).name.GetText()) +
                            (s.paused ? " paused" : ""));
        return names;
    }
    void Steps(int count, float dt = 0.5f)
    {
        cglSFrameInfo step{dt, dt, 0, 0.0f, 0.0f, 1.0f, 0};
        for (int i = 0; i < count; ++i)
            manager->UpdateSim(&step);
    }
    bool Read(const std::string& bytes)
    {
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        return manager->Serialize(in, 18);
    }
    bool Reported(int32_t code, const std::string& text) const
    {
        return capture.Has(code, text);
    }

    kxErrorCapture capture{kxERR_FAILED, kxERR_TRACE, kxERR_STREAM};
    ascScriptManager* manager = nullptr;
};

TEST_F(ascScriptManagerTest, TheSettingsStartEveryValidMissionScriptOfTheNineKeys)
{
    manager->LoadMissionScripts();
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every"}));
    EXPECT_FLOAT_EQ(manager->GetMissionScripts()[0].period, 2.0f);
    EXPECT_FLOAT_EQ(manager->GetMissionScripts()[1].period, 0.0f);
    EXPECT_TRUE(Reported(kxERR_FAILED, "Mission script cannot have a return type"));
    // A function is looked up without parameters: one that has some is not found at all.
    EXPECT_TRUE(Reported(kxERR_FAILED, "Script function 'WithParam' not found"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Script function 'Nowhere' not found"));
    EXPECT_GE(cscScript::s_Get()->FindFunction(kxString("CommonBump"), kxVString()), 0) << "the common scripts";
}

TEST_F(ascScriptManagerTest, MissionScriptsRunEveryStepOrEveryPeriod)
{
    manager->LoadMissionScripts();
    Steps(3);
    EXPECT_EQ(Global("GetMain"), 0) << "1.5 s of steps";
    EXPECT_EQ(Global("GetEvery"), 3);
    Steps(1);
    EXPECT_EQ(Global("GetMain"), 1) << "2 s";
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
        int32_t every;
    } cases[] = {{1, 0, 0}, {1, sbRUN_FIRE, 0}, {1, sbRUN_SCRIPTS, 1}, {0, 0, 2}};
    for (const auto& c : cases)
    {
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
    EXPECT_EQ(written, BEGIN + "\x01" + U32(0) + U32(2) + Text("Main") + std::string(1, '\0') + Text("Every") +
                           std::string(1, '\0') + END);

    manager->LoadMissionScripts();
    ASSERT_TRUE(Read(BEGIN + "\x01" + U32(0) + U32(3) + Text("Every") + "\x01" + Text("Nowhere") + std::string(1, '\0') +
                     Text("Main") + std::string(1, '\0') + END));
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Every paused", "Main"}));
    EXPECT_FLOAT_EQ(manager->GetMissionScripts()[1].period, 2.0f) << "the period of the settings";
    EXPECT_TRUE(Reported(kxERR_FAILED, "Function Nowhere not found"));
    Steps(1);
    EXPECT_EQ(Global("GetEvery"), 0) << "paused";
}

TEST_F(ascScriptManagerTest, ABlockWithoutMissionScriptsKeepsTheCurrentOnesAndDropsDelayedCalls)
{
    manager->LoadMissionScripts();
    const std::string delayed = BEGIN + "\x01" + std::string("\0\0\0\x3F", 4) + std::string(1, '\0') + U32(2) + U32(7) +
                                U32(8) + U32(1) + std::string("\0\0\x80\x3F", 4) + U32(1) + Text("x") + Text("Main") +
                                END;
    ASSERT_TRUE(Read(BEGIN + "\x01" + U32(1) + delayed + U32(0) + END));
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every"}));
    EXPECT_TRUE(Reported(kxERR_TRACE, "Delayed script 'Main' of the save game is dropped"));
}

TEST_F(ascScriptManagerTest, CountsTheBlockCannotHoldAreRefused)
{
    manager->LoadMissionScripts();
    const std::string cases[] = {BEGIN + "\x01" + U32(0xFFFFFFFFu),
                                 BEGIN + "\x01" + U32(0) + U32(0x7FFFFFFFu) + Text("Main"),
                                 BEGIN + "\x01" + U32(0) + U32(1) + U32(0xFFFFFFF0u) + "Main"};
    for (const std::string& bytes : cases)
    {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(Read(bytes));
        EXPECT_EQ(Scripts(), (std::vector<std::string>{"Main", "Every"}));
    }
}
