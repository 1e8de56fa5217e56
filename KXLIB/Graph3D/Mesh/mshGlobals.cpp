#include "KXLIB/Graph3D/Mesh/mshGlobals.h"

namespace
{
uint8_t s_switch = 0;
int32_t s_word = 0;
} // namespace

void mshSetGlobalSwitch(uint8_t value)
{
    s_switch = value;
}

void mshSetGlobalWord(int32_t value)
{
    s_word = value;
}

uint8_t mshGetGlobalSwitch()
{
    return s_switch;
}

int32_t mshGetGlobalWord()
{
    return s_word;
}
