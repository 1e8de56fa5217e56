#pragma once
// The graphics layer's console commands (names starting with "mg"): statistics on and off, the clear
// colour, the requested display mode and the window. Mode commands change the requested mode only;
// it takes effect at the next device creation. Arguments separated by commas arrive as one word.
// A number (after blanks, an optional '-') that does not start with a digit leaves the command
// undone, reported on channel -1.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class kxInstruction;
struct kxInstructionDecl;

// The table, ended by "mgEndOfList" with a null handler.
const kxInstructionDecl* mgGetEngineCommands();
// Registers the table's records up to its first null handler; the count registered.
int32_t mgRegisterEngineCommands(kxInstruction& table);

// Reads a command's argument text: numbers (each followed by one separator character, skipped) and
// quoted texts (the characters between the next two double quotes, the character after them skipped).
class mgCommandArgs
{
public:
    explicit mgCommandArgs(const char* text) : m_text(text ? text : ""), m_at(m_text) {}
    bool ReadNumber(int32_t& value); // false when no digit starts it
    bool ReadQuoted(kxString& value); // false without two quotes
    bool AtEnd() const { return *m_at == '\0'; }
    char Peek() const { return *m_at; }

private:
    const char* m_text;
    const char* m_at;
};
