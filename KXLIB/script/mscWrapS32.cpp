/*
 * Implements the s32 type as handlers that work on 32-bit integers through the addresses on the
 * script stack. Sums, differences, products and negation are computed unsigned and brought back by
 * Wrap, because signed overflow is undefined in C++. Both division handlers go through Divide, so
 * they agree on the special divisors. CreateType registers the name first; DeclareNatives then
 * completes the record and binds the handlers.
 */
#include "KXLIB/script/mscWrapS32.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscWrapValue.h"

#include <climits>
#include <cstring>

namespace
{
// Keeps the 32 bits and reads them as signed: 2147483647 + 1 is 2147483648 unsigned and comes back
// as -2147483648.
int32_t Wrap(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// Quotient truncated toward zero; 0 for a divisor of 0; INT_MIN / -1 wraps to INT_MIN.
int32_t Divide(int32_t left, int32_t right)
{
    if (right == 0)
        return 0;
    // The true quotient, 2147483648, does not fit in an int32_t, and the plain division would be
    // undefined and traps on some processors.
    if (left == INT_MIN && right == -1)
        return INT_MIN;
    // C++ division drops the fraction: -7 / 2 gives -3, not -4.
    return left / right;
}

void* New()
{
    // Zeroed: a global the script reads before writing it reads 0 on every machine.
    void* value = kxALLOC(4, 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    if (value)
        std::memset(value, 0, 4);
    return value;
}

void ToText(const void* value, kxString& out)
{
    out.Format("%d", *static_cast<const int32_t*>(value));
}

// Two operands: result top[-1], left top[-2], right top[-3].
void OpAdd(void** top) { mscArg<int32_t>(top, -1) = Wrap(uint32_t(mscArg<int32_t>(top, -2)) + uint32_t(mscArg<int32_t>(top, -3))); }
// 3 - 5 is 4294967294 unsigned, which Wrap returns as -2.
void OpSub(void** top) { mscArg<int32_t>(top, -1) = Wrap(uint32_t(mscArg<int32_t>(top, -2)) - uint32_t(mscArg<int32_t>(top, -3))); }
// Only the low 32 bits of the product remain: 65536 * 65536 gives 0.
void OpMul(void** top) { mscArg<int32_t>(top, -1) = Wrap(uint32_t(mscArg<int32_t>(top, -2)) * uint32_t(mscArg<int32_t>(top, -3))); }
void OpDiv(void** top) { mscArg<int32_t>(top, -1) = Divide(mscArg<int32_t>(top, -2), mscArg<int32_t>(top, -3)); }

// Assignments: destination top[-1], source top[-2].
void OpAssign(void** top) { mscArg<int32_t>(top, -1) = mscArg<int32_t>(top, -2); }
void OpAssignF32(void** top)
{
    // Truncated toward zero; what cannot be represented (NaN, out of range) gives INT_MIN, as the
    // original processor's conversion does.
    const float source = mscArg<float>(top, -2);
    // The range is tested before the cast because casting an unrepresentable float is undefined.
    // As a float, the lower bound rounds to -2147483648, so exactly that value fails the test and
    // still gets INT_MIN from the other branch. The upper bound is exact, and the largest float
    // below it is 2147483520. NaN fails both comparisons; -2.9 gives -2.
    mscArg<int32_t>(top, -1) = source > -2147483649.0f && source < 2147483648.0f ? static_cast<int32_t>(source) : INT_MIN;
}
// The compound forms read top[-1] as the left operand before overwriting it, so the destination
// must already hold a value.
void OpAddAssign(void** top) { mscArg<int32_t>(top, -1) = Wrap(uint32_t(mscArg<int32_t>(top, -1)) + uint32_t(mscArg<int32_t>(top, -2))); }
void OpSubAssign(void** top) { mscArg<int32_t>(top, -1) = Wrap(uint32_t(mscArg<int32_t>(top, -1)) - uint32_t(mscArg<int32_t>(top, -2))); }
void OpMulAssign(void** top) { mscArg<int32_t>(top, -1) = Wrap(uint32_t(mscArg<int32_t>(top, -1)) * uint32_t(mscArg<int32_t>(top, -2))); }
void OpDivAssign(void** top) { mscArg<int32_t>(top, -1) = Divide(mscArg<int32_t>(top, -1), mscArg<int32_t>(top, -2)); }

// The result slot is a kxBool, so the tests write one byte through mscSetBool; a 4-byte store
// could overrun it.
void TestEqual(void** top) { mscSetBool(top, -1, mscArg<int32_t>(top, -2) == mscArg<int32_t>(top, -3)); }
void TestNotEqual(void** top) { mscSetBool(top, -1, mscArg<int32_t>(top, -2) != mscArg<int32_t>(top, -3)); }
// The comparison is signed: -1 < 1 gives 1.
void TestInfStrict(void** top) { mscSetBool(top, -1, mscArg<int32_t>(top, -2) < mscArg<int32_t>(top, -3)); }
void TestInfEqual(void** top) { mscSetBool(top, -1, mscArg<int32_t>(top, -2) <= mscArg<int32_t>(top, -3)); }
void TestSupStrict(void** top) { mscSetBool(top, -1, mscArg<int32_t>(top, -2) > mscArg<int32_t>(top, -3)); }
void TestSupEqual(void** top) { mscSetBool(top, -1, mscArg<int32_t>(top, -2) >= mscArg<int32_t>(top, -3)); }

// Unary: result top[-1], operand top[-2].
void OpSubUnary(void** top) { mscArg<int32_t>(top, -1) = Wrap(0u - uint32_t(mscArg<int32_t>(top, -2))); }
}

void mscWrapS32::CreateType(mscTypeCtrl& types)
{
    types.CreateType(kxString("s32"), 1, ToText);
    types.AddAlias(kxString("s32"), kxString("int"));
}

void mscWrapS32::DeclareNatives(mscTypeCtrl& types, mscFunctionCtrl& functions)
{
    // Needs CreateType to have run: an unknown name gives -1, which GetType would use unchecked.
    mscTypeRecord& record = types.GetType(types.GetTypeIndex("s32"));
    record.New = New;
    record.size = 4;

    struct Native
    {
        const char* name;
        const char* result;
        const char* param0;
        const char* param1; // null for one parameter
        mscNativeHandler handler;
    };
    // OpAssign has two rows, told apart by the source type: s32 is copied, f32 goes through the
    // truncating conversion.
    static const Native natives[] = {
        {"OpAdd", "s32", "s32", "s32", OpAdd},
        {"OpSub", "s32", "s32", "s32", OpSub},
        {"OpMul", "s32", "s32", "s32", OpMul},
        {"OpDiv", "s32", "s32", "s32", OpDiv},
        {"OpAssign", "s32", "s32", "s32", OpAssign},
        {"OpAssign", "s32", "s32", "f32", OpAssignF32},
        {"OpAddAssign", "s32", "s32", "s32", OpAddAssign},
        {"OpSubAssign", "s32", "s32", "s32", OpSubAssign},
        {"OpMulAssign", "s32", "s32", "s32", OpMulAssign},
        {"OpDivAssign", "s32", "s32", "s32", OpDivAssign},
        {"TestEqual", "kxBool", "s32", "s32", TestEqual},
        {"TestNotEqual", "kxBool", "s32", "s32", TestNotEqual},
        {"TestInfStrict", "kxBool", "s32", "s32", TestInfStrict},
        {"TestInfEqual", "kxBool", "s32", "s32", TestInfEqual},
        {"TestSupStrict", "kxBool", "s32", "s32", TestSupStrict},
        {"TestSupEqual", "kxBool", "s32", "s32", TestSupEqual},
        {"OpSubUnary", "s32", "s32", nullptr, OpSubUnary},
    };
    for (const Native& n : natives)
    {
        // The final 1 marks each row as an operator, so the table has no column for it.
        const int32_t index = n.param1 ? functions.Declare(n.name, n.result, n.param0, n.param1, 1)
                                       : functions.Declare(n.name, n.result, n.param0, 1);
        functions.SetNative(index, n.handler);
    }
}
