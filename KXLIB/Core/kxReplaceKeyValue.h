#pragma once
// Rewrites the value of one key inside the text of a settings file, leaving the rest of the text as
// it stands, so that a setting can be saved back without rebuilding the file. The key must stand at
// the start of a line (after any blanks) as a whole word followed by a blank; the next word is the
// value. A shorter value is padded with spaces (the text never shrinks); a longer one grows the
// text. False, text untouched, when no line has the key or no value word follows it.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

bool kxReplaceKeyValue(kxString& text, const char* key, const char* value);
bool kxReplaceKeyValueFloat(kxString& text, const char* key, float value); // "%f"
bool kxReplaceKeyValueInt(kxString& text, const char* key, int32_t value); // "%d"
