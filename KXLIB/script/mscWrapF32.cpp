/*
 * Implements the f32 type as small handlers that read and write floats through the addresses on
 * the script stack, plus a table that binds each one to a script signature. CreateType has to run
 * before DeclareNatives, which finds the record by name and completes it. Handlers receive only
 * the stack top, so the types in a table row must agree with what its handler reads and writes.
 */
#include "KXLIB/script/mscWrapF32.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscWrapValue.h"

#include <cmath>
#include <cstring>

namespace
{
// pi / 180, with 180 / pi below, in single precision: 90 degrees * 0.017453292 gives about
// 1.570796 radians.
constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float RAD_TO_DEG = 57.29578f;

void* New()
{
    // Zeroed: a global the script reads before writing it reads 0 on every machine.
    void* value = kxALLOC(4, 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    // A failed allocation is passed on to the caller as null, so the clearing must be skipped.
    if (value)
        std::memset(value, 0, 4);
    return value;
}

void ToText(const void* value, kxString& out)
{
    // %g keeps six significant digits, so the text may lose precision: 0.5 gives "0.5", but
    // 1234567 gives "1.23457e+06".
    out.Format("%g", static_cast<double>(*static_cast<const float*>(value)));
}

// Result refers to the slot to write, while Left and Right return copies. The right operand lies
// deeper in the stack than the left, so it was pushed first.
float& Result(void** top) { return mscArg<float>(top, -1); }
float Left(void** top) { return mscArg<float>(top, -2); }
float Right(void** top) { return mscArg<float>(top, -3); }

// Two operands: result top[-1], left top[-2], right top[-3].
void OpAdd(void** top) { Result(top) = Left(top) + Right(top); }
void OpSub(void** top) { Result(top) = Left(top) - Right(top); }
void OpMul(void** top) { Result(top) = Left(top) * Right(top); }
// The divisor is tested before dividing, and -0 counts as 0 too: 5 / 0 stores 0, not infinity.
// OpDivAssign makes no such test, so 5 /= 0 stores infinity.
void OpDiv(void** top) { Result(top) = Right(top) == 0.0f ? 0.0f : Left(top) / Right(top); }

// Assignments: destination top[-1], source top[-2].
void OpAssign(void** top) { mscArg<float>(top, -1) = mscArg<float>(top, -2); }
// An integer beyond 24 bits may be rounded: 16777217 becomes 16777216.
void OpAssignS32(void** top) { mscArg<float>(top, -1) = static_cast<float>(mscArg<int32_t>(top, -2)); }
void OpAddAssign(void** top) { mscArg<float>(top, -1) += mscArg<float>(top, -2); }
// The destination is also the left operand: with 10 in top[-1] and 4 in top[-2], 6 is left in
// top[-1].
void OpSubAssign(void** top) { mscArg<float>(top, -1) -= mscArg<float>(top, -2); }
void OpMulAssign(void** top) { mscArg<float>(top, -1) *= mscArg<float>(top, -2); }
void OpDivAssign(void** top) { mscArg<float>(top, -1) /= mscArg<float>(top, -2); } // IEEE result on 0

// When either operand is NaN, TestNotEqual gives 1 and the other five tests give 0.
void TestEqual(void** top) { mscSetBool(top, -1, Left(top) == Right(top)); }
void TestNotEqual(void** top) { mscSetBool(top, -1, Left(top) != Right(top)); }
void TestInfStrict(void** top) { mscSetBool(top, -1, Left(top) < Right(top)); }
void TestInfEqual(void** top) { mscSetBool(top, -1, Left(top) <= Right(top)); }
void TestSupStrict(void** top) { mscSetBool(top, -1, Left(top) > Right(top)); }
void TestSupEqual(void** top) { mscSetBool(top, -1, Left(top) >= Right(top)); }

// Reads one operand only; top[-3] does not belong to this call. Negating 0 gives -0, which still
// compares equal to 0.
void OpSubUnary(void** top) { Result(top) = -Left(top); }

// Math natives: result top[-1], argument 0 top[-2], argument 1 top[-3].
void SinRad(void** top) { Result(top) = std::sin(Left(top)); }
void CosRad(void** top) { Result(top) = std::cos(Left(top)); }
void TanRad(void** top) { Result(top) = std::tan(Left(top)); }
// The argument is not clamped: outside -1..1, this and the other arc sine and arc cosine forms
// give NaN.
void ASinRad(void** top) { Result(top) = std::asin(Left(top)); }
void ACosRad(void** top) { Result(top) = std::acos(Left(top)); }
// With 1 as the second argument, atan2 equals the plain arc tangent, so the result stays within
// -pi/2..pi/2.
void ATanRad(void** top) { Result(top) = std::atan2(Left(top), 1.0f); }
// Degree forms scale the argument of sine, cosine and tangent, but the result of the inverse
// functions: SinDeg(90) takes the sine of 1.570796 and gives 1, ASinDeg(1) gives 90.
void SinDeg(void** top) { Result(top) = std::sin(Left(top) * DEG_TO_RAD); }
void CosDeg(void** top) { Result(top) = std::cos(Left(top) * DEG_TO_RAD); }
void TanDeg(void** top) { Result(top) = std::tan(Left(top) * DEG_TO_RAD); }
void ASinDeg(void** top) { Result(top) = std::asin(Left(top)) * RAD_TO_DEG; }
void ACosDeg(void** top) { Result(top) = std::acos(Left(top)) * RAD_TO_DEG; }
void ATanDeg(void** top) { Result(top) = std::atan2(Left(top), 1.0f) * RAD_TO_DEG; }
void ATan2Rad(void** top) { Result(top) = std::atan2(Left(top), Right(top)); } // (y, x)
// The signs of both arguments choose the quadrant: (1, -1) gives 135, where ATanDeg(-1) gives -45.
void ATan2Deg(void** top) { Result(top) = std::atan2(Left(top), Right(top)) * RAD_TO_DEG; }
// A negative argument gives NaN.
void Sqrt(void** top) { Result(top) = std::sqrt(Left(top)); }
}

void mscWrapF32::CreateType(mscTypeCtrl& types)
{
    types.CreateType(kxString("f32"), 1, ToText);
    types.AddAlias(kxString("f32"), kxString("float"));
}

void mscWrapF32::DeclareNatives(mscTypeCtrl& types, mscFunctionCtrl& functions)
{
    // GetType makes no range check and an unknown name gives -1, so the type must be registered by
    // now. The reference holds because no type is created while it is in use.
    mscTypeRecord& record = types.GetType(types.GetTypeIndex("f32"));
    record.New = New;
    record.size = 4;

    struct Native
    {
        const char* name;
        const char* result;
        const char* param0;
        const char* param1; // null for one parameter
        // 1 in the Op and Test rows, 0 in the math rows; passed to Declare as it is.
        uint8_t isOperator;
        mscNativeHandler handler;
    };
    static const Native natives[] = {
        {"OpAdd", "f32", "f32", "f32", 1, OpAdd},
        {"OpSub", "f32", "f32", "f32", 1, OpSub},
        {"OpMul", "f32", "f32", "f32", 1, OpMul},
        {"OpDiv", "f32", "f32", "f32", 1, OpDiv},
        {"OpAssign", "f32", "f32", "f32", 1, OpAssign},
        {"OpAssign", "f32", "f32", "s32", 1, OpAssignS32},
        {"OpAddAssign", "f32", "f32", "f32", 1, OpAddAssign},
        {"OpSubAssign", "f32", "f32", "f32", 1, OpSubAssign},
        {"OpMulAssign", "f32", "f32", "f32", 1, OpMulAssign},
        {"OpDivAssign", "f32", "f32", "f32", 1, OpDivAssign},
        {"TestEqual", "kxBool", "f32", "f32", 1, TestEqual},
        {"TestNotEqual", "kxBool", "f32", "f32", 1, TestNotEqual},
        {"TestInfStrict", "kxBool", "f32", "f32", 1, TestInfStrict},
        {"TestInfEqual", "kxBool", "f32", "f32", 1, TestInfEqual},
        {"TestSupStrict", "kxBool", "f32", "f32", 1, TestSupStrict},
        {"TestSupEqual", "kxBool", "f32", "f32", 1, TestSupEqual},
        {"OpSubUnary", "f32", "f32", nullptr, 1, OpSubUnary},
        {"SinRad", "f32", "f32", nullptr, 0, SinRad},
        {"CosRad", "f32", "f32", nullptr, 0, CosRad},
        {"TanRad", "f32", "f32", nullptr, 0, TanRad},
        {"ASinRad", "f32", "f32", nullptr, 0, ASinRad},
        {"ACosRad", "f32", "f32", nullptr, 0, ACosRad},
        {"ATanRad", "f32", "f32", nullptr, 0, ATanRad},
        {"SinDeg", "f32", "f32", nullptr, 0, SinDeg},
        {"CosDeg", "f32", "f32", nullptr, 0, CosDeg},
        {"TanDeg", "f32", "f32", nullptr, 0, TanDeg},
        {"ASinDeg", "f32", "f32", nullptr, 0, ASinDeg},
        {"ACosDeg", "f32", "f32", nullptr, 0, ACosDeg},
        {"ATanDeg", "f32", "f32", nullptr, 0, ATanDeg},
        {"ATan2Rad", "f32", "f32", "f32", 0, ATan2Rad},
        {"ATan2Deg", "f32", "f32", "f32", 0, ATan2Deg},
        {"Sqrt", "f32", "f32", nullptr, 0, Sqrt},
    };
    for (const Native& n : natives)
    {
        // A null param1 selects the overload of Declare with one parameter. The index it returns
        // ties the handler to this very signature, which matters for OpAssign, declared once for
        // f32 and once for s32.
        const int32_t index = n.param1 ? functions.Declare(n.name, n.result, n.param0, n.param1, n.isOperator)
                                       : functions.Declare(n.name, n.result, n.param0, n.isOperator);
        functions.SetNative(index, n.handler);
    }
}
