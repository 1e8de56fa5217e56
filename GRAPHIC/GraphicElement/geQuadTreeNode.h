#pragma once
// A cell of the level quadtree (class id 30). The level scene is partitioned in the ground plane:
// every displayed object of the level is hung under the smallest cell whose rectangle (widened by
// the tree's margin) holds all eight corners of its world box, so that picking and culling skip
// whole regions at once. Each cell remembers which entity each inserted node belongs to. Its z range
// starts empty and grows, never shrinks, as objects are inserted into it or its descendants.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmAABB.h"

#include <cstdint>
#include <map>

class geQuadTreeNode : public sgGraphic
{
public:
    geQuadTreeNode(); // empty cell: zero box, no children, nothing indexed

    int32_t GetClassId() const override { return sgCLASS_GE_QUADTREE; }
    const char* GetClassName() const override { return "geQuadTreeNode"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_GE_QUADTREE || sgGraphic::IsKindOf(classId);
    }

    // Sets the cell rectangle (x0, y0)-(x1, y1) with an empty z range, names the cell
    // "QuadTreeNode_<depth>_[x0,y0]-[x1,y1]" and, when depth > 0, builds four children (0: lower
    // left, 1: lower right, 2: upper left, 3: upper right) with depth - 1; then widens the rectangle by
    // the margin on every side. The name's text is made when it is first asked for: a grid builds
    // thousands of cells that nobody names.
    void Build(uint32_t depth, float x0, float y0, float x1, float y1, float margin);
    void SetName(const kxString& name) override; // replaces the cell's own name
    const kxString& GetName() const override;
    // Called on the root: hangs the node under the smallest cell that holds the corners of its world
    // box (of every graphic of its subtree with wholeSubtree), the root when none does; indexes its
    // entity (a user word of 4096 or more) once per cell and grows the z ranges. Always true.
    bool Insert(sgINode* node, bool wholeSubtree);
    // Called on the cell that holds the node: forgets its entity. The node stays under the cell.
    void Remove(sgINode* node);

    const mmAABB& GetCellBox() const { return m_cell; }
    const kxVector<geQuadTreeNode*>& GetCells() const { return m_cells; }
    bool HasEntity(uintptr_t entity) const { return m_entities.find(entity) != m_entities.end(); }
    bool IsZRangeEmpty() const { return m_cell.min.z > m_cell.max.z; }

    // Vertical picking: descend when the ray origin's x and y lie within the widened rectangle.
    static bool ActionVerticalPicking(sgINode& node, sgIActionDepthFirst& action);

private:
    geQuadTreeNode* FindCell(sgINode* node, bool wholeSubtree, float& zMin, float& zMax);
    bool Holds(const mmPnt3<float> corners[8]) const;
    static void UpdateZRange(geQuadTreeNode* cell, float zMin, float zMax);

    mmAABB m_cell;
    // What the cell's name is made of until it is asked for: depth and rectangle as built.
    uint32_t m_nameDepth = 0;
    float m_nameRect[4] = {0, 0, 0, 0};
    mutable bool m_namePending = false;
    std::map<uintptr_t, sgINode*> m_entities; // entity address -> its node in this cell
    kxVector<geQuadTreeNode*> m_cells;        // four children, or none for a leaf (scene children too)
};
