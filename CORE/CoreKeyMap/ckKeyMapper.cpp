/*
 * Turns key messages into callbacks through a flat list of records, the mapper itself. Load parses
 * text into AddBinding calls, BindAction attaches callbacks by name, and the message methods
 * search by key. Bindings must be in the list before BindAction, which changes only the records
 * present; one added later starts without a callback. The down field is the state the input
 * methods share: OnKeyDown sets it, OnKeyUp clears it, and Update reads it to repeat held keys.
 */
#include "CORE/CoreKeyMap/ckKeyMapper.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "PLATFORM/System/plKeyboard.h"

#include <cstring>

namespace
{
struct NamedValue
{
    const char* name;
    int32_t value;
};

constexpr NamedValue kEvents[] = {
    {"KeyRepeat", ckKEY_REPEAT},
    {"KeyUp", ckKEY_UP},
    {"KeyDown", ckKEY_DOWN},
};

constexpr NamedValue kModifiers[] = {
    {"+Shift", ckMOD_SHIFT},
    {"+Control", ckMOD_CONTROL},
    {"+Alt", ckMOD_ALT},
};

// Named keys, as Windows-1252 bytes (the file's code page): \350 is e grave, \351 e acute.
constexpr NamedValue kKeys[] = {
    {"Fl\350cheGauche", 37},
    {"Fl\350cheDroit", 39},
    {"Fl\350cheHaut", 38},
    {"Fl\350cheBas", 40},
    {"Espace", 32},
    {"Esc", 27},
    {"Back", 8},
    {"Tab", 9},
    {"CapsLock", 20},
    {"Entr\351e", 13},
    {"Pause", 19},
    {"Fin", 35},
    {"PageDown", 34},
    {"Pad+", 107},
    {"Pad-", 109},
    {"Pad0", 96},
    {"Pad1", 97},
    {"Pad2", 98},
    {"Pad3", 99},
    {"Pad4", 100},
    {"Pad5", 101},
    {"Pad6", 102},
    {"Pad7", 103},
    {"Pad8", 104},
    {"Pad9", 105},
    {"ControlD", 163},
    {"ControlG", 162},
    {"ShiftD", 161},
    {"ShiftG", 160},
    {"F1", 112},
    {"F2", 113},
    {"F3", 114},
    {"F4", 115},
    {"F5", 116},
    {"F6", 117},
    {"F7", 118},
    {"F8", 119},
    {"F9", 120},
    {"F10", 121},
    {"F11", 122},
    {"F12", 123},
    {"Insert", 45},
    {"Suppr", 46},
    {"Home", 36},
    {"PageUp", 33},
};

// The value of an exactly matching name; false when none matches.
template <size_t N>
bool Lookup(const NamedValue (&table)[N], const char* name, int32_t* value)
{
    // The value is not written on a miss, so the callers preset it to 0.
    for (const NamedValue& entry : table)
    {
        if (std::strcmp(entry.name, name) == 0)
        {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

int32_t EventOf(const kxString& word)
{
    int32_t value = 0;
    // An unknown word leaves 0, which equals ckKEY_REPEAT, so the line still yields a repeat
    // binding.
    if (!Lookup(kEvents, word.GetText(), &value))
        kxERROR(kxERR_FAILED, "Unknown KeyMapper EventName : '%s'", word.GetText());
    return value;
}

int32_t ModifierOf(const kxString& word)
{
    int32_t value = 0;
    // An unknown word adds no modifier bit, so the binding is kept without that requirement.
    if (!Lookup(kModifiers, word.GetText(), &value))
        kxERROR(kxERR_FAILED, "Unknown KeyMapper ModifierName : '%s'", word.GetText());
    return value;
}

// The virtual key of a key name; *modifiers receives the ckMOD_* bits that the key needs to type a
// one-character name (Shift for '+'). 0 and no modifier for an unknown name (reported).
uint16_t KeyOf(const kxString& word, int32_t* modifiers)
{
    *modifiers = 0;
    // The table holds no one-character names, so the length alone decides between keyboard scan
    // and table.
    if (word.GetLength() == 1)
    {
        char c = word[0];
        // Without lower-casing, "A" would come back with the Shift state and the binding would
        // require Shift; this way "A" and "a" bind the same plain key.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const int16_t scan = plVkKeyScan(c);
        // -1 means that no key types the character; control then falls through to the error report
        // at the end.
        if (scan != -1)
        {
            // The key in the low byte, the shift state it needs in the high byte: a record compares
            // only the key with the key messages, so the shift state becomes required modifiers.
            const int shiftState = (static_cast<uint16_t>(scan) >> 8) & 0xFF;
            // On the US layout '+' scans as 0x01BB: key 0xBB in the low byte, Shift in the high
            // byte.
            if (shiftState & plKEYSCAN_SHIFT)
                *modifiers |= ckMOD_SHIFT;
            if (shiftState & plKEYSCAN_CTRL)
                *modifiers |= ckMOD_CONTROL;
            if (shiftState & plKEYSCAN_ALT)
                *modifiers |= ckMOD_ALT;
            return static_cast<uint16_t>(scan & 0xFF);
        }
    }
    else
    {
        int32_t value = 0;
        if (Lookup(kKeys, word.GetText(), &value))
            return static_cast<uint16_t>(value);
    }
    kxERROR(kxERR_FAILED, "Unknown KeyMapper KeyName : '%s'", word.GetText());
    return 0;
}

// The whole file as one text; empty when it cannot be opened. A zero byte ends the text there.
kxString ReadText(const char* path)
{
    kxString text;
    kxFile file;
    if (!file.Open(kxString(path), kxString("rt")))
        return text;
    const uint32_t size = file.GetSize();
    if (size == 0)
        return text;
    // The extra byte leaves room for the terminator when the whole size is read. A read may also
    // deliver fewer bytes, so the terminator goes after the count actually received.
    kxVector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    const uint32_t got = file.Read(buffer.data(), 1, size);
    buffer[got] = '\0';
    text = buffer.data();
    return text;
}

bool NameEquals(const ckKeyMapElt& record, const char* name)
{
    return std::strcmp(record.actionName, name) == 0;
}
} // namespace

ckKeyMapper::ckKeyMapper()
{
    // Beyond this many records an added binding can move the list, so a pointer from FindAction
    // must not be kept across AddBinding.
    reserve(RESERVED);
}

bool ckKeyMapper::Load(const char* path)
{
    if (!path)
        path = "";
    kxString text = ReadText(path);
    // Comments go first, so that a line holding nothing else is blank by the time blank lines are
    // removed and is not reported as malformed.
    text.StripComment("//");
    text.RemoveBlankLines();

    int32_t pos = 0;
    kxString line;
    while (line.CopyUntil(text, pos, '\n'))
    {
        line.TrimRightAll();
        kxString words[5];
        int32_t count = 0;
        int32_t wordPos = 0;
        // Words after the fifth are ignored. "Jump KeyDown Espace +Shift" gives count 4: event 2,
        // key 32, first modifier 4, second modifier 0.
        while (count < 5 && words[count].CopyNextToken(line, wordPos))
            ++count;
        if (count < 3)
        {
            kxERROR(kxERR_FAILED, "Invalid ckKeyMapper config file %s. Line '%s'", path, line.GetText());
            continue;
        }
        const int32_t event = EventOf(words[1]);
        int32_t keyModifiers = 0;
        const uint16_t key = KeyOf(words[2], &keyModifiers);
        // The modifiers the key itself needs can share this field, because matching uses the OR of
        // both fields. '+' with "+Control" gives 4 | 1 = 5, so both must be held.
        const int32_t firstModifier = (count > 3 ? ModifierOf(words[3]) : 0) | keyModifiers;
        const int32_t secondModifier = count > 4 ? ModifierOf(words[4]) : 0;
        // The result is not needed: a name that is too long has been reported there, and loading
        // goes on with the next line.
        AddBinding(words[0].GetText(), key, event, firstModifier, secondModifier);
    }
    return true;
}

bool ckKeyMapper::AddBinding(const char* actionName, uint16_t key, int32_t event, int32_t firstModifier,
                             int32_t secondModifier)
{
    if (!actionName)
        actionName = "";
    const size_t length = std::strlen(actionName);
    if (length > static_cast<size_t>(ckKeyMapElt::MAX_NAME))
    {
        kxERROR(kxERR_FAILED, "KeyMapper Action Name too long '%s' (max %d)", actionName,
                ckKeyMapElt::MAX_NAME);
        return false;
    }
    ckKeyMapElt record;
    // Copies no terminator; the zero-filled 16-byte array supplies it, as at most 14 characters
    // get this far.
    std::memcpy(record.actionName, actionName, length);
    record.key = key;
    record.event = event;
    record.firstModifier = firstModifier;
    record.secondModifier = secondModifier;
    push_back(record);
    return true;
}

bool ckKeyMapper::BindAction(const char* actionName, ckKeyMapCallback callback, void* userData)
{
    if (!actionName)
        actionName = "";
    bool found = false;
    // Runs to the end instead of stopping at the first match, because an action may have a record
    // for each of several keys.
    for (ckKeyMapElt& record : *this)
    {
        if (NameEquals(record, actionName))
        {
            record.callback = callback;
            record.userData = userData;
            found = true;
        }
    }
    if (!found)
        kxERROR(kxERR_FAILED, "KeyMapper Error : ActionName '%s' not found", actionName);
    return found;
}

bool ckKeyMapper::UnbindAction(const char* actionName)
{
    // The records stay in the list and go on tracking their keys; they merely have nothing to
    // call.
    return BindAction(actionName, nullptr, nullptr);
}

ckKeyMapElt* ckKeyMapper::FindAction(const char* actionName)
{
    if (!actionName)
        actionName = "";
    for (ckKeyMapElt& record : *this)
    {
        // For an action on several keys, the down field of this record tells only about the first
        // key.
        if (NameEquals(record, actionName))
            return &record;
    }
    return nullptr;
}

int32_t ckKeyMapper::s_ModifierBits(bool shift, bool alt, bool control)
{
    return (shift ? ckMOD_SHIFT : 0) | (alt ? ckMOD_ALT : 0) | (control ? ckMOD_CONTROL : 0);
}

// The loops below go by index and never touch a record after its callback ran: a callback may add
// bindings, which can move the records.

void ckKeyMapper::OnKeyDown(uint16_t key, bool shift, bool alt, bool control)
{
    const int32_t state = s_ModifierBits(shift, alt, control);
    // The count is fixed before any callback runs, which keeps new bindings out of this pass; the
    // extra test against size() covers a list that a callback made shorter.
    const size_t count = size();
    for (size_t i = 0; i < count && i < size(); ++i)
    {
        ckKeyMapElt& record = (*this)[i];
        if (record.key != key || record.down == 1)
            continue;
        // Set before the modifiers are tested, so a key pressed with the wrong modifiers still
        // counts as held. A repeat binding can then start firing from Update once the modifiers
        // match.
        record.down = 1;
        if (record.GetModifiers() != state || (record.event != ckKEY_DOWN && record.event != ckKEY_REPEAT))
            continue;
        if (record.callback)
            record.callback(record.key, record.userData);
    }
}

void ckKeyMapper::OnKeyUp(uint16_t key, bool shift, bool alt, bool control)
{
    const int32_t state = s_ModifierBits(shift, alt, control);
    const size_t count = size();
    for (size_t i = 0; i < count && i < size(); ++i)
    {
        ckKeyMapElt& record = (*this)[i];
        if (record.key != key)
            continue;
        // Cleared whatever the modifiers are; otherwise letting go of Shift before the key would
        // leave a Shift binding down, and its next press would be ignored.
        record.down = 0;
        // The modifiers are those at the release, so a key-up binding with Shift stays silent when
        // Shift was let go first.
        if (record.GetModifiers() != state || record.event != ckKEY_UP)
            continue;
        if (record.callback)
            record.callback(record.key, record.userData);
    }
}

void ckKeyMapper::Update()
{
    // No message brings the modifiers here, so the keyboard is asked; a negative state has the top
    // bit set, meaning the key is held.
    const int32_t state = s_ModifierBits(plGetKeyState(plVK_SHIFT) < 0, plGetKeyState(plVK_MENU) < 0,
                                         plGetKeyState(plVK_CONTROL) < 0);
    const size_t count = size();
    for (size_t i = 0; i < count && i < size(); ++i)
    {
        const ckKeyMapElt& record = (*this)[i];
        if (record.event != ckKEY_REPEAT || record.down != 1 || record.GetModifiers() != state)
            continue;
        if (record.callback)
            record.callback(record.key, record.userData);
    }
}
