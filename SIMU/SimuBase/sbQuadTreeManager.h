#pragma once
// Keeps the scene nodes of a level's entities in the display quadtree, so that the display culls and
// collects them by area; the grid manager calls it whenever an entity enters, leaves or moves.
#include <cstdint>

class geQuadTreeNode;
class sgINode;
struct sbSGridEntity;

class sbQuadTreeManager
{
public:
    static constexpr uint32_t DEPTH = 4;     // levels below the root
    static constexpr float MARGIN = 150.0f; // widening of every cell, cm

    sbQuadTreeManager(); // no tree
    ~sbQuadTreeManager(); // Release
    sbQuadTreeManager(const sbQuadTreeManager&) = delete;
    sbQuadTreeManager& operator=(const sbQuadTreeManager&) = delete;

    // Builds the tree over (0, 0)-(width, depth), world units, depth 4, margin 150 (a tree that exists
    // is released first). Always true.
    bool Init(float worldWidth, float worldDepth);
    void Release(); // detaches the root from its parent and destroys it with everything below it

    // The entity's node (the record's node, else that of its position component
    // weCOMP_SB_ENTITY_POSITION, else weCOMP_SB_SIMPLE_POSITION) leaves the quadtree cell it is in, if any, and is inserted again from
    // the root (the root takes it when it fits nowhere). Nothing without a tree, an entity, a position
    // component or a node. Always true.
    bool AddEntity(const sbSGridEntity& record);
    bool MoveEntity(const sbSGridEntity& record);
    // The entity's node leaves its quadtree cell and is detached from its parent. Always true.
    bool RemoveEntity(const sbSGridEntity& record);
    // Inserts a node that belongs to no entity.
    void AddNode(sgINode* node);

    geQuadTreeNode* GetRoot() const { return m_root; }

private:
    static sgINode* EntityNode(const sbSGridEntity& record);

    geQuadTreeNode* m_root; // owned
};
