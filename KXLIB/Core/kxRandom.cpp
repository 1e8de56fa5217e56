/*
 * Unsigned wraparound steps the state; draws use its better-mixed upper bits.
 */
#include "KXLIB/Core/kxRandom.h"

int32_t kxRandom::Next()
{
    m_state = m_state * 214013u + 2531011u;
    return static_cast<int32_t>((m_state >> 16) & 0x7FFFu);
}

int32_t kxRandom::NextBelow(int32_t n)
{
    return n <= 0 ? 0 : Next() % n;
}
