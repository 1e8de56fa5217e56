#pragma once
// The level display's buildings. A level's building scene ("Data/Gfx/<folder>/VBD_<title>.sg", made
// once from every node below the GROUND node of the level's source scene) is built under the level
// quadtree, and each node is classified by its name (case-sensitive):
//   "_COLL"  collision geometry: hidden, never drawn, handed to the simulation for static picking;
//   "_MASK"  an opaque cover over a room: hidden by an open or destroyed door or window of the room;
//   "_FADE"  a fade object: hidden while it stands between the play camera and what it looks at;
//   "_ROOF"  a roof the player shows and hides;
//   "_ROOM"  a room;
// any other node is an ordinary building part. "_NOSHAD" (casts no shadow) and "_NOPICK" (not
// pickable) add their bits to the node's user word. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class dlCoStaticItem;
class kxStreamIO;
class mgCamera;
class sgGraphEngine;
class sgINode;
class siNode;
class swSimuManager;
class weEntity;
class wpPropertySet;

// Node user words of the building scene (below 4096: display flags).
enum : uint32_t
{
    dlWORD_BUILDING = 0x008,
    dlWORD_ROOF = 0x010,
    dlWORD_COLLISION = 0x020,
    dlWORD_ROOM = 0x040,
    dlWORD_MASK = 0x080,
    dlWORD_NO_PICK = 0x100,
    dlWORD_NO_SHADOW = 0x200,
    dlWORD_FADE = 0x400,
};

// Classifies every node it visits by its name (see above), writing its user word and appending it
// to the lists given (any may be null: its nodes are then not recorded). Always descends.
class dlActionExtractBuildingsInfos : public sgIActionDepthFirst
{
public:
    dlActionExtractBuildingsInfos(kxVector<sgINode*>* roofs, kxVector<sgINode*>* meshes,
                                  kxVector<sgINode*>* collisions, kxVector<sgINode*>* masks,
                                  kxVector<sgINode*>* fades);
    bool Action(sgINode& node) override;

private:
    kxVector<sgINode*>* m_roofs;
    kxVector<sgINode*>* m_meshes;
    kxVector<sgINode*>* m_collisions;
    kxVector<sgINode*>* m_masks;
    kxVector<sgINode*>* m_fades;
};

class dlBuildingManager
{
public:
    static constexpr uint8_t BLOCK_VERSION = 2;
    static constexpr int32_t PLAY_CAMERA = 2; // the camera index under which fade objects fade
    static constexpr int32_t UID_GROUP_LEVEL = 2;

    dlBuildingManager() = default; // nothing loaded, inflate 200
    virtual ~dlBuildingManager();  // Unload
    dlBuildingManager(const dlBuildingManager&) = delete;
    dlBuildingManager& operator=(const dlBuildingManager&) = delete;

    // Keeps the simulation manager, the level graph engine and the display property set (any may be
    // null), registers the console commands "ShowRoof" and "HideRoof" (they act on the last manager
    // that registered them while it lives) and declares
    // "BUILDING"/"CameraBoxInflateValue" in the property set.
    void Init(swSimuManager* simu, sgGraphEngine* graph, wpPropertySet* displayProps);

    // Builds the building scene of the level's "DISPLAY"/"Background" under the level quadtree (the
    // graph engine's root without a cell grid), classifies its nodes and hands the collision nodes to
    // the simulation, in place of the nodes of an earlier load; the room lists stay (a level block
    // may have brought them already). A missing scene leaves the node lists empty. Always true.
    virtual bool LoadLevel(wpPropertySet* level);
    // The same from the building scene file itself.
    bool LoadBuildingScene(const kxString& path);
    // Deletes the building roots and empties every list (the room lists and static items too).
    virtual void Unload();

    // Static items: a STATIC_ITEM entity gets its component (0xB072); its entering and leaving the
    // level puts it on and off the static item list (in the order of entry).
    virtual void CreateComponents(weEntity* entity, wpPropertySet* props);
    virtual void DestroyComponents(weEntity* entity);
    virtual void OnEntityAdded(uint32_t word, weEntity* entity);
    virtual void OnEntityRemoved(uint32_t word, weEntity* entity);
    const kxVector<dlCoStaticItem*>& GetStaticItems() const { return m_staticItems; }

    // Writes the building scene: a root "[ROOT OBJECT]" with a copy of every node below ground (the
    // ground node itself left out), to "Data/Gfx/<folder>/VBD_<title>.sg" of the background name.
    // False when nothing could be written.
    bool ExtractBuildingScene(const siNode& ground, const kxString& background);
    // "Data/Gfx/<folder of name>/VBD_<title of name>.sg".
    static kxString BuildingScenePath(const kxString& background);

