// Which owners the vehicle shader draws as units: people and vehicles of the brigade, civilians, and
// the doors and windows among items; nothing for an owner that is no entity.
#include "DISPLAY/DisplayWorld/dwShaderVehicleCallback.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// An item component under its type id, without the item's own set-up.
class BareItem : public sacCoItem
{
public:
    BareItem(weEntity& entity, uint32_t type)
    {
        weComponent::Init(&entity, nullptr, weCOMP_SAC_ITEM);
        SetItemType(type);
    }
};

TEST(dwShaderVehicleCallback, UnitsArePeopleVehiclesCiviliansDoorsAndWindows)
{
    dwShaderVehicleCallback callback;
    const struct
    {
        uint16_t type;
        int32_t itemType; // -1: no item component
        bool unit;
    } cases[] = {
        {sbENTITY_FIREMAN, -1, true},
        {sbENTITY_FIREVEHICLE, -1, true},
        {sbENTITY_CIVIL, -1, true},
        {sbENTITY_STATIC_ITEM, -1, false},
        {sbENTITY_ITEM, -1, false},
        {sbENTITY_ITEM, 0, false},
        {sbENTITY_ITEM, sacCoItem::TYPE_DOOR, true},
        {sbENTITY_ITEM, sacCoItem::TYPE_WINDOW, true},
        {sbENTITY_ITEM, sacCoItem::TYPE_STATIC_LADDER, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", item " << c.itemType);
        weEntity entity;
        entity.SetType(c.type);
        BareItem* item = nullptr;
        if (c.itemType >= 0)
        {
            item = new BareItem(entity, uint32_t(c.itemType));
            entity.AddComponent(item);
        }
        EXPECT_EQ(callback.IsUnit(&entity), c.unit);
        if (item)
        {
            entity.RemoveComponent(item);
            delete item;
        }
    }
    EXPECT_FALSE(callback.IsUnit(nullptr));
    EXPECT_FALSE(callback.IsUnit(reinterpret_cast<void*>(uintptr_t(4095))));
}

} // namespace
