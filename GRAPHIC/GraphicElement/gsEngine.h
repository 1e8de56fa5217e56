#pragma once
// The game's graphics engine: the engine's device object as the game makes it. Start-up allocates
// it on heap 6 "_GRAPHIC", constructs it and registers it in the library's global object list, which
// destroys it at shut-down. What the game adds to the engine comes with the level display.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

class gsEngine : public mgEngineDx
{
public:
    gsEngine();
    ~gsEngine() override;

    // Creates the game's engine on heap 6 and registers it in the global object list; the engine, or
    // null when it could not be allocated or registered (reported by the memory manager or the list).
    static gsEngine* s_Create();
};
