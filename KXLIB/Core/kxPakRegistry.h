#pragma once
// The pak registry: one global object mapping every path that a registered pak archive supplies to
// the archive and the entry's stored record. A pak stands for the folder of its own name beside it:
// data\gfx\Textures.pak supplies the files of data\gfx\textures\. Keys are normalised paths
// ('\' separators, "." and ".." resolved, lower case), so lookups ignore case and separator.
// A later pak wins over an earlier one for the same path; in loose-files-first mode (the default)
// an entry whose path exists as a file on disk when the pak is added is not registered.
//
// Filled on the main thread (start-up, mission load); lookups and extractions may then run on any
// thread without a lock, as long as no pak is added meanwhile. The game's registry lives in the
// library's global object list (allocated as a single object), which destroys it at shut-down.
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxFileZipDir.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class kxVString;

class kxPakRegistry : public kxGlobalObject
{
public:
    kxPakRegistry();          // becomes the global instance (one at a time)
    ~kxPakRegistry() override; // clears the global, releases every entry and archive

    static kxPakRegistry* s_GetInstance(); // null when none exists
    static bool s_Exists();

    // Opens the archive and registers its entries under its folder. Entries whose names are absolute
    // or climb out of the pak's folder are refused (reported). A pak that cannot be opened adds
    // nothing (the archive layer has reported it). False when nothing could be opened.
    bool AddPak(const kxString& pakPath);
    void RemoveFile(const kxString& name); // the disk alone serves that path afterwards

    bool Exists(const kxString& name) const;
    static bool s_FileExists(const kxString& name); // false without a registry
    uint32_t GetFileSize(const kxString& name) const; // uncompressed bytes; 0 when not registered
    // The entry's date (month 1-12); false without a registry or entry.
    static bool s_GetFileDate(const kxString& name, kxDateTime& out);
    // Extracts the entry into the stream (owned buffer of the entry's size, made only once the record
    // has passed the archive's checks; position 0); binary false turns every CR into a space. False
    // when not registered or the extraction failed (reported with the entry's name).
    bool Load(const kxString& name, kxStreamBin& stream, bool binary) const;
    // Appends the registered paths lying in directory (with recursive, also below it) whose whole
    // normalised path matches pattern ('*', '?'), in no particular order.
    void ListFiles(kxVString& out, const kxString& directory, const kxString& pattern, bool recursive) const;

    void SetLooseFilesFirst(bool on) { m_looseFilesFirst = on ? 1 : 0; } // affects later AddPak calls
    uint32_t GetEntryCount() const { return static_cast<uint32_t>(m_entries.size()); }

private:
    struct Entry
    {
        std::shared_ptr<kxFileZipDir> archive;
        kxZipEntryInfo info;
    };
    const Entry* Find(const kxString& name) const;

    int32_t m_looseFilesFirst; // 1: an entry whose path exists on disk is not registered
    std::vector<std::shared_ptr<kxFileZipDir>> m_archives; // in the order added, open for the registry's life
    std::unordered_map<std::string, Entry> m_entries;       // by normalised path
};
