#pragma once
// Everything that lives in the stack frame of the function being compiled, in frame order. Rebuilt
// for each function by the checking pass and consumed by code generation.
//
// Frame slots hold addresses: the result is slot -1, parameters -2, -3, ... (the caller pushes them);
// a local or temporary of size s takes s / 4 value words followed by its address word, which is its
// slot; a literal takes one slot, holding the address of its word in the byte code.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class mscTypeCtrl;

enum : int32_t
{
    mscLOCAL_PARAM = 0,
    mscLOCAL_RESULT = 1,
    mscLOCAL_VARIABLE = 2,
    mscLOCAL_TEMP = 3,
    mscLOCAL_CONST_S32 = 4,
    mscLOCAL_CONST_F32 = 5,
};

struct mscLocalEntry
{
    kxString name;      // empty for the result, temporaries and literals
    int32_t type;       // type index
    int32_t slot;       // frame slot
    int32_t entryKind;  // mscLOCAL_...
    int32_t constValue; // a literal's 32 bits
};

class mscLocalTable
{
public:
    explicit mscLocalTable(const mscTypeCtrl* types); // room for 64 entries
    void Link(const mscTypeCtrl* types) { m_types = types; }

    void Reset(); // no entry, counters zero
    void SetReturn(int32_t type); // the table becomes the one result entry (slot -1)
    int32_t AddParam(const kxString& name, int32_t type); // slot -(1 + parameters so far + 1)
    int32_t AddLocal(const kxString& name, int32_t type);
    int32_t AddTemp(int32_t type);
    int32_t AddConstS32(int32_t value);     // every literal gets its own entry
    int32_t AddConstF32(int32_t valueBits);
    int32_t FindLocal(const kxString& name) const; // first entry of that name (any case); -1
    int32_t SlotOf(int32_t entry) const;           // -1 for an index outside the table

    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    const mscLocalEntry& GetEntry(int32_t index) const { return m_entries[index]; }

private:
    int32_t AddValue(const kxString& name, int32_t type, int32_t kind);

    const mscTypeCtrl* m_types;
    kxVector<mscLocalEntry> m_entries;
    int32_t m_paramCount;
    int32_t m_nextSlot;
    int32_t m_hasResult;
};
