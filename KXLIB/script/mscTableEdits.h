#pragma once
// A count of the edits to what a running script reads through addresses it keeps: the byte code, the
// function table, the global variables, the type records and the break hooks. Each of those tables
// notes its edits here, so the interpreter re-reads its copies after a native only when the count
// moved (a native may compile, declare or install a debugger, however rarely). Main thread only.
#include <cstdint>

inline uint32_t g_mscTableEdits = 0;

inline void mscNoteTableEdit()
{
    ++g_mscTableEdits;
}
