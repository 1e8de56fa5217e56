#include "VIEW/ViewWorld/vwMainInterface.h"

#include "CORE/CoreConsole/ccConsole.h"

void vwMainInterface::s_OnWindowMessage(uint32_t, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    if (message != plWM_KEYDOWN)
        return;
    if (ccConsole* console = ccConsole::s_GetConsole())
        console->OnKeyDown(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
}
