#pragma once
// Turns a scene file (".sg", read once through the scene-file bank) into a tree of scene nodes under
// a given parent: one node of the record's class for each record below the file's root record (the
// root record itself gets no node), each loading its side file from the scene's folder (the record
// name with its extension replaced: "Box.001" loads "Box.mesh"), named and placed by its record.
// Then the names the file uses as links are resolved: camera and spot-light targets (the name their
// side file's record carries), the forces acting on the particle nodes, the levels of level-of-detail
// nodes and the hidden morph targets of meshes.
//
// A derived builder may make other node classes by overriding CreateNode.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"
#include "KXLIB/SceneObject/sgINode.h"

#include <cstdint>

class sgForceField;
class sgGraphEngine;
class sgLod;
class siGraph;
class siNode;

struct sgBuildParams
{
    static constexpr int32_t LEVEL_COUNT = 8;

    // Byte 0: each light gets its own copy of its light model; the others are not read here.
    uint8_t generalFlags[8] = {};
    // One byte per level index 0 to 7: meshes that are level roots of that index are not built.
    uint8_t levelSkip[LEVEL_COUNT] = {};
    mshLoadParams meshParams; // handed to every mesh's load
};

class sgGraphBuilder
{
public:
    sgGraphBuilder();
    virtual ~sgGraphBuilder();
    sgGraphBuilder(const sgGraphBuilder&) = delete;
    sgGraphBuilder& operator=(const sgGraphBuilder&) = delete;

    // Builds the scene file's nodes under parent (not null) with the engine's actions resolving names.
    // Null params keeps the parameters of the previous build. False only when a step below failed;
    // records whose node is not made (skipped levels) leave their subtree out without failing.
    bool BuildHierarchy(const kxString& graphFile, sgINode* parent, sgGraphEngine* engine,
                        const sgBuildParams* params);
    // The same from a scene already read; graphFile still names the folder of the side files.
    bool BuildGraph(const siGraph& graph, const kxString& graphFile, sgINode* parent, sgGraphEngine* engine,
                    const sgBuildParams* params);
    // A new node for one record, named and placed, not yet linked; empty skips the record's subtree.
    // (A level-of-detail record is made once per build, before the tree; its later mentions link that
    // node.)
    virtual kxOwner<sgINode> CreateNode(const kxString& graphFile, const siNode& record);

    const sgBuildParams& GetParams() const { return m_params; }
    const kxString& GetCurrentNodeName() const { return m_currentNodeName; } // the last mesh made

    // The side file of a record: the scene's folder ("." without one), "/", the record name with the
    // text after its last dot (or the whole name's end) replaced by the extension.
    static kxString SideFile(const kxString& graphFile, const kxString& recordName, const char* extension);

    // The force node a particle node acts with when none of the scene has the name its file gives.
    static constexpr const char* FALLBACK_FORCE = "sprinkler_mousse_lance_Gravity";

protected:
    bool AddNode(const kxString& graphFile, const siNode& record, sgINode* node);
    // A camera named like its own node would look at itself (no direction): it gets no target.
    void AssignTargetToCamera();
    void AssignTargetToSpotLight();
    // Every spray, then every cloud below the parent, gets the force nodes its name list names (the
    // fallback force for a name that names no force node); nodes already acting with forces are left.
    void AssignForceField();
    void AssignLod();
    void HideMorphTarget();

    sgINode* m_parent = nullptr;
    sgGraphEngine* m_engine = nullptr;
    sgBuildParams m_params;
    kxString m_currentNodeName;
    kxStringHashMap<sgLod*> m_lodMap;            // by record name; the nodes are held below
    kxVector<kxOwner<sgINode>> m_lodOwners;      // level nodes not yet linked into the tree
    kxStringHashMap<uint8_t> m_levelMaps[sgBuildParams::LEVEL_COUNT];

private:
    sgForceField* FindForce(const kxString& name) const; // below the parent; null when no force node
};
