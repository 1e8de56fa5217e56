#pragma once
// Operators of the value types that the interpreter runs in place, without calling their native:
// the arithmetic, assignments and comparisons of s32 and f32 and the logic of kxBool. Right after the
// value types declare their natives, RegisterBuiltIns records the handler each of these entries is
// bound to; the interpreter then runs a BC_CALL_NATIVE of an entry still bound to such a handler
// itself, with exactly the native's result (Run below is the one implementation both agree with:
// the natives' own arithmetic is the same, and tests hold them equal). An entry bound to another
// handler later (the game's, or a script function taking it over) is called as usual.
#include "KXLIB/script/mscFunctionCtrl.h"

#include <climits>
#include <cstdint>
#include <cstring>

enum mscEInlineOp : uint8_t
{
    mscINLINE_NONE = 0,
    // s32, then f32: two operands (references right, left, result) ...
    mscINLINE_S32_ADD, mscINLINE_S32_SUB, mscINLINE_S32_MUL, mscINLINE_S32_DIV,
    mscINLINE_S32_EQ, mscINLINE_S32_NE, mscINLINE_S32_LT, mscINLINE_S32_LE, mscINLINE_S32_GT, mscINLINE_S32_GE,
    mscINLINE_F32_ADD, mscINLINE_F32_SUB, mscINLINE_F32_MUL, mscINLINE_F32_DIV,
    mscINLINE_F32_EQ, mscINLINE_F32_NE, mscINLINE_F32_LT, mscINLINE_F32_LE, mscINLINE_F32_GT, mscINLINE_F32_GE,
    mscINLINE_BOOL_AND, mscINLINE_BOOL_OR,
    // ... and assignments (references source, destination).
    mscINLINE_FIRST_ASSIGN,
    mscINLINE_S32_ASSIGN = mscINLINE_FIRST_ASSIGN, mscINLINE_S32_ADD_ASSIGN, mscINLINE_S32_SUB_ASSIGN,
    mscINLINE_S32_MUL_ASSIGN, mscINLINE_S32_DIV_ASSIGN,
    mscINLINE_F32_ASSIGN, mscINLINE_F32_ADD_ASSIGN, mscINLINE_F32_SUB_ASSIGN, mscINLINE_F32_MUL_ASSIGN,
    mscINLINE_F32_DIV_ASSIGN,
    mscINLINE_BOOL_ASSIGN,
    // kxString concatenation and assignment: never run alone (Run ignores them); the interpreter
    // turns "s = s + x" (OpAdd into a temporary, then OpAssign of it to the left operand) into an
    // append in place, so that building a text piece by piece stays linear.
    mscINLINE_STR_ADD,
    mscINLINE_STR_ASSIGN,
    mscINLINE_COUNT,
};

class mscInlineOps
{
public:
    // Records the handlers the built-in operator entries are bound to now (the value types' own).
    static void RegisterBuiltIns(const mscFunctionCtrl& functions);
    // The operation a handler performs; mscINLINE_NONE for any handler not recorded.
    static mscEInlineOp Find(mscNativeHandler handler);
    // One operation on the operands' addresses: for two operands a = left, b = right, r = result;
    // for assignments a = source, r = destination (b unused).
    static inline void Run(mscEInlineOp op, const void* a, const void* b, void* r) __attribute__((always_inline));
    static bool IsAssignment(mscEInlineOp op) { return op >= mscINLINE_FIRST_ASSIGN; }
    static bool IsStringOp(mscEInlineOp op) { return op >= mscINLINE_STR_ADD; }
};

namespace mscInline
{
inline int32_t S32(const void* value)
{
    int32_t v;
    std::memcpy(&v, value, 4);
    return v;
}
inline float F32(const void* value)
{
    float v;
    std::memcpy(&v, value, 4);
    return v;
}
inline bool Bool(const void* value)
{
    return *static_cast<const uint8_t*>(value) != 0;
}
inline void SetS32(void* place, int32_t v)
{
    std::memcpy(place, &v, 4);
}
inline void SetF32(void* place, float v)
{
    std::memcpy(place, &v, 4);
}
inline void SetBool(void* place, bool v)
{
    *static_cast<uint8_t*>(place) = v ? 1 : 0; // the first byte only
}
// Arithmetic of the s32 natives: wrapping at 32 bits; a division by 0 gives 0, INT_MIN / -1 INT_MIN.
inline int32_t Wrap(uint32_t v)
{
    return static_cast<int32_t>(v);
}
inline int32_t Divide(int32_t left, int32_t right)
{
    if (right == 0)
        return 0;
    if (left == INT_MIN && right == -1)
        return INT_MIN;
    return left / right;
}
} // namespace mscInline

