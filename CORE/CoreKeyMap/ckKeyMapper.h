#pragma once
// The key mapper: binds named actions to keys. The bindings come from a text file (one a line: the
// action name, the key event "KeyRepeat", "KeyUp" or "KeyDown", the key name and up to two modifiers
// "+Shift", "+Control", "+Alt"; "//" starts a comment); the code then attaches callbacks to action
// names. The interface feeds it every key-down and key-up message and calls Update once a frame.
//
// One action may sit on several keys (several records of the same name) and one key may serve several
// actions. A binding fires only when the held modifiers equal its own exactly. Action names are
// compared exactly (case matters). Main thread only.
//
// Callbacks may bind, unbind and add bindings while they run; a binding added during a key message
// takes part from the next message on.
#include "CORE/CoreKeyMap/ckKeyMapElt.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class ckKeyMapper : public kxVector<ckKeyMapElt>
{
public:
    static constexpr uint32_t RESERVED = 100; // records reserved at creation

    ckKeyMapper();

    // Appends the bindings of the file (pak first, then disk, read as text). A file that cannot be
    // opened adds nothing, silently. Each malformed line is reported on channel -1 and skipped (fewer
    // than three words) or completed with 0 (unknown event, key or modifier name). Always true.
    //
    // Key names: one character is lower-cased and taken as the US-layout key that types it; when that
    // key needs Shift, Ctrl or Alt (a symbol such as '+'), the binding requires that modifier too. A
    // character that no key types is an unknown name. Longer names come from the table of named keys
    // (the arrows "Fl\350cheGauche" ..., "Pad+", "F1", ...), compared exactly as Windows-1252 bytes
    // (\350 is e grave).
    bool Load(const char* path);

    // Appends a binding, not down and without callback. False, reported on channel -1, when the name
    // is longer than ckKeyMapElt::MAX_NAME characters (null counts as empty).
    bool AddBinding(const char* actionName, uint16_t key, int32_t event, int32_t firstModifier,
                    int32_t secondModifier);
    // Sets the callback and user data of every record of that name. False, reported on channel -1,
    // when no record has that name.
    bool BindAction(const char* actionName, ckKeyMapCallback callback, void* userData);
    // Clears the callback and user data of every record of that name; false, reported, when none.
    bool UnbindAction(const char* actionName);
    // The first record of that name, or null (nothing reported).
    ckKeyMapElt* FindAction(const char* actionName);

    // A key-down message with the Shift, Alt and Control states of the moment. Every record of the key
    // that is not already down becomes down (the platform's auto-repeat presses are ignored) and fires
    // when it is a key-down or repeat binding whose modifiers match.
    void OnKeyDown(uint16_t key, bool shift, bool alt, bool control);
    // A key-up message: every record of the key becomes up and fires when it is a key-up binding whose
    // modifiers match.
    void OnKeyUp(uint16_t key, bool shift, bool alt, bool control);
    // Once a frame: fires every repeat binding that is down and whose modifiers match the keyboard's
    // current Shift, Alt and Control states.
    void Update();

    // The ckMOD_* bits of a keyboard state.
    static int32_t s_ModifierBits(bool shift, bool alt, bool control);
};
