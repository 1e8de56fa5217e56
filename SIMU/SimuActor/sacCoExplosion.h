#pragma once
// The explosion component (type 0xA029) of entities that can blow up. What exists so far is its
// "CanExplode" switch (group "EXPLOSION"), which the entity manager reads when it computes an
// entity's feature flags; the explosion itself comes with the actors.
#include "WORLD/WorldEntity/weComponent.h"

class sacCoExplosion : public weComponent
{
public:
    sacCoExplosion(); // cannot explode

    // Declares "EXPLOSION"."CanExplode" (bool, flags 0: the class file gives it), then the
    // component's Init.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;

    bool GetCanExplode() const { return m_canExplode; }
    void SetCanExplode(bool on) { m_canExplode = on; }

private:
    bool m_canExplode;
};
