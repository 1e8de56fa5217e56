#pragma once
// The texture manager's DDS caches: one per cache folder, each kept for the life of the manager; the
// folder selected last is the current one, which the other operations use.
#include "KXLIB/Graph3D/LowLevel/mgTextureCache.h"

#include <memory>
#include <string>
#include <unordered_map>

class mgTextureCacheSet
{
public:
    virtual ~mgTextureCacheSet() = default;

    // The archive "Cache.pak" of the folder (below "Cache\" when the folder names "Data\") becomes
    // current, opened on first use.
    void Select(const kxString& cacheFolder);
    bool Exists(const kxString& ddsName) const { return m_current && m_current->Exists(ddsName); }
    bool GetDate(const kxString& ddsName, kxDateTime& out) const { return m_current && m_current->GetDate(ddsName, out); }
    bool Load(const kxString& ddsName, mgTextureDx& texture) { return m_current && m_current->Get(ddsName, texture); }
    bool Put(const kxString& ddsName, mgTextureDx& texture, const kxDateTime& date)
    {
        return m_current && m_current->Put(ddsName, texture, date);
    }
    mgTextureCache* GetCurrent() const { return m_current.get(); }
    size_t GetCacheCount() const { return m_caches.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<mgTextureCache>> m_caches;
    std::shared_ptr<mgTextureCache> m_current;
};
