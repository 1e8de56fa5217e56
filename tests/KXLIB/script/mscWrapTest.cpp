/*
 * Checks the natives and type callbacks registered with the script engine by calling them
 * directly, without compiling a script. The fixture finds a native by name and parameter types,
 * lays the addresses of C++ variables out as the interpreter's stack would, and passes the handler
 * a pointer just past the last one. The handler works through those addresses, so each helper
 * reads the outcome back from its own local variable or parameter.
 */
#include "mscTestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Calls a native with the word layout of the interpreter: the pushed addresses, last one on top.
class mscWrapTest : public ::testing::Test
{
protected:
    mscNativeHandler Handler(const char* name, std::initializer_list<uint32_t> params)
    {
        const int32_t index = engine.Function(name, params);
        // EXPECT_GE does not stop the test, so the index is tested again below: cast to uint32_t,
        // -1 would become 4294967295.
        EXPECT_GE(index, 0) << name;
        return index < 0 ? nullptr : engine.functions.GetNative(static_cast<uint32_t>(index));
    }
    // Two operands: pushed right, left, result.
    template <class R, class A, class B>
    R Binary(const char* name, uint32_t ta, uint32_t tb, A left, B right)
    {
        R result{};
        void* words[3] = {&right, &left, &result};
        // The pointer lies one past the top, so the handler finds the result at [-1], the left
        // operand at [-2] and the right one at [-3].
        Handler(name, {ta, tb})(words + 3);
        return result;
    }
    // Assignments: pushed source, destination.
    template <class D, class S>
    D Assign(const char* name, uint32_t td, uint32_t ts, D destination, S source)
    {
        // The destination is this function's own copy. The handler changes it through its address,
        // and the copy is returned.
        void* words[2] = {&source, &destination};
        Handler(name, {td, ts})(words + 2);
        return destination;
    }
    template <class R, class A>
    R Unary(const char* name, uint32_t ta, A operand)
    {
        R result{};
        void* words[2] = {&operand, &result};
        Handler(name, {ta})(words + 2);
        return result;
    }

    mscTestEngine engine;
};

constexpr uint32_t S = mscTYPE_S32;
constexpr uint32_t F = mscTYPE_F32;
constexpr uint32_t B = mscTYPE_BOOL;
constexpr uint32_t T = mscTYPE_STRING;
}

TEST_F(mscWrapTest, S32ArithmeticTruncatesAndDivisionByZeroGivesZero)
{
    EXPECT_EQ((Binary<int32_t>("OpDiv", S, S, 7, 2)), 3);
    // -3.5 is cut toward zero to -3, where rounding down would give -4.
    EXPECT_EQ((Binary<int32_t>("OpDiv", S, S, -7, 2)), -3);
    EXPECT_EQ((Binary<int32_t>("OpDiv", S, S, 5, 0)), 0);
    // The true quotient, 2147483648, does not fit in 32 bits, and plain C++ leaves this division
    // undefined. The native must give INT32_MIN.
    EXPECT_EQ((Binary<int32_t>("OpDiv", S, S, INT32_MIN, -1)), INT32_MIN);
    EXPECT_EQ((Binary<int32_t>("OpAdd", S, S, INT32_MAX, 1)), INT32_MIN);
    EXPECT_EQ((Binary<int32_t>("OpSub", S, S, 3, 5)), -2);
    // The product is 2^32, whose low 32 bits are all zero.
    EXPECT_EQ((Binary<int32_t>("OpMul", S, S, 65536, 65536)), 0);
    EXPECT_EQ((Unary<int32_t>("OpSubUnary", S, INT32_MIN)), INT32_MIN);
    // Dividing by zero stores 0 in the destination and does not leave the 5 there.
    EXPECT_EQ((Assign("OpDivAssign", S, S, 5, 0)), 0);
    EXPECT_EQ((Assign("OpAddAssign", S, S, 5, 2)), 7);
    EXPECT_EQ((Assign("OpSubAssign", S, S, 5, 2)), 3);
    EXPECT_EQ((Assign("OpMulAssign", S, S, 5, 2)), 10);
    EXPECT_EQ((Assign("OpAssign", S, F, 0, -2.7f)), -2);
    // C++ does not define the conversion of NaN to an integer, so the expected value is fixed
    // here.
    EXPECT_EQ((Assign("OpAssign", S, F, 0, std::numeric_limits<float>::quiet_NaN())), INT32_MIN);
    EXPECT_EQ((Assign("OpAssign", F, S, 0.0f, 3)), 3.0f);
}

