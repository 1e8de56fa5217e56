/*
 * Registers the built-in types first and their natives afterwards, because signatures name types
 * across the wrappers: f32 has an assignment from s32 and tests returning kxBool, both registered
 * after it.
 */
#include "KXLIB/script/mscWrapTypes.h"

#include "KXLIB/script/mscFunctionCtrl.h"
#include "KXLIB/script/mscInlineOps.h"
#include "KXLIB/script/mscWrapF32.h"
#include "KXLIB/script/mscWrapKXString.h"
#include "KXLIB/script/mscWrapKxBool.h"
#include "KXLIB/script/mscWrapS32.h"

namespace
{
void* NewVoid()
{
    return nullptr; // void makes no value
}
}

void mscRegisterValueTypes(mscTypeCtrl& types, mscFunctionCtrl& functions)
{
    const int32_t voidIndex = types.CreateType(kxString("void"), 1, nullptr);
    types.GetType(voidIndex).New = NewVoid;
    mscWrapF32::CreateType(types);
    mscWrapS32::CreateType(types);
    mscWrapKxBool::CreateType(types);
    mscWrapKXString::CreateType(types);
    mscWrapF32::DeclareNatives(types, functions);
    mscWrapS32::DeclareNatives(types, functions);
    mscWrapKxBool::DeclareNatives(types, functions);
    mscWrapKXString::DeclareNatives(types, functions);
    // Comes last, once the operators of all four types are declared and bound.
    mscInlineOps::RegisterBuiltIns(functions); // the interpreter runs these operators in place
}
