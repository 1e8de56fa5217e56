#pragma once
// What a scene object asks of the graph that holds it: the graph's root, a node found by name, and the
// nodes of a scene file built under a node. The graph engine (sgGraphEngine) is the host; the scene
// objects reach it only through this interface.
#include "KXLIB/Core/kxStringBasic.h"

class sgINode;
struct sgBuildParams;

class sgIGraphHost
{
public:
    // The graph's root.
    virtual sgINode* GetHostRoot() = 0;
    // The node whose name equals the given one ignoring case (the last one visited) below node (null:
    // the root), or null.
    virtual sgINode* FindNodeByName(const kxString& name, sgINode* node) = 0;
    // Builds the scene file's nodes under parent (null: the root) with the parameters (null: the
    // defaults); false when the file cannot be read.
    virtual bool BuildSceneHierarchy(const kxString& sceneFile, sgINode* parent, const sgBuildParams* params) = 0;

protected:
    ~sgIGraphHost() = default;
};
