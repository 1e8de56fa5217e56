#pragma once
// The destination marker of a move order: a valid marker and a refused one (coloured red), each an
// animated actor of its own scene, shown at the point the simulation gives through its show-move-
// target hook. Each order plays the marker's motion once, which ends with the marker shrunk to nothing
// (about 1.5 s): the marker goes by itself and stays gone until the next order. Both are free actors
// owned by the cursor (outside the level scene); the render passes draw their meshes among the
// overlays. Main thread only.
#include "DISPLAY/DisplayWorld/dwCursor.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <memory>

class motActorMotion;
class sgActor;

class dwCursorMoveTo : public dwCursor
{
public:
    static constexpr const char* VALID_SCENE = "data/gfx/interface/move_to.sg";
    static constexpr const char* VALID_MOTION = "data/gfx/interface/move_to.anim";
    static constexpr const char* REFUSED_SCENE = "data/gfx/interface/move_to_refus.sg";
    static constexpr const char* REFUSED_MOTION = "data/gfx/interface/move_to_refus.anim";
    static constexpr uint32_t REFUSED_COLOUR = 0xFFFF0000u;

    dwCursorMoveTo() = default;
    ~dwCursorMoveTo() override; // leaves the hook table, deletes both markers
    dwCursorMoveTo(const dwCursorMoveTo&) = delete;
    dwCursorMoveTo& operator=(const dwCursorMoveTo&) = delete;

    // The base's Init; installs ShowTarget as the simulation's hook; makes both markers with their
    // motions (from the engine's actor-motion bank, loaded there when missing) playing on layer 0, and
    // gives the refused marker's meshes the red colour. Both start hidden: nothing shows before the
    // first order.
    void Init(sgGraphEngine* graph, sgINode* root) override;
    // Shows the valid marker (or the refused one), hides the other, plays its motion once from the
    // start and puts it at the position.
    void ShowTarget(bool valid, const mmPnt3<float>& position);
    // The markers' time advances by the frame time and both are evaluated.
    void Update(const float* seconds) override;

    const kxVector<sgINode*>& GetMarkerMeshes() const { return m_meshes; } // valid marker's, then refused's
    sgActor* GetValidMarker() const { return m_valid; }
    sgActor* GetRefusedMarker() const { return m_refused; }
    float GetElapsed() const { return m_elapsed; }

    static void s_ShowTarget(bool valid, const mmPnt3<float>& position, void* context);

private:
    sgActor* MakeMarker(const char* scene, const char* motionFile, std::shared_ptr<motActorMotion>& motion);
    void Release();

    kxVector<sgINode*> m_meshes;
    float m_elapsed = 0.0f;
    std::shared_ptr<motActorMotion> m_validMotion, m_refusedMotion;
    sgActor* m_valid = nullptr;
    sgActor* m_refused = nullptr;
};
