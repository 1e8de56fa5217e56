#pragma once
// The scout's grappling rope: thrown from the climber's hand to an anchor on a building, stretched
// from the anchor to the climber and on to a second node, and pulled back in. The free end moves
// only when the rope is stepped (Advance, from its drawing), so a rope that is not drawn stays put;
// the AI times its own steps from simulated points, not from these durations.
//
// Drawn in the opaque pass as copies of "Data/Gfx/Interface/Corde.mesh" (one piece of rope hanging
// 165 model units down its -z axis, scaled by 0.1), one every 16.5 units of a stretch; the loose end
// below the second node swings as a wave. The mesh is loaded at the first draw with an engine, so a
// rope of the simulation alone makes no graphics. Main thread only.
#include "GRAPHIC/GraphicElement/geMarkerMesh.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

class sgIActionDepthFirst;

class geRope : public sgGraphic
{
public:
    static constexpr int32_t CLASS_ID = 41;
    static constexpr float THROW_SPEED = 800.0f;   // units per second
    static constexpr float RETRACT_SPEED = 600.0f; // units per second
    static constexpr float SEGMENT_LENGTH = 16.5f;  // units of rope per mesh copy
    static constexpr float SEGMENT_SCALE = 0.1f;    // of each mesh copy, on every axis
    static constexpr float LOOSE_END_LENGTH = 600.0f;
    static constexpr const char* MESH_PATH = "Data/Gfx/Interface/Corde.mesh";

    // The game clock the ropes move by, given once a frame: the frame's seconds, the game time
    // (seconds) and the pause. A paused clock freezes every rope and its loose end.
    static void s_SetClock(float frameSeconds, float gameSeconds, bool paused);

    geRope();

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geRope"; }
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || sgGraphic::IsKindOf(classId); }
    bool IsRenderable() const override { return true; }
    // Pass 1 only: moves the free end by the frame's time (unless paused), then draws: a flying or
    // retracting rope from its source (or, retracting, from the anchor) to the free end; a resting one
    // from the anchor to its source, then to its second node and its loose end. Without a source at
    // rest nothing is drawn.
    void Draw(dispPluginList& context) override;

    // The copies of the last Draw, their world matrices in order (kept for inspection).
    const kxVector<mmMatrix44>& GetDrawnCopies() const { return m_copies; }
    // The world matrix of a copy of the stretch from -> to at `at`: a rotation about d x h (d the
    // stretch's direction, h its horizontal part; the opposite axis for a rising stretch) by pi/2 - its
    // elevation angle, which lays the model's -z along d, scaled by 0.1. A stretch without such an
    // axis (vertical, horizontal or empty) is not rotated.
    static mmMatrix44 s_SegmentMatrix(const mmPnt3<float>& from, const mmPnt3<float>& to, const mmPnt3<float>& at);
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
    void DrawSegments(dispPluginList& context, const mmPnt3<float>& from, const mmPnt3<float>& to);
    void DrawWave(dispPluginList& context, const mmPnt3<float>& from, const mmPnt3<float>& direction, float length,
                  float time);
    void DrawCopy(dispPluginList& context, const mmMatrix44& world);

    static inline float s_frameSeconds = 0.0f;
    static inline float s_gameSeconds = 0.0f;
    static inline bool s_paused = false;

    geMarkerMesh m_mesh;
    bool m_meshTried = false;
    kxVector<mmMatrix44> m_copies;
    bool m_shown = false;
    mmPnt3<float> m_anchor;
    sgINode* m_source = nullptr; // not owned
    sgINode* m_second = nullptr; // not owned
    mmPnt3<float> m_freeEnd;
    bool m_retracting = false;
};
