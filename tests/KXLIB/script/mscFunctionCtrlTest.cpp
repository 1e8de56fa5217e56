/*
 * Checks the type table and the function table that the compiler and the decoder rely on.
 * Declarations give type names, which are resolved to type indices; a function is then identified
 * by its name, without regard to case, and its exact parameter types, and is referred to by its
 * index from there on. Messages are captured in static lists of mscTestEngine, so the expected
 * counts hold only if those lists are empty when a test starts.
 */
#include "mscTestEngine.h"

#include <gtest/gtest.h>

namespace
{
kxVString Names(std::initializer_list<const char*> names)
{
    kxVString list;
    for (const char* n : names)
        list.push_back(kxString(n));
    return list;
}

class mscFunctionCtrlTest : public ::testing::Test
{
protected:
    mscTestEngine engine;
};
}

TEST_F(mscFunctionCtrlTest, BuiltInTypesHaveFixedIndicesAndAliases)
{
    // Type names are case sensitive, unlike function names: "s32" gives 2 but "S32" gives -1.
    // EntityID is unknown until a test adds it as an alias.
    const std::pair<const char*, int32_t> names[] = {
        {"void", 0}, {"f32", 1}, {"s32", 2}, {"kxBool", 3}, {"kxString", 4},
        {"float", 1}, {"int", 2}, {"bool", 3}, {"Str", 4}, {"S32", -1}, {"Int", -1}, {"EntityID", -1},
    };
    for (const auto& [name, index] : names)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(engine.types.GetTypeIndex(name), index);
    }
    EXPECT_EQ(engine.types.GetType(mscTYPE_STRING).size, 12u);
    EXPECT_EQ(engine.types.GetType(mscTYPE_S32).plain, 1);
    EXPECT_EQ(engine.types.GetType(mscTYPE_STRING).plain, 0);
    // void has no value to create, so New gives null.
    EXPECT_EQ(engine.types.GetType(mscTYPE_VOID).New(), nullptr);
}

TEST_F(mscFunctionCtrlTest, AnAliasResolvesInDeclarationsAndLookups)
{
    engine.types.AddAlias(kxString("s32"), kxString("EntityID"));
    EXPECT_EQ(engine.types.GetTypeIndex("EntityID"), mscTYPE_S32);
    // The alias is resolved while declaring, so the entry holds plain s32 and a lookup written
    // with either name reaches it.
    const int32_t hit = engine.functions.Declare(kxString("Hit"), kxString("s32"), Names({"EntityID", "f32"}), 0);
    EXPECT_EQ(engine.functions.Find(kxString("HIT"), Names({"s32", "float"}), 0), hit);
    kxString decorated;
    engine.functions.BuildDecoratedName(decorated, hit);
    // Built from the name, R, the return type and the parameters, with the types' own names in
    // place of their aliases.
    EXPECT_STREQ(decorated.GetText(), "Hit_R_s32_s32_f32");
    // The built-in int plus the EntityID added above.
    EXPECT_EQ(engine.types.GetType(mscTYPE_S32).aliases.size(), 2u);
}

TEST_F(mscFunctionCtrlTest, CreatingATypeTwiceIsRefused)
{
    const int32_t count = engine.types.GetTypeCount();
    // Refusal is signalled by 0 and a message on channel 0; the existing type stays as it was.
    EXPECT_EQ(engine.types.CreateType(kxString("s32"), 1, nullptr), 0);
    EXPECT_EQ(engine.types.GetTypeCount(), count);
    EXPECT_EQ(mscTestEngine::s_channel0, (std::vector<std::string>{"Vous tentez de créer deux fois le type s32"}));
}

TEST_F(mscFunctionCtrlTest, RedeclaringKeepsTheEntryAndReplacesItsReturnType)
{
    const int32_t count = engine.functions.GetCount();
    const int32_t first = engine.functions.Declare("Foo", "s32", "s32", "s32", 0);
    EXPECT_EQ(first, count);
    EXPECT_TRUE(mscTestEngine::s_warnings.empty());
    // The return type takes no part in the match, so FOO(s32, s32) lands on the entry of Foo and
    // turns its return type from s32 into f32. The warning quotes the new spelling.
    EXPECT_EQ(engine.functions.Declare("FOO", "f32", "s32", "s32", 0), first);
    EXPECT_EQ(engine.functions.GetReturnType(first), mscTYPE_F32);
    ASSERT_EQ(mscTestEngine::s_warnings.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_warnings[0].text, "Fonction FOO déjà déclarée");
    EXPECT_EQ(mscTestEngine::s_warnings[0].line, 0);
    // Other parameters: an overload.
    EXPECT_EQ(engine.functions.Declare("Foo", "s32", "s32", "f32", 0), count + 1);
    // A native keeps its handler when re-declared.
    const int32_t add = engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32});
    // Taken before the second declaration, so that the comparison below would notice a handler
    // that was cleared or replaced.
    mscNativeHandler handler = engine.functions.GetNative(static_cast<uint32_t>(add));
    EXPECT_EQ(engine.functions.Declare("OpAdd", "s32", "s32", "s32", 1), add);
    EXPECT_EQ(engine.functions.GetNative(static_cast<uint32_t>(add)), handler);
}

