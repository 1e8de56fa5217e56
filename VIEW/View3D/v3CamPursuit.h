#pragma once
// The pursuit cameras: a play camera whose look-at point runs after a pursued scene node each frame,
// optionally carrying the eye along (index 4), and the dynamic pursuit cameras built from the other
// ".cfg" files of the camera folder whose "Type" is "dynamic", known by their file titles (index 7).
// Without a pursued node they keep their view.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/View3D/v3CamPlay.h"

class sgINode;

class v3CamPursuit : public v3CamPlay
{
public:
    void LoadConfig(weConfigINI& config) override; // the play camera's, then "PURSUIT"
    void Update(const cglSFrameInfo& frame) override;

    // Not owned; null: none. The chase starts again from where the camera looks now.
    void SetPursuedNode(sgINode* node)
    {
        m_node = node;
        m_hasLast = false;
    }
    sgINode* GetPursuedNode() const { return m_node; }

    uint8_t KeepAxis = 0;
    float PursuitFactor = 0.0f;

protected:
    // The chase toward the point p (the node's position, raised for the dynamic kind): with
    // k = 1 - exp(-PursuitFactor x dt) and L the last look-at point, the new one is p + k (p - L);
    // with KeepAxis the eye moves by p - L. followZ: the height follows p too (dynamic kind); else
    // the look-at height is -k L.z and the eye's shift in height -L.z. The first chase after a node
    // was given takes the camera's look-at point as L.
    void Pursue(const mmPnt3<float>& p, float dt, bool followZ);

private:
    sgINode* m_node = nullptr;
    mmPnt3<float> m_last{0.0f, 0.0f, 0.0f}; // the last look-at point of the chase
    bool m_hasLast = false;                  // m_last is set (else the destination's target stands for it)
};

class v3CamPursuitDynamic : public v3CamPursuit
{
public:
    // The pursuit camera's load, its name from the file title, then "PURSUIT_DYNAMIC".
    void LoadConfig(weConfigINI& config) override;
    void MoveSide(float) override {}
    void MoveForward(float) override {}
    bool RotateH(float) override { return false; }
    void Zoom(float) override {}
    void Enter() override { m_blend = 0.0f; }
    void Update(const cglSFrameInfo& frame) override;

    const kxString& GetName() const { return m_name; }

    float XDistanceFromTarget = 0.0f; // read, used by no operation
    float YDistanceFromTarget = 0.0f;
    float ZDistanceFromTarget = 0.0f;
    float ZTarget = 0.0f; // cm above the pursued node

private:
    kxString m_name;
    float m_blend = 0.0f;
};
