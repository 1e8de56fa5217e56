/*
 * Keeps one process-wide integer behind a setter and a getter, unlocked.
 */
#include "KXLIB/Graph3D/Mesh/mshGlobals.h"

namespace
{
int32_t s_word = 0;
} // namespace

void mshSetGlobalWord(int32_t value)
{
    s_word = value;
}

int32_t mshGetGlobalWord()
{
    return s_word;
}
