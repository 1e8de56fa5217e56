#pragma once
// The water loader: the first game loader the shader bank asks. A mesh whose data is named "VN2Water"
// gets the water shader (shdVN2Water) when its material holds a bump map (slot 2) and a reflection
// cube (slot 3). All water of a level shares what the loader holds: that bump map, the cube, the
// water colour and density, and the normal map of the waves rendered each frame (UpdateWaves).
#include "KXLIB/Graph3D/Shader/shdLoader.h"

#include <cstdint>
#include <memory>

class fxRenderTarget;
class fxVN2WaterHeightSum;
class mgTextureDx;
class shdStdmat;

class shdVN2WaterLoader : public shdLoader
{
public:
    shdVN2WaterLoader(dispDev* dev, const kxString& textureFolder);
    ~shdVN2WaterLoader() override;

    static shdVN2WaterLoader* s_GetInstance() { return s_instance; }
    static bool s_Exists() { return s_instance != nullptr; }

    // With the shader bank's current material and texture folder; null for any other mesh data name.
    void Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t context, shdLoadDesc* desc) override;
    // The same with the material and texture folder given.
    void Load(std::shared_ptr<shdShader>& out, const shdStdmat& material, const kxString& folder, shdLoadDesc* desc);
    bool CanLoad(const kxString&) override { return false; }

    // Once a frame before the water is drawn (engine clock, ms): with s = fmod(time x 0.0001, 128),
    // the bump map scrolled by (1.1 s, 0.2 s) plus the bump map mirrored in u and scrolled by (1.0 s, 0)
    // is drawn into the cleared height target, which the post-effect engine turns into the normal
    // target. Nothing when not programmable, without the bump map or while the targets are lost.
    void UpdateWaves(float timeMs);

    // Whether a water shader was made: the display updates the waves only then.
    bool HasWater() const { return m_hasWater; }
    bool IsProgrammable() const { return m_programmable; }
    // On: the height sum and the two targets are made when missing (and a post-effect engine exists).
    void SetProgrammable(bool on);
    // What the water samples: a map set by hand, else the normal target once the waves were drawn
    // into its current texture, else null (the water then uses a flat normal).
    std::shared_ptr<mgTextureDx> GetNormalMap() const;
    void SetNormalMap(const std::shared_ptr<mgTextureDx>& map) { m_normalMap = map; }
    const std::shared_ptr<fxVN2WaterHeightSum>& GetHeightSum() const { return m_heightSum; }
    const std::shared_ptr<fxRenderTarget>& GetNormalTarget() const { return m_normalTarget; }
    const std::shared_ptr<fxRenderTarget>& GetHeightTarget() const { return m_heightTarget; }
    const std::shared_ptr<mgTextureDx>& GetReflectionCube() const { return m_reflectionCube; }
    const std::shared_ptr<mgTextureDx>& GetBumpTexture() const { return m_bumpTexture; }
    uint32_t GetWaterColor() const { return m_waterColor; }
    void SetWaterColor(uint32_t argb) { m_waterColor = argb; }
    float GetDensity() const { return m_density; }
    void SetDensity(float density) { m_density = density; }
    // The scroll speeds (u, v) of the two copies of the bump map.
    const float* GetWave1Speed() const { return m_wave1Speed; }
    const float* GetWave2Speed() const { return m_wave2Speed; }
    void SetWaveSpeeds(float u1, float v1, float u2, float v2)
    {
        m_wave1Speed[0] = u1, m_wave1Speed[1] = v1, m_wave2Speed[0] = u2, m_wave2Speed[1] = v2;
    }

    static constexpr const char* EFFECT = "Data/Shader/VN2Water.fx";
    static constexpr int32_t WAVE_SIZE = 256; // the height and normal targets, pixels a side

private:
    static shdVN2WaterLoader* s_instance;

    // The height sum and the two pooled targets, when programmable and not made yet.
    void MakeWaves();

    bool m_programmable = false;
    bool m_hasWater = false;
    std::shared_ptr<fxVN2WaterHeightSum> m_heightSum;
    std::shared_ptr<mgTextureDx> m_bumpTexture;
    std::shared_ptr<fxRenderTarget> m_normalTarget, m_heightTarget; // 256 x 256, programmable only
    std::shared_ptr<mgTextureDx> m_normalMap;    // set by hand
    std::weak_ptr<mgTextureDx> m_wavesDrawnInto; // the normal target's texture of the last UpdateWaves
    std::shared_ptr<mgTextureDx> m_reflectionCube;
    float m_wave1Speed[2] = {1.1f, 0.2f};
    float m_wave2Speed[2] = {1.0f, 0.0f};
    uint32_t m_waterColor = 0xFFFFFFFFu;
    float m_density = 0.8f;
};
