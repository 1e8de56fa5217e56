#pragma once
// Registration of the script value types and their natives, in the fixed order that gives the
// built-in type indices (void 0, f32 1, s32 2, kxBool 3, kxString 4): the types with their aliases,
// then the natives of f32, s32, kxBool and kxString. Run once by the script system's start-up, before
// the engine's other built-in natives.
class mscTypeCtrl;
class mscFunctionCtrl;

void mscRegisterValueTypes(mscTypeCtrl& types, mscFunctionCtrl& functions);
