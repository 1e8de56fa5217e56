/*
 * Hands out shadow maps from a pool: a free map of exactly the asked size is reused, otherwise one
 * is made, added and taken through the same search.
 */
#include "KXLIB/Graph3D/LowLevel/mgShadowMapCtrl.h"

mgShadowMapCtrl::mgShadowMapCtrl(int32_t mode)
    : m_mode(mode)
{
}

std::shared_ptr<mgShadowMap> mgShadowMapCtrl::TakeFree(int32_t width, int32_t height)
{
    for (const std::shared_ptr<mgShadowMap>& map : m_pool)
        if (!map->IsInUse() && map->GetWidth() == width && map->GetHeight() == height)
        {
            map->SetInUse(true);
            return map;
        }
    return nullptr;
}

std::shared_ptr<mgShadowMap> mgShadowMapCtrl::GetShadowMap(int32_t width, int32_t height)
{
    if (std::shared_ptr<mgShadowMap> map = TakeFree(width, height))
        return map;
    auto map = std::make_shared<mgShadowMap>();
    map->Create(width, height);
    m_pool.push_back(map);
    if (m_width < width || m_height < height)
    {
        // The shared surface is made again to cover the request.
        m_width = width;
        m_height = height;
    }
    // The new map is still free, so this search finds it and marks it in use; the pool keeps its
    // own reference to it.
    return TakeFree(width, height);
}

void mgShadowMapCtrl::ResetUsage()
{
    for (const std::shared_ptr<mgShadowMap>& map : m_pool)
        map->SetInUse(false);
}
