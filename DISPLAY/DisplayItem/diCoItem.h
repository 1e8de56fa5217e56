#pragma once
// The item display component (type 0xB050) of ITEM entities. It builds and owns the item's scene
// node, the entity's main node: a standard model (a geItem built from "Data\Gfx\Placeable\<Model>.sg")
// or a tree (an sgSpeedTree from "Data\Gfx\SpeedTree\<TreeModel>.spt"); a missing file falls back to
// "Data\Gfx\Placeable\noitem.sg". It declares the item's display properties (shadow type, tree height
// and seed, the picking box of standard models), sets the shadow switches of the model's meshes,
// marks the node and its meshes with the entity so that picking returns it, hands the node to the
// damage-state display and advances the particle nodes of its own model. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "DISPLAY/DisplayItem/diResupplyLink.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

struct cglSFrameInfo;
class diCoDispDamageState;
class diCoGraphicPosition;
class diCoParticles;
class geCustomShaderLoader;
class sbCoSimplePosition;
class sgGraphEngine;
class sgINode;
class sgParticle;
class stCtrl;

class diCoItem : public weComponent
{
public:
    static constexpr uint8_t VERSION = 5;                 // block version written
    static constexpr uint32_t GE_ITEM_BLOCK_BYTES = 43;   // the geItem block: two frames, switch, box
    static constexpr const char* NO_ITEM = "Data\\Gfx\\Placeable\\noitem.sg";

    diCoItem(); // no node, shadow type 0, tree height 1000 cm, tree seed 123456
    ~diCoItem() override; // releases what Release did not

    // Builds the item for the entity (see the file comment). graph is the level scene (not owned;
    // items are built without parent in it); loader is kept for the item's effects; trees serves tree
    // items (null: a tree item has no tree to draw). False, with no node, when neither the model's
    // file nor "noitem.sg" exists (reported "File %s does not exist." on the trace channel), or without
    // a scene (reported).
    bool Setup(sgGraphEngine* graph, geCustomShaderLoader* loader, stCtrl* trees, weEntity* entity,
               wpPropertySet* props);
    // Drops the particle list, gives the damage display no root, detaches and deletes the node,
    // stops observing the entity's properties and removes those bound to this component; base Release.
    void Release() override;
    // The component's block, then this one (version 5): BEGIN, version, [v > 1: model name (u32 byte
    // count with the terminator, the bytes)], [v > 2: shadow type (u32)], [v > 4: 1 when the node is a
    // geItem, then the geItem's block; else 0], END. A stored geItem block read into an item whose
    // node is not a geItem is reported ("Item structure changed. Cannot Serialize geItem") and passed
    // over. A tree item read from a block of version 3 or lower casts shadows. Tag and version errors
    // are reported and reading goes on. False when the stream ended (or refused a write).
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // The per-frame item update: the resupply link of an item that resupplies around it.
    void Update(const cglSFrameInfo* frame);
    // Advances each particle node of the item's own model (elapsed and current time, ms).
    void UpdateParticles(float elapsed, double now);

    // Cast shadows when the shadow type is 1; receive them when it is 1 or the entity is a background
    // element, never for a tree; on every mesh below the node.
    void ApplyShadows();
    bool IsShadowCaster() const { return m_shadowType == 1; }

    sgINode* GetNode() const { return m_node; }
    // A node that stands for the item without being built by it (not owned; Setup's node is dropped).
    void SetNode(sgINode* node);
    bool IsTree() const { return !m_treeModelName.IsEmpty(); }
    const kxString& GetModelName() const { return m_modelName; }
    const kxString& GetTreeModelName() const { return m_treeModelName; }
    uint32_t GetShadowType() const { return m_shadowType; }
    float GetTreeHeight() const { return m_treeHeight; }
    uint32_t GetTreeSeed() const { return m_treeSeed; }
    // The particle nodes of the model: clouds first, then sprays. Empty when the model has none.
    const kxVector<sgParticle*>& GetModelParticles() const;
    sbCoSimplePosition* GetPosition() const { return m_position; } // the entity's position; null when none
    diCoGraphicPosition* GetDrawnPosition() const { return m_drawnPosition; } // the entity's 0xB052; null when none
    diCoDispDamageState* GetDamageDisplay() const { return m_damage; }      // the entity's 0xB051; null when none
    weEntity* GetEntity() const { return m_entity; }

    // Observers of "DISPLAY"."ShadowType" and "OCCUPATION"."Background"; user is the item.
    static bool s_OnShadowTypeChanged(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnBackgroundChanged(const kxString* group, const kxString* name, const void* proposed, void* user);

private:
    void ChooseModel(kxString& path);
    bool BuildNode(const kxString& path, stCtrl* trees);
    void DeclarePickingProperties();
    void StopObserving();
    void SetShadowCaster(bool on); // enters or leaves the item display's shadow-caster set

    kxString m_modelName;
    kxString m_treeModelName;
    float m_treeHeight = 1000.0f;
    uint32_t m_treeSeed = 123456;
    std::unique_ptr<kxVector<sgParticle*>> m_modelParticles;
    geCustomShaderLoader* m_loader = nullptr;
    diCoDispDamageState* m_damage = nullptr;        // the entity's 0xB051
    uint32_t m_shadowType = 0;
    diCoGraphicPosition* m_drawnPosition = nullptr; // the entity's 0xB052
    diCoParticles* m_particles = nullptr;   // the entity's 0xB053
    std::unique_ptr<sgINode> m_ownedNode;   // the built node, with its subtree
    sgINode* m_node = nullptr;
    sbCoSimplePosition* m_position = nullptr;
    sgGraphEngine* m_graph = nullptr;
    weEntity* m_entity = nullptr;
    bool m_observing = false;
    diResupplyRecord m_resupplyRecord;                // the simulated item's supply lists
    std::unique_ptr<diResupplyLink> m_resupplyLink; // items with a resupply radius
};
