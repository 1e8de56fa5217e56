/*
 * Maps normalised paths to the records of opened pak archives and answers existence, size, date,
 * content and listing requests from that map. AddPak opens an archive, works out the folder it
 * stands for and stores an entry for the file records it accepts; an entry shares ownership of its
 * archive. Lookups by name turn it into a key with Key and meet in Find, and Load hands the stored
 * record back to the archive for extraction. The constructor publishes the object for the static
 * functions. The map has no lock, so neither AddPak nor RemoveFile may overlap with a lookup.
 */
#include "KXLIB/Core/kxPakRegistry.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxVString.h"
#include "PLATFORM/System/plFileSystem.h"
#include "PLATFORM/System/plPath.h"

#include <atomic>
#include <unordered_set>

namespace
{
// The atomic covers the pointer alone, not the object's life: a thread that has fetched it must be
// done with it before the registry is destroyed.
std::atomic<kxPakRegistry*> s_instance{nullptr};

// ASCII lower case, as the normalised keys are.
std::string LowerCase(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Registration and lookup must both build their keys here, otherwise "Data/GFX/a.tga" would not
// meet the stored "data\gfx\a.tga".
std::string Key(const kxString& name)
{
    kxString key;
    kxNormalizePath(key, name);
    return std::string(key.GetText(), static_cast<size_t>(key.GetLength()));
}
} // namespace

kxPakRegistry::kxPakRegistry()
    : m_looseFilesFirst(1)
{
    m_entries.reserve(100);
    s_instance.store(this);
}

kxPakRegistry::~kxPakRegistry()
{
    // The global is reset only if it still points to this object. self is a separate variable
    // because a failed exchange overwrites it.
    kxPakRegistry* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
    m_entries.clear();
    m_archives.clear();
}

kxPakRegistry* kxPakRegistry::s_GetInstance()
{
    return s_instance.load();
}

bool kxPakRegistry::s_Exists()
{
    return s_instance.load() != nullptr;
}

bool kxPakRegistry::AddPak(const kxString& pakPath)
{
    kxString path;
    kxNormalizePath(path, pakPath);
    auto archive = std::make_shared<kxFileZipDir>();
    if (!archive->Open(pakPath, "r"))
        return false;
    m_archives.push_back(archive);

    // The pak stands for the folder of its own name beside it.
    kxString prefix, title;
    // For Data/GFX/Textures.pak the path is data\gfx\textures.pak, the directory becomes
    // data\gfx\, the title is textures, and the folder ends up as data\gfx\textures\.
    kxGetDirectory(prefix, path);
    kxNormalizePathInPlace(prefix);
    kxNormalizeDirectory(prefix);
    // A lone separator stands for the working folder. Left in place it would start the keys with
    // '\', and relative names would not find them.
    if (prefix.EqualsNoCase("\\"))
        prefix.Clear();
    kxGetFileTitle(title, path);
    prefix.Append(title);
    prefix += "\\";
    std::string folder(prefix.GetText(), static_cast<size_t>(prefix.GetLength()));

    // Loose files are looked up by folder: one listing per folder of the pak, not one query per entry.
    std::unordered_map<std::string, std::unordered_set<std::string>> looseFiles; // folder key -> lower-cased file names
    // Tells whether a key names a loose file. A folder is listed the first time it is asked for
    // and then answered from memory; if the listing fails, its empty set stays, so its files count
    // as absent and the disk is not asked again.
    auto existsOnDisk = [&looseFiles](const std::string& key) {
        size_t slash = key.rfind('\\');
        std::string folder = slash == std::string::npos ? std::string() : key.substr(0, slash);
        auto it = looseFiles.find(folder);
        if (it == looseFiles.end())
        {
            it = looseFiles.emplace(folder, std::unordered_set<std::string>()).first;
            std::vector<plDirEntry> entries;
            if (plListDirectory(folder.empty() ? std::string_view(".") : std::string_view(folder), entries))
                for (const plDirEntry& e : entries)
                    if (!e.isDirectory)
                        it->second.insert(LowerCase(e.name));
        }
        return it->second.count(key.substr(slash == std::string::npos ? 0 : slash + 1)) != 0;
    };

    kxZipEntryInfo info;
    kxString name;
    for (bool more = archive->GoToFirstFile(); more; more = archive->GoToNextFile())
    {
        if (!archive->GetCurrentFileInfo(info, name) || name.IsEmpty())
            continue;
        char last = name[name.GetLength() - 1];
        if (last == '/' || last == '\\')
            continue; // a folder record
        kxString full = prefix;
        full.Append(name);
        std::string key = Key(full);
        // An entry name from data never leaves its pak's folder.
        if (plIsAbsolutePath(name.GetText()) || key.compare(0, folder.size(), folder) != 0 || key.size() == folder.size())
        {
            kxERROR(kxERR_FILE, "Pak entry <%s> of <%s> leaves its folder, refused", name.GetText(), pakPath.GetText());
            continue;
        }
        if (m_looseFilesFirst && existsOnDisk(key))
            continue;
        // Creates the entry or overwrites the one of an earlier pak, which is how the later pak
        // wins. The earlier archive stays open through m_archives.
        Entry& e = m_entries[key];
        e.archive = archive;
        e.info = info;
    }
    return true;
}

void kxPakRegistry::RemoveFile(const kxString& name)
{
    // Just the mapping goes; the archive stays open, and adding a pak with this path later
    // registers it again. An unknown name changes nothing.
    m_entries.erase(Key(name));
}

// The pointer leads into the map. Adding other entries does not move it, but RemoveFile on this
// name invalidates it, and a later pak with the same path changes what it shows.
const kxPakRegistry::Entry* kxPakRegistry::Find(const kxString& name) const
{
    if (name.IsEmpty())
        return nullptr;
    auto it = m_entries.find(Key(name));
    return it == m_entries.end() ? nullptr : &it->second;
}

bool kxPakRegistry::Exists(const kxString& name) const
{
    return Find(name) != nullptr;
}

bool kxPakRegistry::s_FileExists(const kxString& name)
{
    kxPakRegistry* r = s_GetInstance();
    return r && r->Exists(name);
}

uint32_t kxPakRegistry::GetFileSize(const kxString& name) const
{
    const Entry* e = Find(name);
    // 0 also stands for a registered empty file; Exists tells the two apart.
    return e ? e->info.uncompressedSize : 0;
}

bool kxPakRegistry::s_GetFileDate(const kxString& name, kxDateTime& out)
{
    kxPakRegistry* r = s_GetInstance();
    const Entry* e = r ? r->Find(name) : nullptr;
    if (!e)
        return false;
    // The record counts months from 0: a stored 6 is passed on as 7, July.
    out.Set(static_cast<int32_t>(e->info.year), static_cast<int32_t>(e->info.month) + 1,
            static_cast<int32_t>(e->info.day), static_cast<int32_t>(e->info.hour), static_cast<int32_t>(e->info.minute),
            static_cast<int32_t>(e->info.second));
    return true;
}

bool kxPakRegistry::Load(const kxString& name, kxStreamBin& stream, bool binary) const
{
    const Entry* e = Find(name);
    if (!e)
        return false;
    // The stream is emptied and extraction makes the buffer itself, once it has checked the record
    // against the archive (plausible sizes, compressed data inside the file): sizes claimed by a
    // damaged or hostile record never decide an allocation on their own.
    if (!stream.Allocate(0))
        return false;
    bool ok = e->archive->ExtractEntry(e->info, stream, binary);
    if (!ok)
        kxERROR(kxERR_STREAM, "pak entry <%s> cannot be read", name.GetText());
    // Rewound after a failure too, so the position is the same in both outcomes.
    stream.Seek(0, 0);
    return ok;
}

void kxPakRegistry::ListFiles(kxVString& out, const kxString& directory, const kxString& pattern, bool recursive) const
{
    kxString dir;
    kxNormalizePath(dir, directory);
    kxNormalizeDirectory(dir);
    std::string prefix(dir.GetText(), static_cast<size_t>(dir.GetLength()));
    if (prefix == "\\")
        prefix.clear(); // the working folder itself
    std::string_view spec(pattern.GetText(), static_cast<size_t>(pattern.GetLength()));
    for (const auto& [key, entry] : m_entries)
    {
        // The prefix ends in '\', so a listing of data\gfx does not pick up data\gfx2\a.tga.
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!recursive && key.find('\\', prefix.size()) != std::string::npos)
            continue;
        if (plPathMatchSpec(key, spec))
            out.push_back(kxString(key.c_str()));
    }
}
