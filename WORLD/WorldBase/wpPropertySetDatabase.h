#pragma once
// The cache of class-file property sets, one global instance: for each class file (keyed by its
// title, as the INI cache), a set holding every value of the file as a kept owned-text property
// (wbSStringProperty) of group = section and name = key. Entities take the cached set as the
// template of their own set while they declare their properties, so that each declaration converts
// the class value into its member. A request for a different file whose title is already cached gets
// the cached set, and the clash is reported on the warning channel. Sets live on heap 5 "_MAIN".
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "WORLD/WorldBase/wpStringPool.h"

#include <map>

class kxINI;
class wpPropertySet;

class wpPropertySetDatabase
{
public:
    static wpPropertySetDatabase* s_Create(); // the global instance (empty), made once
    static void s_Destroy();                  // releases everything and deletes the global instance
    static wpPropertySetDatabase* s_Get();    // null before s_Create

    // The cached set of the path's title, else Load(path).
    wpPropertySet* GetPropertySet(const char* path);
    bool Has(const char* path) const; // whether a set of the path's title is cached
    // The INI of the path through the INI cache (loading it with heritage), filled into a new set
    // named after the file title, with the path as given, and cached (a set cached under that title
    // before is deleted). Null when the file cannot be loaded: nothing is cached and a later request
    // tries again.
    wpPropertySet* Load(const char* path);
    // Every value of ini and of its parents as a string property of set. Parents first, FILE0 first,
    // so the file overrides its parents and a later parent overrides an earlier one. Directive
    // sections ("#DEFAULT", "#DEFINE", ...) and keys containing '#' give no property; a key typed
    // ENUM becomes the index of its text among the names ("-1" when it is not listed).
    static void FillFromIni(kxINI* ini, wpPropertySet* set);
    // Clears the INI cache, then deletes every cached set (a level's entities exist by then).
    void ReleaseAll();
    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size()); }

    static void* operator new(std::size_t size) noexcept; // heap 5; null on failure
    static void operator delete(void* block) noexcept;

private:
    struct Entry
    {
        wpPropertySet* set;
        kxString reported; // the last other path reported as a clash
    };
    struct KeyLess
    {
        bool operator()(const kxString& a, const kxString& b) const
        {
            return wpCompareNoCase(a.GetText(), b.GetText()) < 0;
        }
    };

    wpPropertySetDatabase() = default;
    ~wpPropertySetDatabase();
    static void FillFromIni(kxINI* ini, wpPropertySet* set, int32_t depth);

    std::map<kxString, Entry, KeyLess, kxSTLAllocator<std::pair<const kxString, Entry>>> m_entries;
};
