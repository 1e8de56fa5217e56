#pragma once
// A queue of play entries with a cursor on the current one; the cursor stands on the end position
// (no current entry) when the layer has run out.
#include "KXLIB/Motion/motPlayEntry.h"

#include <list>

class motLayer
{
public:
    using List = std::list<motPlayEntry>;
    using Cursor = List::iterator;

    // Appends a copy; a cursor without entry moves to the first entry of the list.
    void Push(const motPlayEntry& entry);
    void Remove(Cursor entry); // a removed cursor entry leaves the cursor on the end position
    void Clear();
    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }

    Cursor Begin() { return m_entries.begin(); }
    Cursor End() { return m_entries.end(); } // the position after the last entry
    Cursor GetCursor() const { return m_cursor; }
    void SetCursor(Cursor cursor) { m_cursor = cursor; }
    motPlayEntry& Back() { return m_entries.back(); }
    const List& GetEntries() const { return m_entries; }

private:
    List m_entries;
    Cursor m_cursor = m_entries.end();
};
