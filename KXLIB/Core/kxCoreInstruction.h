#pragma once
// The library's own console instructions and the instruction set-up.
//
// | name            | params | effect                                                             |
// |-----------------|--------|--------------------------------------------------------------------|
// | "kxPrint"       | 1..    | traces the parameters, each followed by one space, on channel -2    |
// | "kxInclude"     | 1..    | runs the instruction file named by the parameters joined by spaces  |
// | "kxDataLibPath" | 1      | appends a folder to the library's data-path list                    |
// | "kxAddZipFile"  | 1      | appends an archive to the library's zip-file list                   |
// | "Help"          | 0..1   | writes the help list to a file of the working folder                |
//
// "Help" writes to "intruction.txt" by default; a name without extension gets ".txt". The file stays
// in the working folder: a name holding a folder, a drive or "..", or naming "." itself, is refused
// with a report on channel -1 and nothing is written.
#include "KXLIB/Core/kxInstruction.h"

// The built-ins, ended by the "kxEndOfList" record.
extern const kxInstructionDecl kxCoreInstruction[];

// First call: creates the global instruction table, registers it in the library's global object
// list and registers the built-ins. A later call only reports "InitDecodeInstruction appelé deux
// fois" on channel 0. Returns the global table (null when it could not be made, after a report).
kxInstruction* kxInitDecodeInstruction();

// True when name is a plain file name of the working folder: no '/', '\' or ':', and not "." or "..".
bool kxIsLocalFileName(const kxString& name);
