#pragma once
// A light in the scene graph (class id 6): it holds a light of the engine's light bank (shared with
// the other nodes that loaded the same file), places it at its world position, aims it at its target
// node or along its local direction, plays the light's animation controllers and rates how strongly
// the light reaches a bounding sphere, which the light sets use to choose the lights of each mesh.
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/SceneObject/sgNode.h"

class mmSphere;
struct sgDebugDrawParams;

class sgLight : public sgNode
{
public:
    sgLight(); // with a default light of its own, entered in the bank as "DefaultBankObject<N>"
    ~sgLight() override = default;

    int32_t GetClassId() const override { return sgCLASS_LIGHT; }
    const char* GetClassName() const override { return "sgLight"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_LIGHT || sgNode::IsKindOf(classId); }
    // Kind 1 drives the shadow roll, kind 3 the range, colours and cone angles; others as a node.
    void SetController(const std::shared_ptr<motController>& controller) override;
    void EvalController() override;
    void ClearController() override;

    // Binds the light of a light file: shared by every node that loads the file's name, or, when
    // unique, a copy of its own under "<NAME><N><EXT>". A file that fails leaves a light of default
    // values. Always true.
    bool Load(const kxString& path, bool unique);

    // How strongly the light reaches the sphere: brightness x cone factor x range factor + bias.
    // Places and aims the light first. 0 plus the bias for a sphere out of range or behind a spot.
    float ComputeInfluence(const mmSphere& sphere);

    // Debug drawing (pass 1 with lights shown): the light, its target or its range.
    void DebugDraw(const sgDebugDrawParams& params);

    const std::shared_ptr<lgtLight>& GetLight() const { return m_light; }
    bool IsActive() const { return m_active != 0; }
    void SetActive(bool active) { m_active = active; }
    void SetLightType(int32_t type) { m_light->SetType(type); }
    int32_t GetLightType() const { return m_light->GetType(); }
    void SetDiffuse(const pl3DColorValue& c) { m_light->m_diffuse = c, m_light->SetDirty(true); }
    const pl3DColorValue& GetDiffuse() const { return m_light->m_diffuse; }
    void SetSpecular(const pl3DColorValue& c) { m_light->m_specular = c, m_light->SetDirty(true); }
    const pl3DColorValue& GetSpecular() const { return m_light->m_specular; }
    void SetAmbient(const pl3DColorValue& c) { m_light->m_ambient = c, m_light->SetDirty(true); }
    const pl3DColorValue& GetAmbient() const { return m_light->m_ambient; }
    void SetAttenuate(uint8_t on) { m_light->m_attenuate = on; } // dirty flag left alone
    const kxString& GetTargetName() const { return m_light->GetName(); }
    bool HasTargetName() const { return m_light->GetName().GetLength() > 0; }
    void SetTarget(sgINode* target) { m_target = target; } // not owned
    sgINode* GetTarget() const { return m_target; }
    void SetLocalDirection(const mmPnt3<float>& direction) { m_localDirection = direction; }
    void SetInfluenceBias(float bias) { m_influenceBias = bias; }
    float GetInfluenceBias() const { return m_influenceBias; }

private:
    // Position from the world matrix; a directional light's direction from its local direction; the
    // target node's position as target point.
    void PlaceLight();

    std::shared_ptr<lgtLight> m_light;
    uint8_t m_active = 1;
    sgINode* m_target = nullptr;
    std::shared_ptr<motController> m_channelController; // kind 3
    std::shared_ptr<motController> m_floatController;   // kind 1
    mmPnt3<float> m_localDirection{0.0f, 0.0f, 1.0f};
    float m_influenceBias = 0.0f;
};
