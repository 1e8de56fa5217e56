#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/script/mscBreakPointsCtrl.h"
#include "KXLIB/script/mscByteCodeCtrl.h"
#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscDecoderCtrl.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscGlobalVariableCtrl.h"
#include "KXLIB/script/mscInit.h"
#include "KXLIB/script/mscTypeCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

// The start-up builds the process's own singletons: they stay in the global object list until exit.
// The test hands the globals back afterwards, so that other tests of this program keep their own.
TEST(mscInit, BuildsLinksAndRegistersTheSevenSingletonsOnce)
{
    const kxGlobalObjectList& list = kxGetGlobals()->GetGlobalObjects();
    const int32_t before = list.GetCount();
    mscInit();
    ASSERT_EQ(list.GetCount(), before + 7);

    // In creation order, so the breakpoints controller goes first at exit and the type registry last.
    EXPECT_EQ(list.Get(before + 0), g_mscTypeCtrl);
    EXPECT_EQ(list.Get(before + 1), g_mscGlobalVariableCtrl);
    EXPECT_EQ(list.Get(before + 2), g_mscFunctionCtrl);
    EXPECT_EQ(list.Get(before + 3), g_mscByteCodeCtrl);
    EXPECT_EQ(list.Get(before + 4), g_mscCompilator);
    EXPECT_EQ(list.Get(before + 5), g_mscDecoderCtrl);
    EXPECT_EQ(list.Get(before + 6), g_mscBreakPointsCtrl);
    EXPECT_NE(dynamic_cast<mscBreakPointsCtrl*>(list.Get(before + 6)), nullptr);

    const char* types[] = {"void", "f32", "s32", "kxBool", "kxString"};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(g_mscTypeCtrl->GetTypeIndex(types[i]), i);
    const mscFunctionCtrl& functions = *g_mscFunctionCtrl;
    const char* builtIns[] = {"PrintPnt", "ALaLigne", "AddLatent", "StopLatent", "IsLatentRunning", "GetAppliTime",
                              "Random"};
    ASSERT_EQ(functions.GetCount(), 64 + 7);
    EXPECT_STREQ(functions.GetEntry(0).name.GetText(), "OpAdd");
    EXPECT_STREQ(functions.GetEntry(63).name.GetText(), "PrintStr");
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(functions.GetEntry(64 + i).name.GetText(), builtIns[i]);
        EXPECT_EQ(functions.GetEntry(64 + i).kind, mscFUNC_NATIVE);
    }

    // Linked: a script compiles and runs through the singletons.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("mscInitTest_" + std::to_string(::getpid()) + ".scp");
    std::ofstream(file) << "s32 Twice(s32 a)\n{\n  PrintPnt();\n  return a + a;\n}\n";
    ASSERT_TRUE(g_mscCompilator->Compile(kxString(file.string().c_str())));
    std::filesystem::remove(file);
    kxVString params;
    params.push_back(kxString("s32"));
    int32_t a = 21, result = 0;
    testing::internal::CaptureStdout();
    g_mscDecoderCtrl->Call(g_mscDecoderCtrl->FindFunction(kxString("twice"), params), &result, &a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
    EXPECT_EQ(result, 42);

    mscTypeCtrl* types0 = g_mscTypeCtrl;
    mscInit(); // a second call changes nothing
    EXPECT_EQ(list.GetCount(), before + 7);
    EXPECT_EQ(g_mscTypeCtrl, types0);

    g_mscTypeCtrl = nullptr;
    g_mscGlobalVariableCtrl = nullptr;
    g_mscFunctionCtrl = nullptr;
    g_mscByteCodeCtrl = nullptr;
    g_mscCompilator = nullptr;
    g_mscDecoderCtrl = nullptr;
    g_mscBreakPointsCtrl = nullptr;
}
