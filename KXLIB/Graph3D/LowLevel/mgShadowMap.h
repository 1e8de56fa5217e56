#pragma once
// One shadow map of the shadow-map manager's pool (mgShadowMapCtrl): a texture of its size that a
// shadow-casting light renders its depth into. A map is in use from the moment the manager hands it
// out until the user clears the flag or the manager's ResetUsage. The texture itself belongs to the
// GL device, which the software device does not have: the map keeps its size and flag.
#include <cstdint>

class mgShadowMap
{
public:
    mgShadowMap() = default; // 0 × 0, not in use
    virtual ~mgShadowMap() = default;

    void Create(int32_t width, int32_t height); // stores the size (texels)

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsInUse() const { return m_inUse; }
    void SetInUse(bool inUse) { m_inUse = inUse; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_inUse = false;
};
