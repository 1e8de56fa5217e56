/*
 * Keeps prepared textures as dated entries of one zip archive. SetArchive stores the path and
 * opens it for reading; Exists, GetDate and Get work on that open archive. Put closes it, appends
 * an entry and opens it again for reading, so that its index covers the new entry. While m_zip is
 * null, for instance before the first Put into a new archive, lookups answer false.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "PLATFORM/System/plFileSystem.h"

#include <algorithm>
#include <strings.h>
#include <string>
#include <vector>

namespace
{
// Entries carry no folder, so files of the same name in different folders share one entry.
kxString EntryName(const kxString& ddsName)
{
    kxString name;
    kxGetFileName(name, ddsName);
    return name;
}
} // namespace

mgTextureCache::mgTextureCache() = default;
mgTextureCache::~mgTextureCache() = default;

kxString mgTextureCache::s_CacheFolder(const kxString& folder)
{
    kxString mapped;
    if (!kxCachePath(mapped, folder))
        return folder;
    // The folder keeps its closing separator: callers append file names to it.
    const int32_t length = folder.GetLength();
    // The kind of separator is kept: a folder that ends in / gets / back.
    if (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
        mapped += folder[length - 1] == '/' ? "/" : "\\";
    return mapped;
}

bool mgTextureCache::SetArchive(const kxString& path)
{
    m_path = path;
    Open(true);
    return true;
}

bool mgTextureCache::Open(bool read)
{
    // A missing archive is no error when reading; m_zip is left as it was.
    if (read && !kxFileExistsOnDisk(m_path, false))
        return true;
    // The old handle is closed before the same file is opened again, as Put needs when it turns
    // from reading to appending.
    m_zip.reset();
    auto zip = std::make_unique<kxFileZipDir>();
    if (!zip->Open(m_path, kxString(read ? "r" : "wa")))
    {
        kxERROR(kxERR_STREAM, "failed to open texture cache archive : <%s>", m_path.GetText());
        // Only a cache: an archive that cannot be read is dropped and made anew by the next append.
        if (read)
            kxDeleteFile(m_path);
        return false;
    }
    m_zip = std::move(zip);
    if (read)
        m_zip->BuildIndex();
    return true;
}

bool mgTextureCache::Exists(const kxString& ddsName) const
{
    return m_zip && m_zip->IsReading() && m_zip->HasFile(EntryName(ddsName));
}

bool mgTextureCache::GetDate(const kxString& ddsName, kxDateTime& out) const
{
    if (!Exists(ddsName))
        return false;
    out = m_zip->GetFileDate(EntryName(ddsName));
    return true;
}

bool mgTextureCache::Get(const kxString& ddsName, mgTextureDx& texture)
{
    proScope scope("mgTextureCache::Get");
    const kxString name = EntryName(ddsName);
    kxStreamBin stream;
    if (!Exists(ddsName) || !m_zip->ExtractFile(name, stream))
        return false;
    // Extraction has filled the stream, so it is rewound before the texture reads it.
    stream.Seek(0, SEEK_SET);
    if (!texture.CreateFromStream(stream, 0))
        return false;
    texture.SetName(name);
    return true;
}

bool mgTextureCache::Put(const kxString& ddsName, mgTextureDx& texture, const kxDateTime& date)
{
    kxStreamBin stream;
    if (!texture.SaveToStream(stream) || stream.GetSize() == 0)
        return false;
    // The folder of the archive, made when missing.
    kxString folder;
    kxGetDirectory(folder, m_path);
    if (!kxIsDirectory(folder))
    {
        std::string built;
        // Makes the folder level by level: for Cache\Gfx it creates Cache at the separator, then
        // Cache\Gfx at the null. A leading separator creates nothing, as built is still empty.
        for (const char* p = folder.GetText(); ; ++p)
        {
            if (*p == '\\' || *p == '/' || *p == 0)
            {
                if (!built.empty())
                    kxCreateDirectory(kxString(built.c_str()));
                if (*p == 0)
                    break;
            }
            built += *p == '/' ? '\\' : *p;
        }
    }
    if (!Open(false))
        return false;
    kxDateTime stamp = date;
    if (stamp == kxDateTime())
        stamp.SetNow();
    stream.Seek(0, SEEK_SET);
    const bool added = m_zip->AddFile(EntryName(ddsName), stream, stream.GetSize(), stamp, true);
    m_zip.reset(); // the central directory is written as the archive closes
    plFlushDirectoryCache();
    Open(true);
    return added;
}
