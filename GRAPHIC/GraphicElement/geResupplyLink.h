#pragma once
// The resupply links of a unit (class id 36): a chain of arrows from the unit's node to each of its
// supply sources, scrolling forward on the active ones. The node is never picked; while it has no
// target it stays in view, otherwise it is culled by its sphere, which spans the way to its last target.
#include "GRAPHIC/GraphicElement/geMarkerMesh.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneObject/sgGraphic.h"

class sgIActionDepthFirst;

class geResupplyLink : public sgGraphic
{
public:
    static constexpr int32_t CLASS_ID = 36;

    static constexpr float STEP = 80.0f;   // cm between two arrows of a link
    static constexpr float RAISE = 100.0f; // cm above the nodes' positions
    static constexpr const char* ACTIVE_MESH = "Data/Gfx/Interface/Resupply_Link_Active.mesh";
    static constexpr const char* INACTIVE_MESH = "Data/Gfx/Interface/Resupply_Link_Inactive.mesh";

    // One arrow of a link: where it is drawn and which of the two meshes draws it.
    struct Arrow
    {
        mmMatrix44 matrix;
        bool active;
    };

    // No targets, phase 0, not reversed, trim 0; both meshes loaded, no shadows, a bounding sphere
    // of radius 0 at the origin.
    geResupplyLink();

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

    // The arrows of every target with an active flag: from 100 cm above this node to 100 cm above the
    // target (the other way when reversed), minus the trim, one arrow each 80 cm turned along the
    // link; an active link starts 80 x phase further on. A link of length L gets ceil(L / 80) arrows,
    // none when the trim takes it all.
    void GetArrows(kxVector<Arrow>& out);
    // Nothing while the display switch is off; else the arrows with their meshes, lit by the sun.
    void Draw(dispPluginList& context) override;
    // The display switch of every link (on at start; off while a cinematic plays).
    static void s_SetDisplaySwitch(bool on) { s_display = on; }
    static bool s_GetDisplaySwitch() { return s_display; }

    // Culling of id 36: without targets in view and descending; else the graphic culling.
    static bool ActionCulling(sgINode& node, sgIActionDepthFirst& action);

private:
    kxVector<sgINode*> m_targets; // not owned
    kxVector<bool> m_active;
    float m_phase = 0.0f;
    bool m_reversed = false;
    float m_trim = 0.0f;
    geMarkerMesh m_activeMesh;
    geMarkerMesh m_inactiveMesh;
    static inline bool s_display = true;
};
