#pragma once
// The text of a string property of the mission settings' configuration: empty when the settings, the
// property or a string type is missing.
#include "KXLIB/Core/kxStringBasic.h"

kxString vpMissionString(const char* group, const char* key);
