#pragma once
// The light set (component 0xB070) of a unit, civilian, item or static item: the lights its meshes
// are drawn with, in the order they were added. The light-set manager fills it from the designer's
// choices (edit lights), the sun and the lights near the entity. A static set ("LIGHTSET"."Static",
// the default) starts from its edit lights of kind 2 and never takes a light an edit light of kind
// 1, 2 or 8 holds; a dynamic one starts empty at each computation.
#include "DISPLAY/DisplayLevel/dlEditLight.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class sgINode;
class weEntity;
class wpPropertySet;

class dlCoLightSet : public weComponent
{
public:
    static constexpr uint8_t VERSION = 4; // block version written

    dlCoLightSet();
    ~dlCoLightSet() override;

    // Init with 0xB070 and "LIGHTSET"."Static" (bool, hidden) bound to the static switch. True.
    bool Setup(weEntity* entity, wpPropertySet* props);
    void Release() override; // the edit lights go
    // The component block, then BEGIN, version 4, [v1: light count (u32), per light its owner's UID
    // (u32, 0 for none) and name], [v2: static (byte)], [v3: count of the edit lights not of kind 4,
    // per one owner UID, name, kind (u32)], END. Reading finds the lights again by owner and name
    // (those that no longer exist are dropped; a kind 1 stored before version 4 reads as 8), then
    // the owner's set is computed again. False when the stream ended before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // lights = the light of every edit light of kind 2 when static, else nothing.
    void RebuildStaticLights();
    // Appends the light unless the set is static and an edit light of kind 1, 2 or 8 holds it (a
    // light already in the set is appended again).
    void AddLight(sgINode* light);
    // Takes every occurrence of the light out of the set, and forgets it in the edit lights (which
    // keep its owner and name).
    void ForgetLight(sgINode* light);
    // A designer choice about a light (see dlEditLight).
    void AddEditLight(sgINode* light, uint32_t kind);

    // The light node of an owner's light by its name (case ignored): owner 0 is the level's current
    // sun. Null when there is none (a missing light of an existing entity is traced).
    static sgINode* s_FindLightNode(uint32_t ownerUID, const char* name);

    const kxVector<sgINode*>& GetLights() const { return m_lights; }
    bool IsStatic() const { return m_static; }
    void SetStatic(bool on) { m_static = on; }
    const kxVector<std::unique_ptr<dlEditLight>>& GetEditLights() const { return m_editLights; }

private:
    bool IsHeldByEditLight(const sgINode* light) const; // by an edit light of kind 1, 2 or 8

    kxVector<sgINode*> m_lights; // not owned
    bool m_static = true;
    kxVector<std::unique_ptr<dlEditLight>> m_editLights;
};
