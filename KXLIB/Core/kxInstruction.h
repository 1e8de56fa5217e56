#pragma once
// The console instruction table: lower-cased instruction names mapped to a callback, a parameter
// range and a help text. An instruction is a line of blank-separated words; the first names the
// instruction, the others are its parameters. Modules declare their instructions in static arrays
// of declaration records (ended by a record named "kxEndOfList" with a null callback) and register
// them at start-up; the table also runs instruction files and writes the help list.
//
// One global table exists once the library's instruction set-up has run (kxInitDecodeInstruction in
// kxCoreInstruction.h); it lives in the library's global object list. Main thread only.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxStringHashMap.h"

#include <cstdint>

class kxVString;
class kxInstruction;

kxInstruction* kxInitDecodeInstruction(); // kxCoreInstruction.h

// Callbacks receive the words of the line; the first word is the instruction name as typed.
using kxInstructionCallback = void (*)(const kxVString& words);
using kxInstructionCallbackWithData = void (*)(const kxVString& words, void* userData);

// Declaration record, first form. The table copies what it keeps: the record may be a temporary.
struct kxInstructionDecl
{
    char name[32];                  // zero-terminated
    kxInstructionCallback callback; // null only in the "kxEndOfList" record
    int32_t minParams;
    int32_t maxParams;              // -1: no limit
    char help[256];                 // zero-terminated
};

// Declaration record, second form: the callback also receives the record's user data (a console
// command's context).
struct kxInstructionDeclWithData
{
    char name[32];
    kxInstructionCallbackWithData callback;
    int32_t minParams;
    int32_t maxParams;
    void* userData;
    char help[256];
};

// One registered instruction.
struct kxInstructionDesc
{
    kxInstructionCallback callback;                 // first form, else null
    kxInstructionCallbackWithData callbackWithData; // second form, else null
    int32_t minParams;
    int32_t maxParams;
    void* userData; // null in the first form
    char help[256]; // the declaration's help text, copied (zero-terminated, cut at 255 bytes)
};

class kxInstruction : public kxGlobalObject
{
public:
    static constexpr uint32_t BUCKETS = 193;
    static constexpr int32_t MAX_FILE_DEPTH = 16; // instruction files running inside one another

    kxInstruction();
    ~kxInstruction() override; // frees every descriptor; clears the global pointer when it is this table

    // The global table; null until the instruction set-up has run (kxInitDecodeInstruction).
    static kxInstruction* s_GetInstance() { return s_instance; }

    // Stores the record under its lower-cased name, replacing an instruction registered earlier under
    // the same name. False (reported on channel -1) for a record without callback or without name.
    bool Register(const kxInstructionDecl& record);
    bool RegisterWithData(const kxInstructionDeclWithData& record);
    // Registers each record of an array up to its "kxEndOfList" record; the count registered.
    int32_t RegisterList(const kxInstructionDecl* records);

    // Runs one line. False without report for a line without words; false after a report on channel
    // -2 for an unknown name ("Code inconnu: %s") and for a parameter count outside the instruction's
    // range. True when the callback ran.
    bool Execute(const kxString& line);
    // Runs an instruction file: "//" comments and blank lines dropped, then each line executed; a
    // failing line does not stop the file. False only when the file cannot be read ("Can't read %s"
    // on channel -1) or when files are nested more than MAX_FILE_DEPTH deep (reported on channel -1).
    bool ExecuteFile(const kxString& path);

    // The help list, one line per instruction sorted without regard to case: the name padded to 20
    // characters, " (min,max) ", spaces up to column 32, the help text and a LF. out is cleared first.
    void GetHelp(kxString& out) const;
    // Writes the help list to a file (text mode); false, reported on channel -1, when it cannot be
    // opened.
    bool WriteHelp(const kxString& path) const;

    const kxInstructionDesc* Find(const kxString& name) const; // any case; null when unknown
    uint32_t GetCount() const { return m_table.Size(); }

private:
    friend kxInstruction* kxInitDecodeInstruction();

    bool Store(const char* name, const kxInstructionDesc& desc, const char* help, size_t helpCapacity);

    static inline kxInstruction* s_instance = nullptr;

    kxStringHashMap<kxInstructionDesc*> m_table;
    int32_t m_fileDepth = 0;
};
