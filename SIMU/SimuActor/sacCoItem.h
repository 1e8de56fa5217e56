#pragma once
// The item component (weCOMP_SAC_ITEM) of items (sbENTITY_ITEM): doors, windows, furniture,
// vehicles on the street. So far what the fire simulation reads of it: the item's type (1 door, 2
// window, 4 an item that burns from below, as a vehicle), whether it blocks lines of sight, and the
// list of the hot points whose attack zone names it, created and owned by the fire manager.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sfiCoHotPoint;
class weEntity;

class sacCoItem : public weComponent
{
public:
    sacCoItem() = default; // type 0, blocking, no fire list
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override; // remembers the entity

    weEntity* GetEntity() const { return m_entity; }
    uint32_t GetItemType() const { return m_itemType; }
    void SetItemType(uint32_t type) { m_itemType = type; }
    // 1 while the item counts as an obstacle for lines of sight; 0 lets them through.
    uint8_t GetBlocking() const { return m_blocking; }
    void SetBlocking(uint8_t blocking) { m_blocking = blocking; }
    // The hot points that name this item (not owned: the fire manager owns the list); null when none.
    kxVector<sfiCoHotPoint*>* GetFireList() const { return m_fireList; }
    void SetFireList(kxVector<sfiCoHotPoint*>* list) { m_fireList = list; }

private:
    weEntity* m_entity = nullptr;
    uint32_t m_itemType = 0;
    uint8_t m_blocking = 1;
    kxVector<sfiCoHotPoint*>* m_fireList = nullptr;
};
