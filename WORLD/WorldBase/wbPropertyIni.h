#pragma once
// The INI side shared by the typed properties: a property lives in section group, key name. Reads
// look the key up through the file's heritage first and do nothing when it is missing; writes need a
// kxIniEditable.
#include "KXLIB/Core/kxStringBasic.h"

class kxINI;
class wpProperty;

// True when the key exists (its own section, "#DEFAULT", then the parents); out then holds its value,
// expanded (kxINI::GetValue with currentText as the default). False, out untouched, otherwise.
bool wbIniReadText(kxINI* ini, const wpProperty& property, const kxString& currentText, kxString& out);
// True when the key exists (as above); the caller then reads it with a typed getter.
bool wbIniHasKey(kxINI* ini, const wpProperty& property);
// Writes text under the property's key. False (reported) when ini is null or not editable.
bool wbIniWriteText(kxINI* ini, const wpProperty& property, const kxString& text);
