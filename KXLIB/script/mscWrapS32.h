#pragma once
// The script type s32 (alias "int"): a 32-bit signed integer, with its operator natives. Arithmetic
// wraps at 32 bits; a division by 0 gives 0.
class mscTypeCtrl;
class mscFunctionCtrl;

class mscWrapS32
{
public:
    static void CreateType(mscTypeCtrl& types); // "s32", alias "int"
    // Fills the type record (New, size 4) and declares and binds the natives, in their fixed order.
    static void DeclareNatives(mscTypeCtrl& types, mscFunctionCtrl& functions);
};