TEST_F(mscFunctionCtrlTest, UnknownTypesFailTheDeclarationAndLeaveAnUnboundEntry)
{
    const int32_t count = engine.functions.GetCount();
    // A failed declaration returns -1 yet still takes up an entry, whether the return type or a
    // parameter is unknown. Two failures therefore move the count by two, and functions declared
    // later get indices shifted by as much.
    EXPECT_EQ(engine.functions.Declare("Make", "Vector", "s32", 0), -1);
    EXPECT_EQ(engine.functions.Declare("Move", "void", "Vector", 0), -1);
    EXPECT_EQ(engine.functions.GetCount(), count + 2);
    ASSERT_EQ(mscTestEngine::s_warnings.size(), 2u);
    EXPECT_EQ(mscTestEngine::s_warnings[0].text, "Type Vector inconnu");
    EXPECT_EQ(mscTestEngine::s_warnings[1].text, "Type Vector inconnu");
    EXPECT_EQ(engine.functions.DeclareDefinition(kxString("Run"), kxString("Nope"), kxVString(), kxVString(), 0), -1);
    // Ignoring -1 lets the result of a failed Declare be handed on without a test.
    engine.functions.SetNative(-1, nullptr); // ignored
}

TEST_F(mscFunctionCtrlTest, WarningsBeforeAnyCompilationNameTheDefaultFile)
{
    engine.compiler.SetHooks(nullptr, nullptr);
    testing::internal::CaptureStdout();
    engine.functions.Declare("Make", "Vector", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "testScript.txt(0):Type Vector inconnu\n");
}

TEST_F(mscFunctionCtrlTest, LookupsMatchExactParameterTypesAndIgnoreNameCase)
{
    const int32_t addS32 = engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32});
    const int32_t addF32 = engine.Function("OpAdd", {mscTYPE_F32, mscTYPE_F32});
    EXPECT_NE(addS32, addF32);
    EXPECT_EQ(engine.Function("opadd", {mscTYPE_S32, mscTYPE_S32}), addS32);
    // No conversion is tried: OpAdd exists for two s32 and for two f32, but the mixed pair matches
    // neither.
    EXPECT_EQ(engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_F32}), -1);
    EXPECT_EQ(engine.Function("OpAdd", {mscTYPE_S32}), -1);
    EXPECT_EQ(engine.functions.Find(kxString("OpAdd"), Names({"int", "int"}), 0), addS32);
    // An unknown type name in a lookup simply finds nothing.
    EXPECT_EQ(engine.functions.Find(kxString("OpAdd"), Names({"int", "Vector"}), 1), -1);
}