inline void mscInlineOps::Run(mscEInlineOp op, const void* a, const void* b, void* r)
{
    using namespace mscInline;
    switch (op)
    {
    case mscINLINE_S32_ADD: SetS32(r, Wrap(uint32_t(S32(a)) + uint32_t(S32(b)))); break;
    case mscINLINE_S32_SUB: SetS32(r, Wrap(uint32_t(S32(a)) - uint32_t(S32(b)))); break;
    case mscINLINE_S32_MUL: SetS32(r, Wrap(uint32_t(S32(a)) * uint32_t(S32(b)))); break;
    case mscINLINE_S32_DIV: SetS32(r, Divide(S32(a), S32(b))); break;
    case mscINLINE_S32_EQ: SetBool(r, S32(a) == S32(b)); break;
    case mscINLINE_S32_NE: SetBool(r, S32(a) != S32(b)); break;
    case mscINLINE_S32_LT: SetBool(r, S32(a) < S32(b)); break;
    case mscINLINE_S32_LE: SetBool(r, S32(a) <= S32(b)); break;
    case mscINLINE_S32_GT: SetBool(r, S32(a) > S32(b)); break;
    case mscINLINE_S32_GE: SetBool(r, S32(a) >= S32(b)); break;
    case mscINLINE_F32_ADD: SetF32(r, F32(a) + F32(b)); break;
    case mscINLINE_F32_SUB: SetF32(r, F32(a) - F32(b)); break;
    case mscINLINE_F32_MUL: SetF32(r, F32(a) * F32(b)); break;
    case mscINLINE_F32_DIV: SetF32(r, F32(b) == 0.0f ? 0.0f : F32(a) / F32(b)); break;
    case mscINLINE_F32_EQ: SetBool(r, F32(a) == F32(b)); break;
    case mscINLINE_F32_NE: SetBool(r, F32(a) != F32(b)); break;
    case mscINLINE_F32_LT: SetBool(r, F32(a) < F32(b)); break;
    case mscINLINE_F32_LE: SetBool(r, F32(a) <= F32(b)); break;
    case mscINLINE_F32_GT: SetBool(r, F32(a) > F32(b)); break;
    case mscINLINE_F32_GE: SetBool(r, F32(a) >= F32(b)); break;
    case mscINLINE_BOOL_AND: SetBool(r, Bool(a) && Bool(b)); break;
    case mscINLINE_BOOL_OR: SetBool(r, Bool(a) || Bool(b)); break;
    case mscINLINE_S32_ASSIGN: SetS32(r, S32(a)); break;
    case mscINLINE_S32_ADD_ASSIGN: SetS32(r, Wrap(uint32_t(S32(r)) + uint32_t(S32(a)))); break;
    case mscINLINE_S32_SUB_ASSIGN: SetS32(r, Wrap(uint32_t(S32(r)) - uint32_t(S32(a)))); break;
    case mscINLINE_S32_MUL_ASSIGN: SetS32(r, Wrap(uint32_t(S32(r)) * uint32_t(S32(a)))); break;
    case mscINLINE_S32_DIV_ASSIGN: SetS32(r, Divide(S32(r), S32(a))); break;
    case mscINLINE_F32_ASSIGN: SetS32(r, S32(a)); break; // the 4 bytes copied
    case mscINLINE_F32_ADD_ASSIGN: SetF32(r, F32(r) + F32(a)); break;
    case mscINLINE_F32_SUB_ASSIGN: SetF32(r, F32(r) - F32(a)); break;
    case mscINLINE_F32_MUL_ASSIGN: SetF32(r, F32(r) * F32(a)); break;
    case mscINLINE_F32_DIV_ASSIGN: SetF32(r, F32(r) / F32(a)); break; // IEEE result on 0
    case mscINLINE_BOOL_ASSIGN: *static_cast<uint8_t*>(r) = *static_cast<const uint8_t*>(a); break;
    default: break;
    }
}
