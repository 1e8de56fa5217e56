#pragma once
// The common base of the game's scene-node classes (class id 29): a graphic that is not drawn through
// the render list itself. Its class name and kind test stay those of the graphic, so that a class
// derived from it answers only for the ids it lists.
#include "KXLIB/SceneObject/sgGraphic.h"

class sgIActionDepthFirst;

class geBase : public sgGraphic
{
public:
    static constexpr int32_t CLASS_ID = sgCLASS_GE_BASE;

    int32_t GetClassId() const override { return CLASS_ID; }
    bool IsRenderable() const override { return false; }

    // Picking of the class: a node in view is hit where the ray enters its world sphere (the impact
    // in the node's space) and its children are searched; a node out of view or missed is not.
    static bool ActionPicking(sgINode& node, sgIActionDepthFirst& action);
};
