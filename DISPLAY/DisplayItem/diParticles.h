#pragma once
// One particle effect of an entity (diCoParticles holds three): an effect scene
// "Data/Gfx/Effect/<file>.sg" whose particle systems hang under the entity's node (the pivot) or under
// one of its dummies. Five properties of group "PARTICLES" configure effect i, their keys formed with
// "%.2d" and i: "%.2d_Name", "%.2dParticles_File", "%.2dAttachPoint", "%.2dPlayMode" (0 once, else
// loop) and "%.2dActive"; changing the file, the attach point, the play mode or the activity acts at
// once through the property observers.
//
// Ownership: the scene is a child of its attach node, which deletes it; the gravity nodes of the
// scene are taken out of it (so that they pull in world space) and owned here. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class sbCoCommunEntity;
class sbCoSimplePosition;
class sgActor;
class sgGraphEngine;
class sgINode;
class sgParticle;
class wpPropertySet;

class diParticles
{
public:
    static constexpr uint8_t VERSION = 1; // effect block version written

    explicit diParticles(int32_t index); // index 0, 1 or 2: the number of the property keys
    virtual ~diParticles();              // Unload, observers removed
    diParticles(const diParticles&) = delete;
    diParticles& operator=(const diParticles&) = delete;

    // The graph engine of the level, in which every effect scene is built (null: effects load nothing).
    static void SetLevelGraph(sgGraphEngine* graph);
    static sgGraphEngine* GetLevelGraph();

    // Declares the five properties of the effect's index with their observers. position gives the
    // pivot (its node); common (may be null) the dummies that can be attach points.
    void Setup(wpPropertySet* props, sbCoSimplePosition* position, sbCoCommunEntity* common);

    // Loads "Data\gfx\effect\<file>.sg" (else "Data\Gfx\Placeable\noitem.sg") under the attach point,
    // its particle systems started when active, stopped otherwise. An empty file stops the effect and
    // forgets its scene. False, reported ("File %s does not exist."), and nothing changed when neither
    // scene exists.
    bool Load(const kxString& file);
    // Frees the gravity nodes and forgets the particle nodes; the scene stays with its attach node.
    void Unload();
    // Starts (open-ended) or stops every particle system; stopped particles live on and fade.
    void SetActive(bool active);
    // "pivot" (or empty) hangs the scene under the entity's node; a dummy's node name under that dummy;
    // an unknown name falls back to the pivot.
    void SetAttachPoint(const kxString& name);
    void SetScaleValue(float value); // every system's birth multiplier
    void SetPlayMode(uint32_t mode); // 0 once, else loop; every system's loop flag follows
    // Advances the systems (elapsed and now in ms): all of them when active, else only those that
    // have not finished, so that a stopped effect fades out.
    void UpdateParticles(float elapsedMs, double nowMs);

    // Block version 1: BEGIN, version, name, file, active (u8), play mode (u32), attach point, END.
    // Reading reloads the stored file. False when the stream ended before the block did.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);
    // Reads one effect block and drops it (a block of an effect the component does not have).
    [[nodiscard]] static bool s_SkipBlock(kxStreamIO& stream);

    int32_t GetIndex() const { return m_index; }
    const kxString& GetName() const { return m_name; }
    void SetName(const kxString& name) { m_name = name; }
    const kxString& GetParticleFile() const { return m_particleFile; }
    const kxString& GetAttachPoint() const { return m_attachPoint; }
    bool IsActive() const { return m_active; }
    uint32_t GetPlayMode() const { return m_playMode; }
    sgActor* GetScene() const { return m_scene; }
    sgINode* GetAttachNode() const; // the scene's parent when loaded, else the node it would take
    const kxVector<sgParticle*>& GetParticleNodes() const { return m_particleNodes; }
    uint32_t GetForceNodeCount() const { return static_cast<uint32_t>(m_forceNodes.size()); }

private:
    struct Stored
    {
        kxString name, file, attach;
        bool active = false;
        uint32_t playMode = 0;
    };
    static bool SerializeFields(kxStreamIO& stream, Stored& fields);
    sgINode* PivotNode() const;
    sgINode* ResolveAttachNode(const kxString& name, kxString& attachName, bool report) const;
    void DeleteScene();
    void RebuildPivotChildMap() const;
    void RemoveObservers();

    static bool s_OnFileChanged(const kxString* group, const kxString* key, const void* proposed, void* user);
    static bool s_OnAttachPointChanged(const kxString* group, const kxString* key, const void* proposed, void* user);
    static bool s_OnPlayModeChanged(const kxString* group, const kxString* key, const void* proposed, void* user);
    static bool s_OnActiveChanged(const kxString* group, const kxString* key, const void* proposed, void* user);

    kxString m_name;
    kxString m_particleFile;
    kxString m_attachPoint{"pivot"};
    bool m_active = false;
    sgActor* m_scene = nullptr; // owned by its parent node (the attach node or the graph's root)
    kxVector<sgParticle*> m_particleNodes; // of the scene: clouds, then sprays
    uint32_t m_playMode = 0;
    kxVector<std::unique_ptr<sgINode>> m_forceNodes; // the scene's gravity nodes, detached
    int32_t m_index;
    sbCoCommunEntity* m_common = nullptr;
    sbCoSimplePosition* m_position = nullptr;
    wpPropertySet* m_props = nullptr; // where the observers are registered (not owned)
};
