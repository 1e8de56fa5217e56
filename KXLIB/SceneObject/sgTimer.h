#pragma once
// The scene's clock: the current time in milliseconds. One timer is the global scene timer, which
// particle nodes read; it is null until a graph helper or the game's level sets it.
class sgTimer
{
public:
    virtual double GetTime(); // the engine clock's milliseconds; 0 without an engine clock
    virtual ~sgTimer() = default;

    static sgTimer* s_GetGlobal() { return s_global; }
    static void s_SetGlobal(sgTimer* timer) { s_global = timer; } // not owned

private:
    static inline sgTimer* s_global = nullptr;
};
