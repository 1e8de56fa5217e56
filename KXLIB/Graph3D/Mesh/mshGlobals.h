#pragma once
// A process-wide setting of the mesh layer, set once at start-up before any mesh is loaded (0).
// The modifiers' always-update switch lives with the modifiers (mshModifier.h).
#include <cstdint>

void mshSetGlobalWord(int32_t value);
int32_t mshGetGlobalWord(); // 0 until set
