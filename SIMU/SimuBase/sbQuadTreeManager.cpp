/*
 * Files the scene nodes of entities into a quadtree of display nodes and takes them out again. The
 * entity calls find the node through EntityNode and take it out of the quadtree cell it may sit
 * in, then insert it from the root or leave it without a parent. Init has to run first: without a
 * tree the adding calls change nothing.
 */
#include "SIMU/SimuBase/sbQuadTreeManager.h"

#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
// The class check guards the cast: a node under another kind of parent is left where it is.
void LeaveCell(sgINode* node)
{
    sgINode* parent = node->GetParent();
    if (parent && parent->GetClassId() == sgCLASS_GE_QUADTREE)
        static_cast<geQuadTreeNode*>(parent)->Remove(node);
}
} // namespace

sbQuadTreeManager::sbQuadTreeManager() : m_root(nullptr)
{
}

sbQuadTreeManager::~sbQuadTreeManager()
{
    Release();
}

bool sbQuadTreeManager::Init(float worldWidth, float worldDepth)
{
    Release();
    m_root = new geQuadTreeNode();
    m_root->Build(DEPTH, 0.0f, 0.0f, worldWidth, worldDepth, MARGIN);
    return true;
}

void sbQuadTreeManager::Release()
{
    if (!m_root)
        return;
    // The root leaves its parent before it is deleted, so that the scene above does not keep a
    // child that is gone.
    m_root->SetParent(nullptr);
    delete m_root;
    m_root = nullptr;
}

sgINode* sbQuadTreeManager::EntityNode(const sbSGridEntity& record)
{
    if (record.node)
        return record.node;
    if (!record.entity)
        return nullptr;
    weComponent* position = record.entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!position)
        position = record.entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    // One cast serves both lookups, so either component type has to be a sbCoSimplePosition or
    // derive from it.
    return position ? static_cast<sbCoSimplePosition*>(position)->GetNode() : nullptr;
}

bool sbQuadTreeManager::AddEntity(const sbSGridEntity& record)
{
    sgINode* node = EntityNode(record);
    if (!node || !m_root)
        return true;
    LeaveCell(node);
    m_root->Insert(node, false);
    return true;
}

bool sbQuadTreeManager::MoveEntity(const sbSGridEntity& record)
{
    // A move is a fresh insertion: AddEntity takes the node out of its old cell first, so the old
    // pose is not needed.
    return AddEntity(record);
}

bool sbQuadTreeManager::RemoveEntity(const sbSGridEntity& record)
{
    sgINode* node = EntityNode(record);
    if (!node)
        return true;
    LeaveCell(node);
    // This also detaches a node whose parent is no quadtree cell, which LeaveCell passes over.
    node->SetParent(nullptr);
    return true;
}

void sbQuadTreeManager::AddNode(sgINode* node)
{
    if (!node || !m_root)
        return;
    LeaveCell(node);
    m_root->Insert(node, false);
}
