/*
 * Hands out frame slots while a function is compiled: parameters count downward below the result,
 * everything else counts upward from 0 through m_nextSlot. For each function the order is Reset,
 * SetReturn, the parameters, then locals, temporaries and literals. The Add methods return an
 * entry index, which SlotOf turns into the slot.
 */
#include "KXLIB/script/mscLocalTable.h"

#include "KXLIB/script/mscTypeCtrl.h"

mscLocalTable::mscLocalTable(const mscTypeCtrl* types)
    : m_types(types), m_paramCount(0), m_nextSlot(0), m_hasResult(0)
{
    m_entries.reserve(64);
}

void mscLocalTable::Reset()
{
    m_entries.clear();
    m_paramCount = 0;
    m_nextSlot = 0;
    m_hasResult = 0;
}

void mscLocalTable::SetReturn(int32_t type)
{
    // Drops the entries only; the slot counters go back to zero in Reset.
    m_entries.clear();
    m_entries.push_back(mscLocalEntry{kxString(), type, -1, mscLOCAL_RESULT, 0});
    m_hasResult = 1;
}

int32_t mscLocalTable::AddParam(const kxString& name, int32_t type)
{
    // With a result entry the first parameter gets -(1 + 0 + 1) = -2 and the second -3.
    const int32_t slot = -(m_hasResult + m_paramCount + 1);
    ++m_paramCount;
    m_entries.push_back(mscLocalEntry{name, type, slot, mscLOCAL_PARAM, 0});
    return GetCount() - 1;
}

int32_t mscLocalTable::AddValue(const kxString& name, int32_t type, int32_t kind)
{
    // The value's words come first, then the word holding its address, which is the entry's slot.
    const int32_t words = static_cast<int32_t>(m_types->GetType(type).size / 4);
    // For a 4-byte type with m_nextSlot at 3, the value takes word 3, its address word 4, and
    // m_nextSlot becomes 5.
    m_nextSlot += 1 + words;
    m_entries.push_back(mscLocalEntry{name, type, m_nextSlot - 1, kind, 0});
    return GetCount() - 1;
}

int32_t mscLocalTable::AddLocal(const kxString& name, int32_t type)
{
    return AddValue(name, type, mscLOCAL_VARIABLE);
}

int32_t mscLocalTable::AddTemp(int32_t type)
{
    return AddValue(kxString(), type, mscLOCAL_TEMP);
}

int32_t mscLocalTable::AddConstS32(int32_t value)
{
    m_entries.push_back(mscLocalEntry{kxString(), mscTYPE_S32, m_nextSlot++, mscLOCAL_CONST_S32, value});
    return GetCount() - 1;
}

int32_t mscLocalTable::AddConstF32(int32_t valueBits)
{
    // The f32 is kept as its raw bits, so no numeric conversion can alter it.
    m_entries.push_back(mscLocalEntry{kxString(), mscTYPE_F32, m_nextSlot++, mscLOCAL_CONST_F32, valueBits});
    return GetCount() - 1;
}

int32_t mscLocalTable::FindLocal(const kxString& name) const
{
    if (!name.GetBuffer() || name.GetLength() == 0)
        return -1; // unnamed entries are not variables
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        const kxString& entryName = m_entries[i].name;
        if (entryName.GetLength() > 0 && kxStrICmp(entryName.GetText(), name.GetText()) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t mscLocalTable::SlotOf(int32_t entry) const
{
    // -1 is also the result's own slot, so it does not by itself mean a bad index.
    return entry >= 0 && entry < GetCount() ? m_entries[entry].slot : -1;
}
