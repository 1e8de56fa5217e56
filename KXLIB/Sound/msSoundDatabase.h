#pragma once
// The sound database: the labels of the sounds the game can play (such as "AIRSTRIKE"). Labels are
// compared without regard to case. The sound world's database is one process-wide instance, absent
// while the game runs without sound.
#include "KXLIB/Core/kxStringBasic.h"

#include <set>
#include <string>

class msSoundDatabase
{
public:
    msSoundDatabase() = default;

    bool FindElement(const char* label) const; // whether a sound of that label exists; false for null or ""
    void AddElement(const char* label);        // null or "" is ignored
    void Clear() { m_labels.clear(); }

    static msSoundDatabase* s_Get() { return s_current; }
    static void s_Register(msSoundDatabase* database) { s_current = database; } // null unregisters

private:
    std::set<std::string> m_labels; // upper-cased
    static inline msSoundDatabase* s_current = nullptr;
};
