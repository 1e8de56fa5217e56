/*
 * Implements the kxBool type on the first byte of its slot. New allocates a single byte although
 * the record's size is 4, so handlers must access these values as bytes: a 4-byte write would run
 * past a value made by New. Results go through mscSetBool, which stores 0 or 1, while assignment
 * from another kxBool copies the byte unchanged.
 */
#include "KXLIB/script/mscWrapKxBool.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscWrapValue.h"

#include <cstring>

namespace
{
void* New()
{
    // Zeroed: a global the script reads before writing it reads 0 on every machine.
    void* value = kxALLOC(1, 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    if (value)
        std::memset(value, 0, 1);
    return value;
}

void ToText(const void* value, kxString& out)
{
    out = *static_cast<const uint8_t*>(value) != 0 ? "1" : "0";
}

// The byte is not reduced to 0 or 1, so the two equality tests depend on slots holding exactly
// those values.
uint8_t Byte(void** top, int32_t offset)
{
    return *static_cast<const uint8_t*>(top[offset]);
}

// Two operands: result top[-1], left top[-2], right top[-3].
void OpAnd(void** top) { mscSetBool(top, -1, mscBoolOf(top, -2) && mscBoolOf(top, -3)); }
void OpOr(void** top) { mscSetBool(top, -1, mscBoolOf(top, -2) || mscBoolOf(top, -3)); }
// Assignments: destination top[-1], source top[-2].
void OpAssign(void** top) { *static_cast<uint8_t*>(top[-1]) = Byte(top, -2); }
// Compares the whole integer with 0 before storing: 256 gives 1, although its low byte is 0.
void OpAssignS32(void** top) { mscSetBool(top, -1, mscArg<int32_t>(top, -2) != 0); }
void TestEqual(void** top) { mscSetBool(top, -1, Byte(top, -2) == Byte(top, -3)); }
void TestNotEqual(void** top) { mscSetBool(top, -1, Byte(top, -2) != Byte(top, -3)); }
}

void mscWrapKxBool::CreateType(mscTypeCtrl& types)
{
    types.CreateType(kxString("kxBool"), 1, ToText);
    types.AddAlias(kxString("kxBool"), kxString("bool"));
}

void mscWrapKxBool::DeclareNatives(mscTypeCtrl& types, mscFunctionCtrl& functions)
{
    mscTypeRecord& record = types.GetType(types.GetTypeIndex("kxBool"));
    record.New = New;
    record.size = 4;

    struct Native
    {
        const char* name;
        const char* param1;
        mscNativeHandler handler;
    };
    static const Native natives[] = {
        {"OpAnd", "kxBool", OpAnd},
        {"OpOr", "kxBool", OpOr},
        {"OpAssign", "kxBool", OpAssign},
        {"OpAssign", "s32", OpAssignS32},
        {"TestEqual", "kxBool", TestEqual},
        {"TestNotEqual", "kxBool", TestNotEqual},
    };
    // Each row returns kxBool, takes kxBool first and is an operator, so the table lists only the
    // second parameter's type.
    for (const Native& n : natives)
        functions.SetNative(functions.Declare(n.name, "kxBool", "kxBool", n.param1, 1), n.handler);
}
