#pragma once
// The animated models of items (geBaseActor, class id 38, and its subclass geItem, 39) and of units
// (geFireman, 35): engine actors that may be picked through a box in their own frame instead of their
// meshes. An item uses its box only while its display asks for it; a unit always does, and it is culled
// as a whole (its meshes stay in view, the actor's own test decides).
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/math/mmAABB.h"

class kxStreamIO;
class sgIActionDepthFirst;

class geBaseActor : public sgActor
{
public:
    static constexpr int32_t CLASS_ID = 38;
    static constexpr uint8_t VERSION = 0; // block version written

    geBaseActor(); // no subtree; in view; box off and zero
    // An actor built from its scene file under parent (null: the graph's root); in view.
    geBaseActor(const kxString& sceneName, sgIGraphHost* engine, sgINode* parent, const sgBuildParams* params);

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geBaseActor"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == CLASS_ID || classId == sgCLASS_ACTOR || sgGraphic::IsKindOf(classId);
    }
    bool IsRenderable() const override { return true; }

    void SetUsePickingBox(bool on) { m_usePickingBox = on; }
    bool GetUsePickingBox() const { return m_usePickingBox; }
    void SetPickingBox(const mmAABB& box) { m_pickingBox = box; } // in the actor's frame, cm
    const mmAABB& GetPickingBox() const { return m_pickingBox; }

    // Picking of ids 38 and 39. Box off: the actor's own sphere test decides whether its meshes are
    // searched, reporting nothing itself. Box on: the ray against the box under the world matrix; a
    // hit adds the local entry point with the normal (0, 0, 1) and reports the actor; never descends.
    static bool ActionPicking(sgINode& node, sgIActionDepthFirst& action);

    // The picking block in the stream's direction: BEGIN, version (0), the box switch (u8), the box
    // (min x, y, z, max x, y, z as f32), END. Tag and version errors are reported and reading goes on
    // with this layout. False when the stream ended (or refused a write) before the block did.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    // The members the display declares as the item's "PICKING" properties.
    bool* GetUsePickingBoxMember() { return &m_usePickingBox; }
    mmAABB* GetPickingBoxMember() { return &m_pickingBox; }

private:
    bool m_usePickingBox = false;
    mmAABB m_pickingBox;
};

class geItem : public geBaseActor
{
public:
    static constexpr int32_t CLASS_ID = 39;

    using geBaseActor::geBaseActor;

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geItem"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override { return classId == CLASS_ID || geBaseActor::IsKindOf(classId); }

    // Its own block around the base's: BEGIN, version (0), the geBaseActor block, END; errors as there.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
};

class geFireman : public sgActor
{
public:
    static constexpr int32_t CLASS_ID = 35;

    geFireman(); // no subtree; zero box and sphere
    // An actor built from its scene file; every mesh below it is put in view for good, since the
    // culling of the class never descends to them.
    geFireman(const kxString& sceneName, sgIGraphHost* engine, sgINode* parent, const sgBuildParams* params);

    int32_t GetClassId() const override { return CLASS_ID; }
    const char* GetClassName() const override { return "geFireman"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == CLASS_ID || classId == sgCLASS_ACTOR || sgGraphic::IsKindOf(classId);
    }
    bool IsRenderable() const override { return true; }

    // Stores the box (actor's frame, cm) and its eight corners under the current world matrix.
    void SetPickingBox(const mmAABB& box);
    const mmAABB& GetPickingBox() const { return m_pickingBox; }
    const mmPnt3<float>* GetPickingCorners() const { return m_corners; }

    // Culling of id 35: out of view, then a visible actor is in view when the frustum holds its world
    // sphere; never descends.
    static bool ActionCulling(sgINode& node, sgIActionDepthFirst& action);
    // Picking of id 35: the box alone decides; a hit adds the local entry point with the reversed ray
    // direction as normal and reports the unit; never descends.
    static bool ActionPicking(sgINode& node, sgIActionDepthFirst& action);

private:
    void Init();

    mmAABB m_pickingBox;
    mmPnt3<float> m_corners[8];
};
