/*
 * Picks the cache by its normalised archive path, so a folder selected again reuses its cache
 * object and index; until the first Select there is no current cache and the other operations
 * answer false.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureCacheSet.h"

#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

void mgTextureCacheSet::Select(const kxString& cacheFolder)
{
    kxString path = mgTextureCache::s_CacheFolder(cacheFolder);
    kxNormalizeDirectory(path);
    path += "Cache.pak";
    auto found = m_caches.find(path.GetText());
    if (found != m_caches.end())
    {
        m_current = found->second;
        return;
    }
    auto cache = kxMakeHeapShared<mgTextureCache>(mgHEAP_GRAPH_IMAGES);
    cache->SetArchive(path);
    m_caches[path.GetText()] = cache;
    m_current = cache;
}
