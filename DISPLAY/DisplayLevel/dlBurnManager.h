#pragma once
// Burn marks: walls, floors, the ground, vehicles and some items blacken vertex by vertex around the
// burning hot points. One burn node per burnable mesh holds one byte per vertex (0 unburnt to 255
// burnt), sent to the mesh's shaders as a colour-data parameter (kind 1). The manager updates a
// bounded number of nodes per frame, round-robin, so that a pass over every node takes about
// MaxBurnUpdateTime seconds of frames. The bytes are part of the level display's saved state.
// Main thread only; the explosion observer is called from the simulation update on that thread.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "KXLIB/math/mmSphere.h"

#include <cstdint>
#include <memory>
#include <vector>

class dlBuildingManager;
class dlGroundManager;
class kxStreamIO;
class mshMesh;
class sfiCoHotPoint;
class sgINode;
class sgMesh;
class swSimuManager;
class weEntity;
class wpPropertySet;
struct cglSFrameInfo;

// The burn bytes of one mesh.
class dlBurnNode
{
public:
    explicit dlBurnNode(sgMesh* mesh); // one byte per vertex of the mesh's geometry, all 0; changed
    void Release();                    // the plug-in goes
    // Blackens the vertices within each hot point's reach (see the source for the rule); nothing once
    // every vertex sits at its cap. The plug-in reaches the mesh when a byte changed.
    void Update(const kxVector<sfiCoHotPoint*>& hotPoints);
    void Reset(); // every byte 0, handed to the mesh, fully burned count 0
    void GetColorData(std::vector<uint8_t>& out) const;
    // Taken only when the length equals the vertex count (false otherwise); marks the node changed.
    bool SetColorData(const std::vector<uint8_t>& bytes);
    // The inverse world matrix and the world bounding sphere of the mesh (the owner entity's pose for
    // a mesh that has one).
    void GetWorldFrame(mmMatrix44& inverseWorld, mmSphere& worldSphere) const;

    // The ceiling of a vertex's byte, 128 to 255, from the bit pattern of (y + x) + z in single
    // precision: equal positions share it.
    static uint8_t s_Cap(const mmPnt3<float>& v);

    sgMesh* GetMesh() const { return m_mesh; }
    uint32_t GetByteCount() const { return m_plugin ? m_plugin->GetSize() : 0; }
    uint32_t GetFullyBurnedCount() const { return m_fullyBurned; }
    bool IsChanged() const { return m_changed; }
    const shdColorDataPlugin* GetPlugin() const { return m_plugin.get(); }

private:
    void Send(); // the plug-in to the mesh, when both exist

    sgMesh* m_mesh; // borrowed
    std::unique_ptr<shdColorDataPlugin> m_plugin;
    uint32_t m_fullyBurned = 0;
    bool m_changed = true;
};

// A running explosion: burning pauses until every one has run its time.
class dlBurnExplosion
{
public:
    dlBurnExplosion(float duration, const mmPnt3<float>& centre, float radius)
        : m_duration(duration), m_centre(centre), m_radius(radius)
    {
    }
    void Advance(float dt) { m_elapsed = m_elapsed + dt > m_duration ? m_duration : m_elapsed + dt; }
    bool IsFinished() const { return m_elapsed >= m_duration; }
    const mmPnt3<float>& GetCentre() const { return m_centre; }
    float GetRadius() const { return m_radius; } // cm
    kxVector<dlBurnNode*> nodes;                // the nodes within its reach (not read yet)

private:
    float m_elapsed = 0.0f; // seconds of game time
    float m_duration;
    mmPnt3<float> m_centre;
    float m_radius;
};

class dlBurnManager
{
public:
    static constexpr uint8_t VERSION = 1;

    // The burn bytes to a mesh's shaders, as a parameter of kind 1.
    static void s_SendBurn(mshMesh& mesh, const shdColorDataPlugin& burn);
    // True when a material name (the geometry's name) is one of the five burnable ones.
    static bool s_IsBurnable(const kxString& material);
    // The material recorded in a mesh node's geometry; empty without one.
    static kxString s_Material(sgINode* node);

    dlBurnManager() = default;
    virtual ~dlBurnManager();

