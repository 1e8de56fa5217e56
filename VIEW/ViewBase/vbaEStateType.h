#pragma once
// The view states of the interface (vwStateManager).
#include <cstdint>

enum vbaEStateType : int32_t
{
    vbaSTATE_PLAY = 0,
    vbaSTATE_BRIEFING = 1,
    vbaSTATE_SCORING = 2,
    vbaSTATE_BUY = 3,
    vbaSTATE_CINEMATICS = 4,
    vbaSTATE_GENERIC_PAGE = 5, // a menu or in-game page, named
    vbaSTATE_OCCUPATION = 6,   // painting the grid's occupation
    vbaSTATE_STORY = 7,
    vbaSTATE_NONE = 8,         // no state current
};
