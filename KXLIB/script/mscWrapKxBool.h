#pragma once
// The script type kxBool (alias "bool"): a 4-byte slot of which the first byte holds 0 or 1; a value
// is true when that byte is not 0. && and || are natives called after both operands were computed.
class mscTypeCtrl;
class mscFunctionCtrl;

class mscWrapKxBool
{
public:
    static void CreateType(mscTypeCtrl& types); // "kxBool", alias "bool"
    // Fills the type record (New of 1 byte, size 4) and declares and binds the natives.
    static void DeclareNatives(mscTypeCtrl& types, mscFunctionCtrl& functions);
};
