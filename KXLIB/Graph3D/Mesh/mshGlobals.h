#pragma once
// Two process-wide settings of the mesh layer, set once at start-up before any mesh is loaded
// (switch 1, word 0).
#include <cstdint>

void mshSetGlobalSwitch(uint8_t value);
void mshSetGlobalWord(int32_t value);
uint8_t mshGetGlobalSwitch(); // 0 until set
int32_t mshGetGlobalWord();   // 0 until set
