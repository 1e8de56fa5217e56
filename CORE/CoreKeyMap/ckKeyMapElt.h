#pragma once
// One key binding of the key mapper: an action name on a virtual key, with the key event that fires
// it and the modifiers it needs. The cursors read the down field of an action's record to know
// whether its key is held.
#include <cstdint>

// Called when a binding fires: the binding's virtual key and the user data given with the callback.
using ckKeyMapCallback = void (*)(uint32_t keyCode, void* userData);

// Key events of a binding.
enum ckEKeyEvent : int32_t
{
    ckKEY_REPEAT = 0, // at the press, then once per Update while the key is held
    ckKEY_UP = 1,     // at the release
    ckKEY_DOWN = 2,   // at the press
};

// Modifier bits; a binding needs the OR of its two modifier fields, exactly.
enum : int32_t
{
    ckMOD_CONTROL = 1,
    ckMOD_ALT = 2,
    ckMOD_SHIFT = 4,
};

struct ckKeyMapElt
{
    static constexpr int32_t MAX_NAME = 14; // characters of an action name, without the terminator

    char actionName[16] = {};            // zero-terminated, compared exactly
    uint16_t key = 0;                    // virtual key of the binding
    int32_t down = 0;                    // 1 while the bound key is held
    int32_t event = ckKEY_DOWN;          // ckEKeyEvent
    int32_t firstModifier = 0;           // ckMOD_* bits
    int32_t secondModifier = 0;          // ckMOD_* bits
    ckKeyMapCallback callback = nullptr; // null until bound; a null callback is not called
    void* userData = nullptr;            // handed to the callback

    int32_t GetModifiers() const { return firstModifier | secondModifier; } // the modifiers required
};
