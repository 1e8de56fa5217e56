#pragma once
// The unit display component (type 0xFA10) of firemen, vehicles and civilians. Its scene node, the
// entity's main node, is an animated actor built from the unit's scene file: "[DISPLAY] MODEL" names
// it, in the unit folder of the entity's kind ("Data/Gfx/Unit/Fireman/%s.sg",
// "Data/Gfx/Unit/FireVehicle/%s.sg", "Data/Gfx/Unit/Civil/%s.sg"); the file's nodes (bones from
// "Bip01", dummies, meshes) become the actor's subtree with their names and local matrices. Without a
// model, or when the file is missing, the actor has no subtree. The refresh the fire-station set-up
// asks for after it created a unit is counted until the unit's drawing exists.
#include "KXLIB/Core/kxStringBasic.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

class sgActor;
class sgINode;
class siNode;

class duCoUnit : public weComponent
{
public:
    duCoUnit();  // no node
    ~duCoUnit() override;

    // Base Init; declares "[DISPLAY] MODEL" (and, but for civilians, "CurrentSprinkler" and the
    // sprinkler effects "WaterSprinkler", "PowderSprinkler", "MetalSprinkler", "FoamSprinkler") and builds the actor from the model's scene file; the
    // actor becomes the main node unless a node was set before.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;

    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; } // not owned; replaces the built actor as main node
    sgActor* GetActor() const { return m_actor.get(); } // the built actor; null before Init
    const kxString& GetModel() const { return m_model; }
    // The scene file of a model for an entity kind (sbENTITY_*); empty for a kind without units.
    static kxString s_ModelPath(uint32_t entityType, const kxString& model);

    // Brings the unit's graphics up to date with its entity (after its creation); counted until the
    // graphics exist.
    void Refresh() { ++m_refreshes; }
    uint32_t GetRefreshCount() const { return m_refreshes; }

private:
    void BuildModel(uint32_t entityType);

    std::unique_ptr<sgActor> m_actor; // owns its subtree
    sgINode* m_node = nullptr;
    kxString m_model;
    kxString m_currentSprinkler;
    kxString m_sprinklers[5]; // water, powder, metal, foam, none
    uint32_t m_refreshes = 0;
};
