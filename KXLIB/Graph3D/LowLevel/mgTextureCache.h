#pragma once
// The DDS cache of one cache folder: one zip archive "Cache.pak" whose entries are prepared textures
// as DDS files, stored uncompressed and dated with their source's modification date (two-second
// resolution). A texture made again is appended under the same name; the last entry of a name
// counts; the archive is never compacted. An archive that cannot be opened (cut short by a crash
// during an append) is reported, deleted and started anew. Between operations the archive is open
// for reading. Main thread only.
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <memory>

class kxFileZipDir;
class mgTextureDx;

class mgTextureCache
{
public:
    mgTextureCache();
    virtual ~mgTextureCache();

    bool SetArchive(const kxString& path); // stores the path and opens it for reading; true
    // Reading: true and nothing opened when no archive exists yet. Writing: appends (creating it).
    // False, reported ("failed to open texture cache archive : <%s>", 0x80000020), when it cannot.
    bool Open(bool read);
    bool Exists(const kxString& ddsName) const; // the entry name (no folder) is in the archive
    bool GetDate(const kxString& ddsName, kxDateTime& out) const;
    // The entry as a texture (all its levels), named after the entry; false when absent or refused.
    bool Get(const kxString& ddsName, mgTextureDx& texture);
    // Appends the texture as a DDS entry dated `date` (the current time for the null date).
    bool Put(const kxString& ddsName, mgTextureDx& texture, const kxDateTime& date);

    const kxString& GetPath() const { return m_path; }
    // Where a cache folder the data names lives: "Data\X" becomes "Cache\X" (caches never go into
    // the shipped data); other folders stay.
    static kxString s_CacheFolder(const kxString& folder);

private:
    kxString m_path;
    std::unique_ptr<kxFileZipDir> m_zip; // null until an archive is open
};