    // Shows or hides every roof that is a graphic node.
    void SetRoofsVisible(bool show);
    // Mask index shown or hidden (outside the list: nothing); the room's entities take the opposite
    // visibility (a shown mask hides them). A mask that is not graphic is reported on channel -1.
    void SetMaskVisible(int32_t index, bool show);
    // The first mask whose name equals name without regard to case; none: nothing.
    void SetMaskVisibleByName(const char* name, bool show);
    void SetMasksVisible(bool show);
    // The first mask whose node name equals name without regard to case; -1 when none.
    int32_t FindMask(const char* name) const;
    // A mask is visible when neither of its hidden bytes is set (a node that is not graphic: true).
    bool IsMaskVisible(int32_t index) const;

    // Per frame: the fade objects against the camera, then each visible mask whose room has an open
    // opening (life points exactly 0, or a logical state "open" in any case) is revealed for good.
    // The camera index is the camera manager's current one (see s_SetActiveCameraIndex).
    void UpdateVisibility(const mgCamera* camera);
    void UpdateVisibility(const mgCamera* camera, int32_t cameraIndex);
    // Fade objects: under the play camera, hidden while the camera stands inside their box grown by
    // the inflate value or its viewing ray meets that box; with any other camera shown. Nothing
    // without a camera.
    void UpdateCameraFade(const mgCamera* camera, int32_t cameraIndex);
    // The current camera index of the view, written by the view as it changes camera (play camera
    // until then).
    static void s_SetActiveCameraIndex(int32_t index) { s_activeCamera = index; }
    static int32_t s_GetActiveCameraIndex() { return s_activeCamera; }

    // The collision nodes' lights updated through the graph engine (meshes only).
    void UpdateCollisionMeshLights();
    // Segment pick against the collision nodes (the simulation's static picking).
    virtual bool PickStatic(const mmPnt3<float>& from, const mmPnt3<float>& to, sgINode** node);

    // The building block of the level display state (written at version 2). False when the stream
    // ended before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    // Console commands "ShowRoof [all | roof_name]" and "HideRoof [all | roof_name]" (words[1] the
    // roof; manager: this). "all" in any case: every graphic roof; else the first roof of that name in
    // any case. False when no roof has the name (or no name or manager is given).
    static bool s_ShowRoof(const kxVString& words, void* manager);
    static bool s_HideRoof(const kxVString& words, void* manager);

    // Masks and roofs that the host lists itself (not owned; forgotten by Unload and ClearMasksAndRoofs).
    void AddMask(sgINode* node) { m_masks.push_back(node); }
    void AddRoof(sgINode* node) { m_roofs.push_back(node); }
    void AddMesh(sgINode* node) { m_meshes.push_back(node); } // not owned
    void ClearMasksAndRoofs() { m_masks.clear(), m_roofs.clear(); }

    // Room lists, one per mask index: the entity UIDs inside each room and its doors and windows.
    kxVector<kxVector<uint32_t>>& GetRoomEntities() { return m_roomEntities; }
    kxVector<kxVector<uint32_t>>& GetRoomOpenings() { return m_roomOpenings; }

    const kxVector<sgINode*>& GetRoofs() const { return m_roofs; }
    const kxVector<sgINode*>& GetMasks() const { return m_masks; }
    const kxVector<sgINode*>& GetMeshes() const { return m_meshes; }
    const kxVector<sgINode*>& GetCollisions() const { return m_collisions; }
    const kxVector<sgINode*>& GetFades() const { return m_fades; }
    const kxVector<sgINode*>& GetRoots() const { return m_roots; }
    // Nodes of the building scene whose word marks a roof or a room: the level's static items.
    const kxVector<sgINode*>& GetStaticItemNodes() const { return m_staticItemNodes; }
    uint32_t GetBuildingCount() const { return static_cast<uint32_t>(m_meshes.size()); }
    float GetCameraBoxInflate() const { return m_inflate; }

private:
    void ReleaseNodes(); // the roots deleted, the node lists emptied
    bool SetRoofVisibility(const kxVString& words, bool show);
    bool IsOpeningOpen(uint32_t uid) const;
    void SetRoomEntitiesVisible(int32_t index, bool visible);

    swSimuManager* m_simu = nullptr;
    sgGraphEngine* m_graph = nullptr;
    wpPropertySet* m_props = nullptr;
    float m_inflate = 200.0f;
    kxVector<dlCoStaticItem*> m_staticItems; // not owned
    kxVector<sgINode*> m_roofs;
    kxVector<sgINode*> m_meshes;
    kxVector<sgINode*> m_collisions;
    kxVector<sgINode*> m_masks;
    kxVector<sgINode*> m_fades;
    kxVector<sgINode*> m_roots; // owned
    kxVector<sgINode*> m_staticItemNodes;
    kxVector<kxVector<uint32_t>> m_roomEntities;
    kxVector<kxVector<uint32_t>> m_roomOpenings;
    static int32_t s_activeCamera;
    static dlBuildingManager* s_commandTarget; // the live manager the console commands act on
};
