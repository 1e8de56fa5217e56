#pragma once
// The scene node interface. Every object of a 3D scene is a node of a tree that answers a numeric
// class id (the traversal actions dispatch on it), carries a name, a local matrix relative to its
// parent and a lazily updated world matrix, owns its children, and holds one user word.
//
// Class ids (the table below); IsKindOf is true for a class's own id and the ids of its bases. Ids 3, 8,
// 17, 18 and 19 are not assigned; 22 is the group id whose callbacks the actions carry (no node class
// answers it); 29 to 41 belong to the game's graphic elements (29 base graphic element, 30 quadtree
// cell), whose callbacks the game registers itself.
//
// The user word is pointer-sized: a value below 4096 is a kind mask of the game's graphic elements,
// any other value the address of the entity that owns the node.
//
// Nodes live on the default heap, whoever makes them (the graph builder, the game, the tests), and go
// back there with the parent or owner that deletes them.
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class motController;

enum sgEClassId : int32_t
{
    sgCLASS_NODE = 1,
    sgCLASS_ROOT = 2,
    sgCLASS_GRAPHIC = 4,
    sgCLASS_MESH = 5,
    sgCLASS_LIGHT = 6,
    sgCLASS_TARGET = 7,
    sgCLASS_ACTOR = 9,
    sgCLASS_CAMERA = 10,
    sgCLASS_PARTICLE = 11,
    sgCLASS_SUPER_SPRAY = 12,
    sgCLASS_PCLOUD = 13,
    sgCLASS_FORCE_FIELD = 14,
    sgCLASS_WIND = 15,
    sgCLASS_GRAVITY = 16,
    sgCLASS_SWITCH = 20,
    sgCLASS_LOD = 21,
    sgCLASS_GROUP = 22,
    sgCLASS_SPEED_TREE = 23,
    sgCLASS_DUMMY = 24,
    sgCLASS_GE_BASE = 29,     // the game's base graphic element
    sgCLASS_GE_QUADTREE = 30, // a cell of the level quadtree
};

// User words below this value are kind masks; the others are entity addresses.
constexpr uintptr_t sgUSER_DATA_ENTITY_MIN = 4096;

class sgINode : public kxHeapObject<kxHEAP_DEFAULT>
{
public:
    virtual int32_t GetClassId() const = 0;
    virtual const char* GetClassName() const = 0;
    virtual void GetClassName(kxString& out) const = 0; // copies the class name
    virtual bool IsKindOf(int32_t classId) const = 0; // own id or the id of a base
    virtual void SetName(const kxString& name) = 0;
    virtual const kxString& GetName() const = 0;
    virtual uint32_t GetNodeFlags() const = 0;        // the node word (0 unless a loader set it)
    virtual void SetLocalMatrix(const mmMatrix44& matrix) = 0;       // and invalidates the subtree
    virtual const mmMatrix44& GetLocalMatrix() const = 0;
    // world = m, own dirty flag cleared, children untouched; with updateLocal, local = m x inverse
    // of the parent's world matrix (m itself without a parent).
    virtual void SetWorldMatrix(const mmMatrix44& matrix, bool updateLocal) = 0;
    virtual const mmMatrix44& GetWorldMatrix() = 0;                  // brought up to date first
    virtual mmPnt3<float> GetWorldPosition() = 0;                    // translation of the world matrix
    virtual void SetLocalPosition(const mmPnt3<float>& position) = 0; // translation row; invalidates
    virtual mmPnt3<float> GetLocalPosition() const = 0;
    virtual bool IsWorldDirty() const = 0;   // own flag or an ancestor's (a dirty ancestor marks its subtree)
    virtual void UpdateWorldMatrix() = 0;    // world = local x parent's world, when dirty
    virtual bool Invalidate() = 0;           // marks the subtree dirty; stops at dirty nodes
    virtual int32_t InvalidateChildren() = 0;
    virtual sgINode* GetParent() const = 0;
    // Moves the node under p (null: detaches it from its graph): removed from the old parent's
    // children, appended to p's, invalidated.
    virtual void SetParent(sgINode* parent) = 0;
    virtual void AddChild(sgINode* child) = 0;    // appends, no parent change, no duplicate test
    virtual void RemoveChild(sgINode* child) = 0; // the first equal entry; absent: nothing
    virtual int32_t GetChildCount() const = 0;
    virtual sgINode* GetChild(int32_t index) const = 0; // no bounds check
    virtual void SetUserData(uintptr_t data) = 0;
    virtual uintptr_t GetUserData() const = 0;
    // Takes a controller of a kind the class knows (kind 0 on every node, 6 on graphics); other kinds
    // and null are ignored.
    virtual void SetController(const std::shared_ptr<motController>& controller) = 0;
    virtual void EvalController() = 0;  // applies the controllers' current transform and value
    virtual void ClearController() = 0; // drops the controllers
    // Name (u32 length with the terminator, the bytes), node word, local and world matrices (64 bytes
    // each), in the stream's direction; the user word is never stored. A field the stream cannot move
    // stays as it was; the answer is true.
    virtual bool Serialize(kxStreamIO& stream) = 0;
    virtual ~sgINode() = default;
};
