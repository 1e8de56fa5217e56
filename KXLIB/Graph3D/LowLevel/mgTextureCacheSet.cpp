#include "KXLIB/Graph3D/LowLevel/mgTextureCacheSet.h"

#include "KXLIB/Core/kxPath.h"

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
    auto cache = std::make_shared<mgTextureCache>();
    cache->SetArchive(path);
    m_caches[path.GetText()] = cache;
    m_current = cache;
}
