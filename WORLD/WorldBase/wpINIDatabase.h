#pragma once
// The cache of loaded INI files (class files), one global instance. Entries are keyed by the file
// title (name without directory and extension, any case): "data\units\Truck.class" and
// "DATA\other\TRUCK.cfg" share one entry. A request for a different file whose title is already
// cached gets the cached one, and the clash is reported on the warning channel (once per other
// path) so that a designer sees it. INI objects live on heap 5 "_MAIN". Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "WORLD/WorldBase/wpStringPool.h"

#include <map>

class kxINI;

class wpINIDatabase
{
public:
    static wpINIDatabase* s_Create(); // the global instance (empty), made once; null when it cannot be
    static void s_Destroy();          // clears and deletes the global instance (program and test ends)
    static wpINIDatabase* s_Get();    // null before s_Create

    // Loads the file with its section order kept and its parents when heritage is set, and caches it
    // under its title (an INI cached under that title before is deleted). Null when the load fails
    // (nothing is cached).
    kxINI* Load(const char* path, bool heritage);
    // The cached INI of the path's title; otherwise Load(path, true) when load is set, else null.
    kxINI* Get(const char* path, bool load);
    void Clear(); // deletes every cached INI
    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size()); }

    static void* operator new(std::size_t size) noexcept; // heap 5; null on failure
    static void operator delete(void* block) noexcept;

private:
    struct Entry
    {
        kxINI* ini;
        kxString path;     // as first requested
        kxString reported; // the last other path reported as a clash
    };
    struct KeyLess
    {
        bool operator()(const kxString& a, const kxString& b) const
        {
            return wpCompareNoCase(a.GetText(), b.GetText()) < 0;
        }
    };

    wpINIDatabase() = default;
    ~wpINIDatabase();

    std::map<kxString, Entry, KeyLess, kxSTLAllocator<std::pair<const kxString, Entry>>> m_entries;
};

// Shared by both class-file caches: the title key of a path.
void wpGetClassFileKey(kxString& key, const char* path);
// Reports once per other path that path and cachedPath are different files with one title.
void wpReportTitleClash(const kxString& cachedPath, const char* path, kxString& reported);
