// The frame of the scripting API on script engines of its own (one per registration): the natives'
// function indices do not depend on the run, the families register in their fixed order, and a call
// compiles only with the declared parameter types. A process of its own: its engines replace the
// program's script engine.
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "KXLIB/script/mscEngine.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Table = std::vector<std::pair<std::string, int32_t>>;

// Every function of a fresh engine after the API's registration, by index.
Table Register()
{
    mscEngine engine;
    ascScriptAPIManager api;
    api.Init(nullptr);
    api.RegisterAll();
    Table table;
    for (int32_t i = 0; i < engine.functions.GetCount(); ++i)
        table.emplace_back(engine.functions.GetEntry(i).name.GetText(), i);
    return table;
}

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
    const Table first = Register();
    const Table second = Register();
    EXPECT_EQ(first, second);
    const int32_t scr = IndexOf(first, "SCR_IsRunning");
    const int32_t utl = IndexOf(first, "UTL_GetGameTime");
    const int32_t ent = IndexOf(first, "ENT_FindByName");
    ASSERT_GE(scr, 0);
    EXPECT_LT(scr, utl) << "script control before the utilities";
    EXPECT_LT(utl, ent) << "the utilities before the entities";
    EXPECT_EQ(IndexOf(first, "ENT_GetUnitType"), static_cast<int32_t>(first.size()) - 1) << "the last declared";
}

class ascScriptAPICompile : public kxFileTestFolder
{
protected:
    bool Compile(const std::string& text)
    {
        static int serial = 0;
        const std::string path = "frame" + std::to_string(++serial) + ".scp";
        WriteFile(path, text);
        return engine.compiler.Compile(kxString(path.c_str()));
    }

    mscEngine engine;
    ascScriptAPIManager api;
};

TEST_F(ascScriptAPICompile, ACallCompilesWithTheDeclaredTypesOnlyAndEntityIdIsAnS32)
{
    api.Init(nullptr);
    api.RegisterAll();
    engine.types.AddAlias(kxString("s32"), kxString("EntityID"));
    EXPECT_TRUE(Compile("kxString Name(EntityID e)\n{\n  return ENT_GetName(e);\n}\n"
                        "s32 Left(s32 a)\n{\n  return mod(a, 3);\n}\n"));
    EXPECT_FALSE(Compile("kxString Wrong()\n{\n  return ENT_GetName(\"truck\");\n}\n"));
    EXPECT_FALSE(Compile("void Wrong2()\n{\n  SCR_SetVarS32(\"Count\", \"three\");\n}\n"));
}
