#pragma once
// The explosion component (weCOMP_SAC_EXPLOSION) of entities that can blow up. What exists so far is its
// "CanExplode" switch (group "EXPLOSION"), which the entity manager reads when it computes an
// entity's feature flags, and the check that the owner's life observer runs after each change of its
// life points; the blast itself comes with the explosions.
#include "WORLD/WorldEntity/weComponent.h"

class sacCoExplosion : public weComponent
{
public:
    sacCoExplosion(); // cannot explode

    // Declares "EXPLOSION"."CanExplode" (bool, flags 0: the class file gives it), then the
    // component's Init.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;

    // After a change of the entity's life points: an entity that can explode and has no life left is
    // marked exploded once; life given back clears the mark.
    void CheckExplosion();
    bool HasExploded() const { return m_exploded; }
    uint32_t GetCheckCount() const { return m_checks; } // checks run so far

    bool GetCanExplode() const { return m_canExplode; }
    void SetCanExplode(bool on) { m_canExplode = on; }

private:
    bool m_canExplode;
    bool m_exploded = false;
    uint32_t m_checks = 0;
    weEntity* m_entity = nullptr;
};
