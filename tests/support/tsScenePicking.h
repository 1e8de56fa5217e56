#pragma once
// Picking fixtures of the game's scenes, for the tests that cast rays without a world display: mesh
// nodes shaped as boxes (the picking actions hit the triangles of meshes only), and the two game
// picking actions made and registered as the display makes them.
#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/math/mmAABB.h"

// A new mesh node whose mesh is the box: twelve triangles facing out (a ray that starts inside
// hits nothing), the box and the sphere around it as the node's local volumes. The triangle mesh is
// made in memory and shared through the engine's mesh bank by every box of the same corners; the
// node is the caller's (or its parent's).
sgMesh* tsNewBoxMesh(const mmAABB& box);

// For its lifetime, the process's vertical and links picking actions (unless some are there
// already) with the game's scene classes registered on a scene controller of its own.
class tsScenePicking
{
public:
    tsScenePicking();
    ~tsScenePicking();
    tsScenePicking(const tsScenePicking&) = delete;
    tsScenePicking& operator=(const tsScenePicking&) = delete;

    sgActionCtrl& GetActions() { return m_actions; }

private:
    geActionVerticalPicking m_vertical;
    geActionLinksPicking m_links;
    sgActionCtrl m_actions{42};
    bool m_ownsVertical = false;
    bool m_ownsLinks = false;
};
