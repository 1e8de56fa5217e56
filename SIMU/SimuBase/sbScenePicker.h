#pragma once
// Casts vertical rays into a level scene with the process-wide vertical picking action of the graphic
// elements (made by the world display; without it every ray hits nothing): the ray enters only the
// quadtree cells under its origin and hits the triangles of shown meshes. The cell grid computes its
// heights with it, the automatic occupation of entity positions tests footprint cells with it, and
// walking units and the play camera ask it for ground heights.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class sgActionPicking;
class sgINode;

// Bits of the pick mask of PickHeight.
enum sbEPickMask : uint32_t
{
    sbPICK_STATIC_ITEMS = 0x01, // background static items (sbENTITY_STATIC_ITEM)
    sbPICK_ITEMS = 0x02,        // background items (sbENTITY_ITEM)
    sbPICK_KIND_01 = 0x04,      // graphic nodes of kind sbNODE_KIND_01
    sbPICK_KIND_08 = 0x08,      // graphic nodes of kinds sbNODE_KIND_08 .. 80, each its own bit
    sbPICK_KIND_10 = 0x10,
    sbPICK_KIND_20 = 0x20,
    sbPICK_KIND_40 = 0x40,
    sbPICK_KIND_80 = 0x80,
    // What the cell heights are computed from.
    sbPICK_CELL_HEIGHTS =
        sbPICK_STATIC_ITEMS | sbPICK_ITEMS | sbPICK_KIND_01 | sbPICK_KIND_08 | sbPICK_KIND_40,
};

// Kind bits of a graphic node's user word below sgUSER_DATA_ENTITY_MIN, as the level's scene data
// gives them.
enum sbENodeKind : uint32_t
{
    sbNODE_KIND_01 = 0x01,
    sbNODE_KIND_08 = 0x08,
    sbNODE_KIND_10 = 0x10,
    sbNODE_KIND_20 = 0x20,
    sbNODE_KIND_40 = 0x40,
    sbNODE_KIND_80 = 0x80,
    sbNODE_KIND_NEVER_PICKED = 0x100, // no mask accepts the node
};

class sbScenePicker
{
public:
    sbScenePicker(); // no scene

    void SetScene(sgINode* root) { m_scene = root; } // the scene's root node (not owned), or null
    sgINode* GetScene() const { return m_scene; }

    // The nodes a ray from the point straight down hits, in hit order; empty without a scene. Valid
    // until the next pick.
    const kxVector<sgINode*>& PickDown(const mmPnt3<float>& point);
    // Height (world z) of the highest accepted hit of a ray from the point straight down, with its
    // world normal (unit length) in normal; 0 when the ray hits nothing (or there is no scene; normal untouched);
    // -FLT_MAX when every hit was rejected by the mask (normal (0, 0, 1)). A node's user word decides:
    // below sgUSER_DATA_ENTITY_MIN a kind mask (sbNODE_KIND_01 with sbPICK_KIND_01, the other kinds
    // with their sbPICK_KIND_ bit; the first kind bit present decides; sbNODE_KIND_NEVER_PICKED
    // never), otherwise the owning entity (an item with sbPICK_ITEMS, a static item with
    // sbPICK_STATIC_ITEMS, both only when background elements). Nodes of class sgCLASS_GE_BASE are
    // skipped.
    float PickHeight(const mmPnt3<float>& point, mmPnt3<float>& normal, uint32_t mask);

    // Whether a node's user word passes the mask (the rule of PickHeight).
    static bool AcceptsUserData(uintptr_t userData, uint32_t mask);

private:
    // The vertical picking action after a ray from the point straight down; null without a scene or
    // without the action.
    sgActionPicking* Cast(const mmPnt3<float>& point);

    sgINode* m_scene;
    kxVector<sgINode*> m_empty;
};
