#pragma once
// The common part of the fire points: hot points (0xFE00) and smoke points (0xFE01). A point knows
// its entity, whose position component places it, its radius (the reach within which other points
// of its kind become its neighbours) and its neighbour list: the points of its kind whose radius
// reaches it, which the fire manager rebuilds from the points' positions and which constraint links
// extend. The readers are inline so that the simulation frame can read a point without linking the
// fire simulation.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponent.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

class sfiCoPoint : public weComponent
{
public:
    sfiCoPoint() = default; // no entity, no neighbour
    // Remembers the entity, whose position component gives the point's position.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;

    weEntity* GetEntity() const { return m_entity; }
    // The simulated position of the entity's position component (0xA001, else 0xA000), cm; false
    // when the point has no entity or the entity no position component.
    bool GetPointPosition(mmPnt3<float>& out) const
    {
        if (!m_entity)
            return false;
        weComponent* component = m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!component)
            component = m_entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        if (!component)
            return false;
        sbSPosition pose;
        static_cast<const sbCoSimplePosition*>(component)->GetPosition(pose);
        out = pose.position;
        return true;
    }
    // The reach of the point, cm: the lighting range of a hot point, the influence range of a smoke
    // point.
    virtual float GetRadius() const = 0;

    // Neighbours (not owned). Adding null, the point itself or a listed point changes nothing (false).
    bool AddNeighbor(sfiCoPoint* point);
    bool RemoveNeighbor(const sfiCoPoint* point); // false when not listed
    void ClearNeighbors() { m_neighbors.clear(); }
    const kxVector<sfiCoPoint*>& GetNeighbors() const { return m_neighbors; }
    bool HasNeighbor(const sfiCoPoint* point) const;

protected:
    weEntity* m_entity = nullptr; // the owner, not owned

private:
    kxVector<sfiCoPoint*> m_neighbors;
};
