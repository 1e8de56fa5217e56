/*
 * Connects native handlers with the operation codes the interpreter can run in place.
 * RegisterBuiltIns looks up each table row in the function registry and stores the handler found
 * under its operation code; Find searches that array the other way, from handler to code. Until
 * registration has run, Find answers mscINLINE_NONE for every handler.
 */
#include "KXLIB/script/mscInlineOps.h"

#include "KXLIB/script/mscTypeCtrl.h"


namespace
{
// The name alone does not identify an operator: OpAdd exists for s32, f32 and kxString, so both
// parameter types belong to the key. They stand in declaration order, while byte code passes the
// references reversed (right before left, source before destination).
struct BuiltIn
{
    mscEInlineOp op;
    const char* name;
    uint32_t left;  // parameter types: (left, right) or (destination, source)
    uint32_t right;
};

// Rows may stand in any order, as each carries its own code. An operation without a row would keep
// a null handler and never be found. TestInf names the less-than tests, TestSup the greater-than
// ones.
const BuiltIn s_builtIns[] = {
    {mscINLINE_S32_ADD, "OpAdd", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_SUB, "OpSub", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_MUL, "OpMul", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_DIV, "OpDiv", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_EQ, "TestEqual", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_NE, "TestNotEqual", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_LT, "TestInfStrict", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_LE, "TestInfEqual", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_GT, "TestSupStrict", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_GE, "TestSupEqual", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_F32_ADD, "OpAdd", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_SUB, "OpSub", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_MUL, "OpMul", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_DIV, "OpDiv", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_EQ, "TestEqual", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_NE, "TestNotEqual", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_LT, "TestInfStrict", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_LE, "TestInfEqual", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_GT, "TestSupStrict", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_GE, "TestSupEqual", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_BOOL_AND, "OpAnd", mscTYPE_BOOL, mscTYPE_BOOL},
    {mscINLINE_BOOL_OR, "OpOr", mscTYPE_BOOL, mscTYPE_BOOL},
    {mscINLINE_S32_ASSIGN, "OpAssign", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_ADD_ASSIGN, "OpAddAssign", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_SUB_ASSIGN, "OpSubAssign", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_MUL_ASSIGN, "OpMulAssign", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_S32_DIV_ASSIGN, "OpDivAssign", mscTYPE_S32, mscTYPE_S32},
    {mscINLINE_F32_ASSIGN, "OpAssign", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_ADD_ASSIGN, "OpAddAssign", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_SUB_ASSIGN, "OpSubAssign", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_MUL_ASSIGN, "OpMulAssign", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_F32_DIV_ASSIGN, "OpDivAssign", mscTYPE_F32, mscTYPE_F32},
    {mscINLINE_BOOL_ASSIGN, "OpAssign", mscTYPE_BOOL, mscTYPE_BOOL},
    {mscINLINE_STR_ADD, "OpAdd", mscTYPE_STRING, mscTYPE_STRING},
    {mscINLINE_STR_ASSIGN, "OpAssign", mscTYPE_STRING, mscTYPE_STRING},
};

// Handlers recorded for each operation (the same for every registry made in the process).
mscNativeHandler s_handlers[mscINLINE_COUNT] = {};
}

void mscInlineOps::RegisterBuiltIns(const mscFunctionCtrl& functions)
{
    for (const BuiltIn& b : s_builtIns)
    {
        const uint32_t params[2] = {b.left, b.right};
        const int32_t index = functions.FindByTypes(b.name, params, 2);
        // An entry that is absent, not native or without a handler leaves the slot as it was, so a
        // handler recorded earlier stays known.
        if (index >= 0 && functions.GetEntry(index).kind == mscFUNC_NATIVE && functions.GetEntry(index).handler)
            s_handlers[b.op] = functions.GetEntry(index).handler;
    }
}

mscEInlineOp mscInlineOps::Find(mscNativeHandler handler)
{
    // Needed because unrecorded operations hold null: a null handler would otherwise match the
    // first of them.
    if (!handler)
        return mscINLINE_NONE;
    // Starts past mscINLINE_NONE; if two operations shared a handler, the lower code would be
    // returned.
    for (int32_t op = mscINLINE_NONE + 1; op < mscINLINE_COUNT; ++op)
        if (s_handlers[op] == handler)
            return static_cast<mscEInlineOp>(op);
    return mscINLINE_NONE;
}
