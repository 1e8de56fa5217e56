#pragma once
// The tree controller of a level: loads each tree file once into a bank of base trees and hands out
// instances, keeps the tree lighting and the four wind matrices, and collects the instances to draw
// into 64 slot lists (one per tree file) for its render loop.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/SpeedTree/stTreeShaders.h"
#include "KXLIB/math/mmMatrix44.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class stTree;
class stShadowSpriteCtrl;
class mgTextureDx;
class lgtLight;

class stCtrl
{
public:
    static constexpr int32_t kSlotCount = 64;

    // compositePath: the texture of fronds, leaves and billboards ("" for none); shadowSettings: {mode,
    // width, height}; burnSettings: {enabled, branch scale, frond scale, frond alpha, leaf scale, leaf
    // alpha}; either may be null (defaults). The tree shaders are built for the engine's device.
    explicit stCtrl(const kxString& compositePath = kxString(), const int32_t* shadowSettings = nullptr,
                    const float* burnSettings = nullptr);
    virtual ~stCtrl();
    stCtrl(const stCtrl&) = delete;
    stCtrl& operator=(const stCtrl&) = delete;

    // A new instance of the tree of that file, seed and size (cm); the file is loaded once per key.
    std::shared_ptr<stTree> GetTree(const kxString& path, float size, int32_t seed);
    static kxString BankKey(const kxString& path, float size, int32_t seed); // "%s%d%f", C locale
    size_t GetBankSize() const { return m_treeBank.size(); }

    void AddTree(stTree* tree); // to its slot list; a tree index of 64 or more is skipped (reported once)
    void NewFrame();            // empties the slot lists
    const std::vector<stTree*>& GetSlot(int32_t index) const { return m_treeSlots[size_t(index)]; }

    void SetTime(float milliseconds); // the runtime's time and the wind matrices
    const mmMatrix44& GetWindMatrix(int32_t i) const { return m_windMatrices[i & 3]; }
    void SetWindStrength(float strength) { m_windStrength = strength; }
    float GetWindStrength() const { return m_windStrength; }
    float GetWindSway() const { return m_windSway; }

    void SetLightDirection(const float direction[3]);
    void SetLightDiffuse(const float colour[4]);
    void SetLightAmbient(const float colour[4]);
    void SetLightSpecular(const float colour[4]);
    void SetLightIntensity(float intensity);
    void UpdateLighting(bool setAmbient, bool setTextureFactor);
    const float* GetLightDirection() const { return m_lightDirection; }
    const float* GetLightAmbient() const { return m_lightAmbient; }
    const float* GetLightDiffuse() const { return m_lightDiffuse; }
    const float* GetLightSpecular() const { return m_lightSpecular; }
    float GetLightIntensity() const { return m_lightIntensity; }

    void SetHideTrees(bool hide) { m_hideTrees = hide ? 1 : 0; }
    bool GetHideTrees() const { return m_hideTrees != 0; }
    int32_t GetShadowMode() const { return m_shadowMode; }
    int32_t GetShadowMapWidth() const { return m_shadowMapWidth; }   // pixels; 0 unless shadow mode 1
    int32_t GetShadowMapHeight() const { return m_shadowMapHeight; } // pixels; 0 unless shadow mode 1
    // The level-of-detail distances, in tree heights, of the tree files loaded from now on (5 and 50
    // by default): full detail up to near, billboards from far.
    void SetLodFactors(float nearFactor, float farFactor) { m_lodNearFactor = nearFactor, m_lodFarFactor = farFactor; }
    float GetLodNearFactor() const { return m_lodNearFactor; }
    float GetLodFarFactor() const { return m_lodFarFactor; }
    int32_t GetBurnEnabled() const { return m_burnEnabled; }
    float GetBranchBurnScale() const { return m_branchBurnScale; }
    float GetFrondBurnScale() const { return m_frondBurnScale; }
    float GetFrondBurnAlpha() const { return m_frondBurnAlpha; }
    float GetLeafBurnScale() const { return m_leafBurnScale; }
    float GetLeafBurnAlpha() const { return m_leafBurnAlpha; }

    // Draws the collected trees: pass 0 on screen (with billboards), pass 1 into the shadow map.
    void Render(bool updateLod, int32_t pass);
    void RenderBranchesAndFronds(const std::vector<stTree*>& list, int32_t pass);
    void RenderLeaves(const std::vector<stTree*>& list, int32_t pass);
    void RenderBillboards(const std::vector<stTree*>& list);
    const std::shared_ptr<mgTextureDx>& GetCompositeTexture() const { return m_compositeTexture; }
    void SetCompositeTexture(const std::shared_ptr<mgTextureDx>& texture) { m_compositeTexture = texture; }
    const stTreeShaders& GetShaders() const { return m_shaders; }
    // Shadow mode 1 only: the sprites that stand in for the trees' leaves in the shadow map.
    const std::shared_ptr<stShadowSpriteCtrl>& GetShadowSprites() const { return m_shadowSprites; }
    // The fixed-function light of the trees (below pixel shader 1.1): far along the light direction.
    const std::shared_ptr<lgtLight>& GetLight() const { return m_light; }

    // A colour component through a byte and back: 1 at or above 1, 0 at or below 0.
    static float ByteRound(float c);

private:
    bool FloatShadowMap() const;
    // Pixel constant c1 of the shadow-map program: the squared distance from the viewpoint to the tree.
    void SetShadowDistance(const stTree& tree, const float viewpoint[3]) const;

    std::shared_ptr<lgtLight> m_light;
    float m_lightDirection[3] = {0.707f, 0.0f, 0.707f};
    float m_lightDiffuse[4] = {1, 1, 1, 1};
    float m_lightAmbient[4] = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1};
    float m_lightSpecular[4] = {1, 1, 1, 1};
    float m_lightIntensity = 1.0f;
    uint8_t m_hideTrees = 0;
    int32_t m_shadowMode = 0;
    int32_t m_shadowMapWidth = 0, m_shadowMapHeight = 0;
    int32_t m_burnEnabled = 0;
    float m_branchBurnScale = 500, m_frondBurnScale = 255, m_frondBurnAlpha = 300;
    float m_leafBurnScale = 300, m_leafBurnAlpha = 300;
    float m_lodNearFactor = 5.0f, m_lodFarFactor = 50.0f;
    mmMatrix44 m_windMatrices[4];
    float m_windStrength = 0.3f;
    float m_windSway = 0.0f;
    // Wind state: four phase accumulators, the previous time and strength. Each level's controller
    // keeps its own rather than one set for the whole program, so a level never depends on the
    // controllers before it. The wind is the same either way: with a constant strength each phase is
    // the sum of the time steps, which adds up to the clock's time from 0 whoever kept it, and the
    // game never changes the strength (always its default 0.3), so no earlier rescale is lost.
    float m_windPhase[4] = {0, 0, 0, 0};
    float m_previousTime = 0.0f;
    float m_previousStrength = -1.0f; // below 0: no update yet
    std::shared_ptr<mgTextureDx> m_compositeTexture;
    stTreeShaders m_shaders;
    std::map<std::string, std::shared_ptr<stTree>> m_treeBank;
    std::vector<stTree*> m_treeSlots[kSlotCount];
    std::shared_ptr<stShadowSpriteCtrl> m_shadowSprites;
    bool m_reportedSlotOverflow = false;
};
