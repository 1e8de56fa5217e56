#pragma once
// The scout's grappling rope: thrown from the climber's hand to an anchor on a building, stretched
// from the anchor to the climber and on to a second node, and pulled back in. The free end moves
// only when the rope is stepped (Advance, from its drawing), so a rope that is not drawn stays put;
// the AI times its own steps from simulated points, not from these durations.
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmPnt3.h"

class sgIActionDepthFirst;

class geRope : public sgGraphic
{
public:
    static constexpr int32_t CLASS_ID = 41;
    static constexpr float THROW_SPEED = 800.0f;   // units per second
    static constexpr float RETRACT_SPEED = 600.0f; // units per second

    geRope();

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geRope"; }
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || sgGraphic::IsKindOf(classId); }
    bool IsRenderable() const override { return true; }
    // Culling of the class: a shown rope is always in view; otherwise the graphic culling.
    static bool ActionCulling(sgINode& node, sgIActionDepthFirst& action);

    // Starts a throw from the source node's world position towards the anchor; shown.
    void Throw(sgINode* source, const mmPnt3<float>& anchor);
    // The rope rests at its anchor at once.
    void SetAnchor(const mmPnt3<float>& point);
    // Stretches the resting rope through the source to the second node; shown.
    void Attach(sgINode* source, sgINode* second);
    // Pulls the rope back: the free end leaves the anchor for the second node's position. Nothing
    // without a second node.
    void Retract();
    // Shows or hides the rope; hiding ends a retract.
    void SetActive(bool on);
    float GetThrowDuration() const;   // seconds to the anchor at the throw speed
    float GetRetractDuration() const; // seconds to the anchor at the retract speed
    // Moves the free end towards the anchor by speed x seconds; a step that would pass the anchor
    // lands on it (and ends a retract). The throw speed while flying, the retract speed retracting.
    void Advance(float seconds);

    bool IsShown() const { return m_shown; }
    bool IsRetracting() const { return m_retracting; }
    bool IsAtRest() const { return m_freeEnd.x == m_anchor.x && m_freeEnd.y == m_anchor.y && m_freeEnd.z == m_anchor.z; }
    const mmPnt3<float>& GetAnchor() const { return m_anchor; }
    const mmPnt3<float>& GetFreeEnd() const { return m_freeEnd; }
    sgINode* GetSource() const { return m_source; }
    sgINode* GetSecond() const { return m_second; }

    // The rope's wave settings, bound to the scout unit's properties.
    float waveNb = 1.5f;    // wave length factor
    float wavePulse = 7.0f; // wave time factor
    float waveAmpl = 3.0f;  // wave amplitude

private:
    bool m_shown = false;
    mmPnt3<float> m_anchor;
    sgINode* m_source = nullptr; // not owned
    sgINode* m_second = nullptr; // not owned
    mmPnt3<float> m_freeEnd;
    bool m_retracting = false;
};
