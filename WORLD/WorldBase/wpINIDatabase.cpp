/*
 * Parses a class file once per title and shares the resulting INI object between callers. Get
 * looks the title up and falls back on Load, which stores a new object under the key built by
 * wpGetClassFileKey. The map entries own the objects: replacing an entry, Clear and s_Destroy each
 * end them, and pointers handed out earlier end with them.
 */
#include "WORLD/WorldBase/wpINIDatabase.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxPath.h"

#include <new>

namespace
{
wpINIDatabase* s_instance = nullptr;

void DeleteIni(kxINI* ini)
{
    if (ini)
    {
        // The object was built by placement new in a kxALLOC block, so its destructor is run by
        // hand before the block is freed under the same kxMEM_OBJECT tag.
        ini->~kxINI();
        kxFREE(ini, kxMEM_OBJECT);
    }
}
} // namespace

void wpGetClassFileKey(kxString& key, const char* path)
{
    kxGetFileTitle(key, kxString(path ? path : ""));
}

void wpReportTitleClash(const kxString& cachedPath, const char* path, kxString& reported)
{
    kxString a, b;
    kxNormalizePath(a, cachedPath);
    kxNormalizePath(b, kxString(path ? path : ""));
    if (wpCompareNoCase(a.GetText(), b.GetText()) == 0 ||
        wpCompareNoCase(b.GetText(), reported.GetText()) == 0)
        return;
    // One path is remembered per entry: after a report for B, a report for C takes its place, and
    // a later request for B is reported again.
    reported = b;
    kxString title;
    wpGetClassFileKey(title, path);
    kxERROR(kxERR_WARNING, "Class file '%s' has the title '%s' of '%s', which is used in its place",
            path ? path : "", title.GetText(), cachedPath.GetText());
}

wpINIDatabase* wpINIDatabase::s_Create()
{
    if (!s_instance)
        s_instance = new wpINIDatabase;
    return s_instance;
}

void wpINIDatabase::s_Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

wpINIDatabase* wpINIDatabase::s_Get()
{
    return s_instance;
}

wpINIDatabase::~wpINIDatabase()
{
    Clear();
}

kxINI* wpINIDatabase::Load(const char* path, bool heritage)
{
    void* block = kxALLOC(static_cast<uint32_t>(sizeof(kxINI)), 1, kxHEAP_MAIN, kxMEM_OBJECT);
    if (!block)
        return nullptr;
    kxINI* ini = new (block) kxINI;
    // The map is touched only after the load has succeeded, so a failed reload leaves the cached
    // INI in use.
    if (!ini->Load(kxString(path ? path : ""), true, heritage))
    {
        DeleteIni(ini);
        return nullptr;
    }
    kxString key;
    wpGetClassFileKey(key, path);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
    {
        DeleteIni(it->second.ini); // replaced: nothing else owns it
        it->second.ini = ini;
        it->second.path = path;
        it->second.reported.Clear();
    }
    else
    {
        m_entries.emplace(key, Entry{ini, kxString(path), kxString()});
    }
    return ini;
}

kxINI* wpINIDatabase::Get(const char* path, bool load)
{
    kxString key;
    wpGetClassFileKey(key, path);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
    {
        wpReportTitleClash(it->second.path, path, it->second.reported);
        return it->second.ini;
    }
    return load ? Load(path, true) : nullptr;
}

void wpINIDatabase::Clear()
{
    for (auto& entry : m_entries)
        DeleteIni(entry.second.ini);
    m_entries.clear();
}

void* wpINIDatabase::operator new(std::size_t size) noexcept
{
    return kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_MAIN, kxMEM_OBJECT);
}

void wpINIDatabase::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}