TEST_F(mscWrapTest, ComparisonsWriteOnlyTheFirstByte)
{
    struct Case
    {
        const char* name;
        int32_t left, right;
        uint8_t expected;
    };
    // Equal operands tell the strict comparisons from the inclusive ones: 2 against 2 gives 0 for
    // TestSupStrict and 1 for TestInfEqual.
    const Case cases[] = {
        {"TestEqual", 2, 2, 1},     {"TestNotEqual", 2, 2, 0}, {"TestInfStrict", 1, 2, 1},
        {"TestInfEqual", 2, 2, 1},  {"TestSupStrict", 2, 2, 0}, {"TestSupEqual", 3, 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The filler differs from 0 and 1, so a handler that stored a whole 32-bit result would
        // overwrite the 0xBB checked below.
        uint8_t result[4] = {0xAA, 0xBB, 0xCC, 0xDD};
        int32_t left = c.left, right = c.right;
        void* words[3] = {&right, &left, result};
        Handler(c.name, {S, S})(words + 3);
        EXPECT_EQ(result[0], c.expected);
        EXPECT_EQ(result[1], 0xBB);
        // These small integers convert to float exactly, so the same expected values serve both
        // overloads.
        float fl = static_cast<float>(c.left), fr = static_cast<float>(c.right);
        void* fwords[3] = {&fr, &fl, result};
        Handler(c.name, {F, F})(fwords + 3);
        EXPECT_EQ(result[0], c.expected);
    }
}

TEST_F(mscWrapTest, F32DivisionByZeroDependsOnTheOperator)
{
    // OpDiv turns a zero divisor into 0, while OpDivAssign below lets the infinity through.
    EXPECT_EQ((Binary<float>("OpDiv", F, F, 1.0f, 0.0f)), 0.0f);
    EXPECT_TRUE(std::isinf(Assign("OpDivAssign", F, F, 1.0f, 0.0f)));
    EXPECT_EQ((Binary<float>("OpMul", F, F, 1.5f, 2.0f)), 3.0f);
    EXPECT_EQ((Unary<float>("OpSubUnary", F, 2.5f)), -2.5f);
    EXPECT_NEAR((Unary<float>("SinDeg", F, 90.0f)), 1.0f, 1e-6f);
    // The left operand is y and the right one x: y = 1, x = 0 points straight up, 90 degrees.
    EXPECT_NEAR((Binary<float>("ATan2Deg", F, F, 1.0f, 0.0f)), 90.0f, 1e-4f);
    EXPECT_NEAR((Binary<float>("ATan2Rad", F, F, 0.0f, -1.0f)), 3.14159265f, 1e-6f);
    EXPECT_NEAR((Unary<float>("ATanDeg", F, 1.0f)), 45.0f, 1e-4f);
    EXPECT_NEAR((Unary<float>("ACosRad", F, -1.0f)), 3.14159265f, 1e-6f);
    // 2 is outside the arcsine's domain, and the native passes the NaN on instead of clamping the
    // operand. NaN equals nothing, itself included, hence isnan.
    EXPECT_TRUE(std::isnan(Unary<float>("ASinRad", F, 2.0f)));
    EXPECT_TRUE(std::isnan(Unary<float>("Sqrt", F, -1.0f)));
    EXPECT_EQ((Unary<float>("Sqrt", F, 9.0f)), 3.0f);
}

TEST_F(mscWrapTest, BoolOperatorsTestTheFirstByte)
{
    const uint32_t yes = 255, no = 0x100; // only the first byte counts: 255 is true, 0x100 false
    // The result is normalised to 1; a bitwise AND of the two operands would leave 255.
    EXPECT_EQ((Binary<uint8_t>("OpAnd", B, B, yes, yes)), 1);
    EXPECT_EQ((Binary<uint8_t>("OpAnd", B, B, yes, no)), 0);
    EXPECT_EQ((Binary<uint8_t>("OpOr", B, B, no, yes)), 1);
    EXPECT_EQ((Binary<uint8_t>("TestEqual", B, B, uint8_t{1}, uint8_t{1})), 1);
    // Equality compares the byte values, not their truth: 1 and 2 both count as true, yet they are
    // unequal.
    EXPECT_EQ((Binary<uint8_t>("TestNotEqual", B, B, uint8_t{1}, uint8_t{2})), 1);
    EXPECT_EQ((Assign("OpAssign", B, S, uint8_t{0}, 7)), 1);
    EXPECT_EQ((Assign("OpAssign", B, B, uint8_t{0}, uint8_t{1})), 1);
    // The lookup is made directly because Handler would record a test failure for the missing
    // overload that is expected here.
    EXPECT_EQ(engine.Function("OpNotUnary", {B}), -1);
    EXPECT_EQ(engine.Function("OpSubUnary", {B}), -1);
}

TEST_F(mscWrapTest, StringNatives)
{
    kxString abc("abc"), ABC("ABC"), never, empty("");
    // String equality ignores case.
    EXPECT_EQ((Binary<uint8_t>("TestEqual", T, T, abc, ABC)), 1);
    // A default-constructed string differs from `empty` but equals another default-constructed
    // one, although StrIsEmpty answers 1 for both. Equality is therefore no substitute for
    // StrIsEmpty.
    EXPECT_EQ((Binary<uint8_t>("TestEqual", T, T, never, empty)), 0);
    EXPECT_EQ((Binary<uint8_t>("TestEqual", T, T, never, kxString())), 1);
    EXPECT_EQ((Binary<int32_t>("TestNotEqual", T, T, never, empty)), 1);
    EXPECT_EQ((Binary<int32_t>("TestNotEqual", T, T, abc, ABC)), 0);
    EXPECT_STREQ((Binary<kxString>("OpAdd", T, S, kxString("ab"), 12)).GetText(), "ab12");
    EXPECT_STREQ((Binary<kxString>("OpAdd", T, T, kxString("ab"), kxString("cd"))).GetText(), "abcd");
    EXPECT_STREQ((Assign("OpAssign", T, T, kxString("old"), kxString("new"))).GetText(), "new");
    EXPECT_EQ((Assign("OpAssign", T, T, kxString("old"), kxString())).GetLength(), 0);
    // Parsing skips the leading space and stops at the first character that is not a digit, giving
    // 42. Text without a number gives 0.
    EXPECT_EQ((Unary<int32_t>("StrToS32", T, kxString(" 42x"))), 42);
    EXPECT_EQ((Unary<int32_t>("StrToS32", T, kxString("x"))), 0);
    EXPECT_EQ((Unary<int32_t>("StrToS32", T, kxString("-17"))), -17);
    EXPECT_EQ((Unary<int32_t>("StrToS32", T, kxString())), 0);
    // A number too large for 32 bits is held at INT32_MAX and does not wrap.
    EXPECT_EQ((Unary<int32_t>("StrToS32", T, kxString("99999999999"))), INT32_MAX);
    EXPECT_EQ((Unary<uint8_t>("StrIsEmpty", T, never)), 1);
    EXPECT_EQ((Unary<uint8_t>("StrIsEmpty", T, empty)), 1);
    EXPECT_EQ((Unary<uint8_t>("StrIsEmpty", T, abc)), 0);
    EXPECT_EQ((Unary<int32_t>("StrLength", T, abc)), 3);
    EXPECT_EQ((Unary<int32_t>("StrLength", T, never)), 0);
    testing::internal::CaptureStdout();
    // The percent sign must come out unchanged, which shows that the text is not used as a printf
    // format.
    Unary<int32_t>("PrintStr", T, kxString("100% done"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% done");
}

TEST_F(mscWrapTest, TypeCallbacksMakeBuildAndPrintValues)
{
    struct Case
    {
        int32_t type;
        const char* text;
    };
    const float real = 2.5f;
    const int32_t integer = -12;
    const uint8_t truth = 7;
    const kxString string("hi");
    // ToText takes the address of a value, so these entries must stay in the same order as the
    // cases below, which the loop pairs with them by index.
    const void* values[] = {&real, &integer, &truth, &string};
    const Case cases[] = {{mscTYPE_F32, "2.5"}, {mscTYPE_S32, "-12"}, {mscTYPE_BOOL, "1"}, {mscTYPE_STRING, "hi"}};
    for (int i = 0; i < 4; ++i)
    {
        kxString out;
        engine.types.GetType(cases[i].type).ToText(values[i], out);
        EXPECT_STREQ(out.GetText(), cases[i].text);
    }
    // A string built in place starts without buffer and is released by Destroy.
    alignas(void*) unsigned char place[3 * mscSTACK_WORD_BYTES];
    // The bytes are filled with a nonzero pattern so that the null buffer seen after Construct
    // must have been written by it.
    std::memset(place, 0xCD, sizeof(place));
    const mscTypeRecord& record = engine.types.GetType(mscTYPE_STRING);
    record.Construct(place);
    kxString* text = reinterpret_cast<kxString*>(place);
    EXPECT_EQ(text->GetBuffer(), nullptr);
    *text = "owned";
    record.Destroy(place);
    EXPECT_EQ(text->GetBuffer(), nullptr);
    // S32 has a null Construct, so code that builds values of any type must test the pointer
    // before calling it.
    EXPECT_EQ(record.Construct != nullptr && engine.types.GetType(mscTYPE_S32).Construct == nullptr, true);
}
