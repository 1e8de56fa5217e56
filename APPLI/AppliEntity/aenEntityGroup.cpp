/*
 * Holds borrowed pointers to member entities, keyed by UID, and mirrors their property sets in one
 * multiple set; AddMember and RemoveMember change both together. A member is found by the UID it
 * was added under, so that UID must not change during membership. The shape colour starts as a
 * random draw and may then be replaced by a declared value after AssignUID or by the stream in
 * Serialize.
 */
#include "APPLI/AppliEntity/aenEntityGroup.h"

#include "KXLIB/Core/kxRandom.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"

namespace
{
// The draws of the group colours: a generator of their own with the C library's start seed, so that
// the simulation's shared seed is never drawn for display colours.
kxRandom& ColourRandom()
{
    // One generator serves all groups, so each new group continues the sequence; with the fixed
    // seed, the same order of creation gives the same colours in each run.
    static kxRandom random(1);
    return random;
}
} // namespace

aenEntityGroup::aenEntityGroup()
{
    kxRandom& random = ColourRandom();
    // The order of the draws is part of the result. A draw of 0x1234 gives the channel 0x34, which
    // is 52.
    m_shapeColor.blue = static_cast<uint8_t>(random.Next() & 0xFF);
    m_shapeColor.green = static_cast<uint8_t>(random.Next() & 0xFF);
    m_shapeColor.red = static_cast<uint8_t>(random.Next() & 0xFF);
    m_shapeColor.alpha = 255;
}

aenEntityGroup::~aenEntityGroup()
{
    m_members.clear();
    m_groupProps.Clear();
}

void aenEntityGroup::DeclareShapeColor()
{
    GetPropertySet()->DeclareRGBA("Group", "ShapeColor", &m_shapeColor, wpFLAG_NONE,
                                  "Color of shapes in group mode");
}

bool aenEntityGroup::AssignUID(const char* name)
{
    if (!weEntity::AssignUID(name))
        return false;
    DeclareShapeColor();
    return true;
}

bool aenEntityGroup::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (!aenEntity::Serialize(stream, version))
        return false;
    // A block older than version 3 holds no colour, and the group keeps the one it already has.
    if (stored >= 3)
    {
        // The same four bytes serve both directions: filled from the colour for writing,
        // overwritten when reading and then handed to mgColor in the order red, green, blue,
        // alpha.
        uint8_t bgra[4] = {m_shapeColor.blue, m_shapeColor.green, m_shapeColor.red, m_shapeColor.alpha};
        if (stream.Serialize(bgra, 1, 4) != 4)
            return false;
        if (stream.GetDirection() == kxSTREAM_READ)
            m_shapeColor = mgColor(bgra[2], bgra[1], bgra[0], bgra[3]);
    }
    if (stream.GetDirection() == kxSTREAM_READ)
        DeclareShapeColor();
    return wbSerializeTag(stream, wbTAG_END);
}

bool aenEntityGroup::AddMember(aenEntity* entity)
{
    if (!entity || m_members.count(entity->GetUID()))
        return false;
    m_members.emplace(entity->GetUID(), entity);
    m_groupProps.AddSet(entity->GetPropertySet());
    return true;
}

aenEntity* aenEntityGroup::RemoveMember(aenEntity* entity)
{
    if (!entity)
        return nullptr;
    auto it = m_members.find(entity->GetUID());
    if (it == m_members.end())
        return nullptr;
    // The stored pointer is used from here on, since the search went by UID and not by the address
    // of the argument.
    aenEntity* member = it->second;
    m_members.erase(it);
    m_groupProps.RemoveSet(member->GetPropertySet());
    return member;
}

bool aenEntityGroup::Contains(const aenEntity* entity) const
{
    return entity && m_members.count(entity->GetUID()) != 0;
}

bool aenEntityGroup::ContainsUID(uint32_t uid) const
{
    wbUIDController* uids = wbUIDController::s_Get();
    const wbObject* object = uids ? uids->FindObject(2, uid) : nullptr;
    return object && m_members.count(object->GetUID()) != 0;
}
