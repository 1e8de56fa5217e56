#pragma once
// The script type kxString (alias "Str"): a kxString object in place, built empty (without buffer)
// and destroyed by its owner. Comparisons ignore letter case.
class mscTypeCtrl;
class mscFunctionCtrl;

class mscWrapKXString
{
public:
    static void CreateType(mscTypeCtrl& types); // "kxString", alias "Str"
    // Fills the type record (New, Construct, Destroy, size 12) and declares and binds the natives.
    static void DeclareNatives(mscTypeCtrl& types, mscFunctionCtrl& functions);
};