    // Keeps the four pointers (any may be null) and declares in group "BURN" of the display set
    // "MaxBurnUpdateTime", "MaxExplosionTime" and "NbFullyBurnedNodes".
    void Init(swSimuManager* simu, dlBuildingManager* buildings, dlGroundManager* ground, wpPropertySet* displayProps);
    // Burn nodes for the burnable building and ground meshes ("_ROOM" and "_ROOF" names excluded,
    // others of a wrong material reported). Always true.
    virtual bool LoadLevel(wpPropertySet* level);
    virtual void Unload();
    // Burn nodes for the burnable meshes of a Carbonisable entity or a static item, and the explosion
    // observer for every entity with an explosion component.
    virtual void OnEntityAdded(weEntity* entity);
    // The observer goes; the entity's nodes go, each replaced by the last one (order changes).
    virtual void OnEntityRemoved(weEntity* entity);
    // Per frame: nothing while paused, with "DestroyEnv" off or while the fire may not run; otherwise
    // the hot points are collected, then either explosions advance (no node burns) or
    // node count x step / MaxBurnUpdateTime nodes (at least one) are updated from the cursor.
    void Update(const cglSFrameInfo* frame);
    // The burning points of the fire manager: not sleeping, with a heat range, and not fully intense
    // since two passes or more; then the hot points (entities of type HOTPOINT with a hot point
    // component) linked to the position of each fire vehicle among the level's actors, as they are.
    void CollectHotPoints();
    void CollectHotPoints(const kxVector<sfiCoHotPoint*>& firePoints, const kxVector<weEntity*>& actors = {});
    void ResetAll(); // every node back to unburnt; pass number 1
    // The burn block. Reading applies records only while a save game is read; counts and byte counts
    // are bounded by the bytes left; a record naming an unknown owner or no node is reported and
    // skipped. A wrong tag or newer version is reported and reading goes on. False when the stream
    // ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t flags = 0);
    // The observer of explosion components: an explosion of MaxExplosionTime at the level entity's
    // position (entity position component only) with its "HP_Explode_Radius".
    static void s_OnExplosion(uint32_t uid, void* manager);
    // An explosion record of MaxExplosionTime; it lists the nodes whose world sphere lies within
    // sphere radius + radius of the centre (cm).
    void AddExplosion(const mmPnt3<float>& centre, float radius);

    uint32_t GetNodeCount() const { return uint32_t(m_nodes.size()); }
    dlBurnNode* GetNode(uint32_t i) const { return i < m_nodes.size() ? m_nodes[i].get() : nullptr; }
    uint32_t GetCursor() const { return m_cursor; }
    uint32_t GetPassNumber() const { return m_pass; }
    uint32_t GetExplosionCount() const { return uint32_t(m_explosions.size()); }
    const kxVector<sfiCoHotPoint*>& GetHotPoints() const { return m_hotPoints; }
    float GetMaxBurnUpdateTime() const { return m_maxBurnUpdateTime; }
    void SetMaxBurnUpdateTime(float seconds) { m_maxBurnUpdateTime = seconds; }
    float GetMaxExplosionTime() const { return m_maxExplosionTime; }
    // A burn node for the mesh, appended (level load and entity meshes use it).
    dlBurnNode* AddNode(sgMesh* mesh);

private:
    void CollectMeshes(weEntity* entity, kxVector<sgMesh*>& out) const;
    static bool s_Qualifies(weEntity* entity);

    wpPropertySet* m_displayProps = nullptr;
    float m_maxBurnUpdateTime = 2.0f; // seconds for a pass over every node
    float m_maxExplosionTime = 1.0f;  // seconds of game time an explosion pauses burning
    uint32_t m_fullyBurnedNodes = 0;
    uint32_t m_cursor = 0;
    uint32_t m_pass = 1;
    kxVector<sfiCoHotPoint*> m_hotPoints;
    dlBuildingManager* m_buildings = nullptr;
    dlGroundManager* m_ground = nullptr;
    swSimuManager* m_simu = nullptr;
    std::vector<std::unique_ptr<dlBurnNode>> m_nodes;
    std::vector<std::unique_ptr<dlBurnExplosion>> m_explosions;
    kxVector<uint32_t> m_observed; // UIDs of the entities whose explosions this manager observes
};
