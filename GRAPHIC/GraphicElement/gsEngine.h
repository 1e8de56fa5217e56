#pragma once
// The game's graphics engine: the engine's device object as the game makes it, with callbacks that
// run after every device reset (the cursor manager restores the mouse cursor through one). Start-up
// allocates it on heap 6 "_GRAPHIC", constructs it and registers it in the library's global object
// list, which destroys it at shut-down.
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include <map>

class gsEngine : public mgEngineDx
{
public:
    using ResetCallback = void (*)(void* user);

    gsEngine();
    ~gsEngine() override; // forgets the callbacks, then the engine's destruction

    // Creates the game's engine on heap 6 and registers it in the global object list; the engine, or
    // null when it could not be allocated or registered (reported by the memory manager or the list).
    static gsEngine* s_Create();

    // Registers a callback with its user value; a callback already registered keeps its one entry and
    // takes the new user value. Null is ignored.
    void AddResetCallback(ResetCallback callback, void* user);
    // Forgets the callback when it is registered with this user value (its owner is going away).
    void RemoveResetCallback(ResetCallback callback, void* user);
    const std::map<ResetCallback, void*>& GetResetCallbacks() const { return m_resetCallbacks; }
    // The engine's reset of every device resource first, then each callback with its user value, in
    // the order of the callbacks' addresses.
    void OnResetDevice() override;

private:
    std::map<ResetCallback, void*> m_resetCallbacks;
};