TEST_F(mscFunctionCtrlTest, TheBuiltInsAreDeclaredInTheirFixedOrder)
{
    // f32 first (17 operators and 15 math natives), then s32 (17), kxBool (6), kxString (9), then the
    // engine's seven.
    ASSERT_EQ(engine.functions.GetCount(), 32 + 17 + 6 + 9 + 7);
    const char* engineNatives[] = {"PrintPnt", "ALaLigne", "AddLatent", "StopLatent", "IsLatentRunning",
                                   "GetAppliTime", "Random"};
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(engine.functions.GetEntry(64 + i).name.GetText(), engineNatives[i]);
        EXPECT_EQ(engine.functions.GetEntry(64 + i).isOperator, 0);
    }
    // Indices follow from the block sizes: f32 takes 0 to 31, s32 32 to 48, kxBool 49 to 54,
    // kxString 55 to 63 and the engine 64 to 70. Adding a native inside a block shifts all those
    // after it, and these numbers with them.
    EXPECT_EQ(engine.Function("OpAdd", {mscTYPE_F32, mscTYPE_F32}), 0);
    EXPECT_EQ(engine.Function("Sqrt", {mscTYPE_F32}), 31);
    EXPECT_EQ(engine.Function("OpAdd", {mscTYPE_S32, mscTYPE_S32}), 32);
    EXPECT_EQ(engine.Function("OpAnd", {mscTYPE_BOOL, mscTYPE_BOOL}), 49);
    EXPECT_EQ(engine.Function("OpAssign", {mscTYPE_STRING, mscTYPE_STRING}), 55);
    EXPECT_EQ(engine.Function("PrintStr", {mscTYPE_STRING}), 63);
    EXPECT_EQ(engine.functions.GetEntry(0).isOperator, 1);
    EXPECT_EQ(engine.functions.GetEntry(31).isOperator, 0);
    EXPECT_EQ(engine.functions.GetEntry(63).isOperator, 0);
    // Comparing strings yields an s32, not a kxBool.
    EXPECT_EQ(engine.functions.GetReturnType(engine.Function("TestNotEqual", {mscTYPE_STRING, mscTYPE_STRING})),
              mscTYPE_S32);
    kxString decorated;
    engine.functions.BuildDecoratedName(decorated, 0);
    // The operator's decorated name carries an extra M after the return type, which the plain
    // function Hit doesn't have.
    EXPECT_STREQ(decorated.GetText(), "OpAdd_R_f32_M_f32_f32");
    // No built-in may be left without a handler once the engine is set up.
    for (int32_t i = 0; i < engine.functions.GetCount(); ++i)
        EXPECT_NE(engine.functions.GetNative(static_cast<uint32_t>(i)), nullptr) << i;
    EXPECT_FALSE(engine.functions.IsScript(0));
}

TEST_F(mscFunctionCtrlTest, ANativeIndexBeyondTheTableIsReportedAsACompilationFault)
{
    // This is -1 seen as unsigned, the value a failed lookup becomes when cast for GetNative. It
    // gives null and also marks the compiler as having an error, so the fault shows up in HasError
    // as well.
    EXPECT_EQ(engine.functions.GetNative(0xFFFFFFFFu), nullptr);
    ASSERT_EQ(mscTestEngine::s_errors.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_errors[0].text,
              "Attention! Risque important de mauvaise exécution lié aux erreurs de compilation!");
    EXPECT_EQ(mscTestEngine::s_errors[0].line, 1);
    EXPECT_TRUE(engine.compiler.HasError());
}

TEST_F(mscFunctionCtrlTest, ResettingScriptFunctionsKeepsTheirDeclarations)
{
    ASSERT_TRUE(engine.CompileText("s32 Twice(s32 v) { return v + v; }\n"));
    const int32_t twice = engine.Function("Twice", {mscTYPE_S32});
    // Compiled code starts above 0, which leaves 0 free to mean that the function has no code.
    EXPECT_GT(engine.functions.GetEntryPoint(twice), 0u);
    EXPECT_STREQ(engine.functions.GetParamName(twice, 0).GetText(), "v");
    // The entry, its index and its script mark survive; only the entry point and the kind go back
    // to a mere declaration. Indices obtained before the reset thus stay usable, as the second
    // compilation shows by getting the same one.
    engine.functions.ResetScriptFunctions();
    EXPECT_TRUE(engine.functions.IsScript(twice));
    EXPECT_EQ(engine.functions.GetEntryPoint(twice), 0u);
    EXPECT_EQ(engine.functions.GetEntry(twice).kind, mscFUNC_DECLARED);
    EXPECT_FALSE(engine.functions.IsScript(engine.Function("Sqrt", {mscTYPE_F32})));
    // The next compilation re-declares over it: the scripts compiled again after the reset (as each
    // load of a mission does), without a warning.
    mscTestEngine::s_warnings.clear();
    ASSERT_TRUE(engine.CompileText("s32 Twice(s32 v) { return v * 2; }\n"));
    EXPECT_EQ(engine.Function("Twice", {mscTYPE_S32}), twice);
    EXPECT_TRUE(mscTestEngine::s_warnings.empty());
    EXPECT_GT(engine.functions.GetEntryPoint(twice), 0u);
    // Declared again without a reset in between, it is a duplicate, warned as such.
    ASSERT_TRUE(engine.CompileText("s32 Twice(s32 v) { return v * 3; }\n"));
    ASSERT_EQ(mscTestEngine::s_warnings.size(), 1u);
    EXPECT_EQ(mscTestEngine::s_warnings[0].text, "Fonction Twice déjà déclarée");
}
