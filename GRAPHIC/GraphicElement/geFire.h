#pragma once
// The container node of a fire's effects (class id 34). It keeps the particle systems found below it
// so that the quadtree cell holding it can advance them without walking the scene. Created by the
// fire display with the fire's entity as user word; in view from the start.
#include "KXLIB/Core/kxVector.h"
#include "GRAPHIC/GraphicElement/geBase.h"

class sgGraphEngine;
class sgIActionDepthFirst;

class geFire : public geBase
{
public:
    static constexpr int32_t CLASS_ID = 34;

    explicit geFire(uintptr_t userData);

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geFire"; }
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || sgGraphic::IsKindOf(classId); }
    bool IsRenderable() const override { return false; }

    // Pass 1 only: a red wire sphere of the bounding radius at the world position (debug drawer).
    void Draw(dispPluginList& context) override;

    // Bounding sphere of radius r at the local origin and the box (-r, -r, -r)-(r, r, r).
    void SetRadius(float r);
    // Lists the particle systems below the node (point clouds, then super sprays), replacing the list.
    void CollectParticles(sgGraphEngine& engine);
    // Advances every listed particle system by the elapsed time (ms) at the current time.
    void UpdateParticles(float elapsed, double now);
    const kxVector<sgINode*>& GetParticles() const { return m_particles; }

    // The fire picking switch (off at start): only while it is on can a fire be picked.
    static void s_SetPicking(bool on) { s_picking = on; }
    static bool s_GetPicking() { return s_picking; }
    // Picking of the class: out of view, nothing; with the switch off the children are searched;
    // on, the ray against the world sphere (impact in the node's space), never the children.
    static bool ActionPicking(sgINode& node, sgIActionDepthFirst& action);
    // Particle update of the class: the fire's own systems; no descent.
    static bool ActionParticleUpdate(sgINode& node, sgIActionDepthFirst& action);

private:
    kxVector<sgINode*> m_particles; // not owned
    static bool s_picking;
};
