/*
 * Turns class files into property sets and keeps one set per class-file key in a single global
 * instance. A request looks the key up first; on a miss, Load gets the INI from wpINIDatabase,
 * FillFromIni walks its heritage into a new set of text properties, and the set enters the map.
 * The cache owns the sets and hands out bare pointers, valid only until the same key is loaded
 * again or ReleaseAll runs. Without a wpINIDatabase instance, a key that is not cached yet yields
 * null.
 */
#include "WORLD/WorldBase/wpPropertySetDatabase.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxINI.h"
#include "WORLD/WorldBase/wbPropertyText.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wpINIDatabase.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstring>

namespace
{
wpPropertySetDatabase* s_instance = nullptr;
} // namespace

wpPropertySetDatabase* wpPropertySetDatabase::s_Create()
{
    if (!s_instance)
        s_instance = new wpPropertySetDatabase;
    return s_instance;
}

void wpPropertySetDatabase::s_Destroy()
{
    delete s_instance;
    // Reset so that s_Get yields null and a later s_Create makes a new instance.
    s_instance = nullptr;
}

wpPropertySetDatabase* wpPropertySetDatabase::s_Get()
{
    return s_instance;
}

wpPropertySetDatabase::~wpPropertySetDatabase()
{
    ReleaseAll();
}

wpPropertySet* wpPropertySetDatabase::GetPropertySet(const char* path)
{
    kxString key;
    wpGetClassFileKey(key, path);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
    {
        wpReportTitleClash(it->second.set->GetPath(), path, it->second.reported);
        return it->second.set;
    }
    return Load(path);
}

bool wpPropertySetDatabase::Has(const char* path) const
{
    kxString key;
    wpGetClassFileKey(key, path);
    return m_entries.find(key) != m_entries.end();
}

wpPropertySet* wpPropertySetDatabase::Load(const char* path)
{
    wpINIDatabase* inis = wpINIDatabase::s_Get();
    kxINI* ini = inis ? inis->Get(path, true) : nullptr;
    if (!ini)
        return nullptr;
    wpPropertySet* set = new wpPropertySet;
    if (!set)
        return nullptr;
    FillFromIni(ini, set);
    kxString key;
    wpGetClassFileKey(key, path);
    set->SetName(key.GetText());
    set->SetPath(path);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
    {
        // Load replaces a set even when one is cached, so pointers handed out earlier for this key
        // dangle from here on; no other set may still use the old one as its template.
        delete it->second.set;
        it->second.set = set;
        it->second.reported.Clear();
    }
    else
    {
        m_entries.emplace(key, Entry{set, kxString()});
    }
    return set;
}

void wpPropertySetDatabase::FillFromIni(kxINI* ini, wpPropertySet* set)
{
    FillFromIni(ini, set, 0);
}

void wpPropertySetDatabase::FillFromIni(kxINI* ini, wpPropertySet* set, int32_t depth)
{
    // The INI layer refuses include cycles and deeper heritage; the bound keeps this walk finite anyway.
    if (!ini || !set || depth > kxINI::MAX_HERITAGE_DEPTH)
        return;
    // Parents go first because a later FromString overwrites the same property: with 10 in the
    // parent and 20 in the file, the set ends with 20.
    for (int32_t i = 0; i < ini->GetParentCount(); ++i)
        FillFromIni(ini->GetParent(i), set, depth + 1);

    for (int32_t i = 0; i < ini->GetSectionCount(); ++i)
    {
        const kxString section = ini->GetSectionName(i);
        if (section.IsEmpty() || section[0] == '#')
            continue;
        const kxINISection* table = ini->FindSection(section.GetText());
        if (!table)
            continue;
        table->ForEachKey([&](const char* key, const char* /*raw*/) {
            if (std::strchr(key, '#'))
                return; // "#TYPE" companions and other annotations
            if (!ini->GetValue(section.GetText(), key, "**Value Not Found**"))
                return;
            kxString text = ini->GetLastValue();
            wpProperty* property = set->GetProperty(section.GetText(), key);
            if (!property)
            {
                property = new wbSStringProperty("", key, section.GetText(), "", wpFLAG_KEPT);
                set->AddProperty(property);
                // AddProperty takes ownership, so the property is looked up again by key instead
                // of trusting the old pointer; a failed allocation, which AddProperty ignores,
                // also ends here as null.
                property = set->GetProperty(section.GetText(), key);
                if (!property)
                    return;
            }
            if (ini->GetType(section.GetText(), key) == kxINI_TYPE_ENUM)
            {
                // The name must be looked up before text is cleared, since the same string then
                // takes the decimal index.
                const int32_t index = ini->GetEnumIndex(text, -1);
                text.Clear();
                wbAppendInt(text, index);
            }
            property->FromString(&text);
        });
    }
}

void wpPropertySetDatabase::ReleaseAll()
{
    if (wpINIDatabase* inis = wpINIDatabase::s_Get())
        inis->Clear();
    for (auto& entry : m_entries)
        delete entry.second.set;
    m_entries.clear();
}

void* wpPropertySetDatabase::operator new(std::size_t size) noexcept
{
    return kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_MAIN, kxMEM_OBJECT);
}

void wpPropertySetDatabase::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}
