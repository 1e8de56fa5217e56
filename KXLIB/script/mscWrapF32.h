#pragma once
// The script type f32 (alias "float"): an IEEE single, with its operator natives and the math natives
// (angles in radians, or degrees for the *Deg forms).
class mscTypeCtrl;
class mscFunctionCtrl;

class mscWrapF32
{
public:
    static void CreateType(mscTypeCtrl& types); // "f32", alias "float"
    // Fills the type record (New, size 4) and declares and binds the natives, in their fixed order.
    static void DeclareNatives(mscTypeCtrl& types, mscFunctionCtrl& functions);
};
