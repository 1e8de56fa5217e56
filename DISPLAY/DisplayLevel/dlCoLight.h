#pragma once
// The light component (type 0xB071) of every entity whose scene carries lights: items with lamps in
// their scene and the level's light entities (LIGHT). It keeps one record per light node found below
// its node, publishes each light's name, colours, multiplier and activation as properties of group
// "LIGHT" ("Light00_Name" .. "Light00_Active", then 01, ...), gives property changes to the light
// nodes at once, and saves and restores the values with the level. A LIGHT entity's component makes
// its node itself: an actor holding one directional light "VN2_LIGHT". LightType 0 marks the sun.
#include "DISPLAY/DisplayLevel/dlLight.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class sgGraphEngine;
class sgINode;
class sgLight;
class weEntity;
class wpPropertySet;

class dlCoLight : public weComponent
{
public:
    static constexpr uint8_t VERSION = 2;      // block version written
    static constexpr uint32_t TYPE_SUN = 0;    // the LightType of the sun
    static constexpr float NODE_RADIUS = 300.0f; // bounding sphere of a light entity's node, cm

    dlCoLight();
    ~dlCoLight() override; // what Release frees, when it did not run

    // Init with 0xB071, declares "LightType"; a LIGHT entity gets its node and lights at once. Other
    // entities bind their lights later (BuildLights from the entity's main node). Always true.
    virtual bool Setup(sgGraphEngine* graph, weEntity* entity, wpPropertySet* props);
    // Records for every light node (class 6) below the node (none for null), bound to those nodes,
    // their properties declared; the nodes' user word becomes the entity. A second call replaces the
    // records of the first. graph null: the subtree is walked directly.
    void BuildLights(weEntity* entity, sgINode* node, sgGraphEngine* graph);
    // The node made for a LIGHT entity goes (its geBase children detached first); the records and
    // their properties go.
    void Release() override;
    // The component block, then BEGIN, version 2, record count (u32), per record its name, ambient
    // and diffuse (u32 ARGB), multiplier (f32), active (byte; from version 2), END. Reading gives the
    // values to the record of the same name (case ignored) and its light; unknown names are skipped;
    // the records stay as they are. False when the stream ended before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // The light of the first record whose light node has the name (case ignored); null when none.
    sgLight* FindLight(const char* name) const;
    // Observer of the colour, multiplier and activation properties; user is the record.
    static bool s_OnLightProperty(const kxString* group, const kxString* key, const void* value, void* record);

    uint32_t GetLightType() const { return m_lightType; }
    bool IsSun() const { return m_lightType == TYPE_SUN; }
    uint32_t GetLightCount() const { return static_cast<uint32_t>(m_lights.size()); }
    dlLight* GetLight(uint32_t i) const { return i < m_lights.size() ? m_lights[i].get() : nullptr; }
    // The node whose lights were collected; null until bound. A node given here is not owned.
    sgINode* GetNode() const { return m_node; }
    void SetNode(sgINode* node) { m_node = node; }

protected:
    kxVector<std::unique_ptr<dlLight>> m_lights;
    sgINode* m_node = nullptr;
    bool m_ownsNode = false; // the node made for a LIGHT entity
    uint32_t m_lightType = 1;

private:
    void RemoveLightProperties();
    void FreeAll();
};
