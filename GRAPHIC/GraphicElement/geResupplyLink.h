#pragma once
// The resupply links of a unit (class id 36): a chain of arrows from the unit's node to each of its
// supply sources, scrolling forward on the active ones. The node is never picked; while it has no
// target it stays in view, otherwise it is culled by its sphere, which spans the way to its last target.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneObject/sgGraphic.h"

class sgIActionDepthFirst;

class geResupplyLink : public sgGraphic
{
public:
    static constexpr int32_t CLASS_ID = 36;

    geResupplyLink(); // no targets, phase 0, not reversed, trim 0

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geResupplyLink"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || sgGraphic::IsKindOf(classId); }
    bool IsRenderable() const override { return true; }

    // Replaces the targets (not owned); the local sphere then reaches from the node to the last
    // target: centre halfway, radius half the distance (in the node's frame).
    void SetTargets(const kxVector<sgINode*>& targets);
    // Replaces the active flags, one per target in the same order.
    void SetActiveFlags(const kxVector<bool>& flags) { m_active = flags; }
    // phase = fmod(phase + elapsed, 1).
    void AdvancePhase(const float& elapsed);
    void SetReversed(bool on) { m_reversed = on; }
    void SetTrim(float trim) { m_trim = trim; } // cm removed from each link

    const kxVector<sgINode*>& GetTargets() const { return m_targets; }
    const kxVector<bool>& GetActiveFlags() const { return m_active; }
    float GetPhase() const { return m_phase; }
    bool IsReversed() const { return m_reversed; }
    float GetTrim() const { return m_trim; }

    // Culling of id 36: without targets in view and descending; else the graphic culling.
    static bool ActionCulling(sgINode& node, sgIActionDepthFirst& action);

private:
    kxVector<sgINode*> m_targets; // not owned
    kxVector<bool> m_active;
    float m_phase = 0.0f;
    bool m_reversed = false;
    float m_trim = 0.0f;
};
