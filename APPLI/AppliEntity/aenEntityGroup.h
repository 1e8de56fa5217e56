#pragma once
// An entity of type GROUP: it gathers other entities so that they can be shown, edited, hidden or
// scripted together. It presents the properties its members share through a multiple property set
// and carries a colour in which its members' shapes are drawn in group mode. The members are not
// owned; the entity manager keeps memberships consistent when members leave the world (AddToGroup,
// RemoveFromGroup) and saves the member list with its entity lists, not in the group's block.
#include "APPLI/AppliEntity/aenEntity.h"
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "WORLD/WorldBase/wbMultiplePropertySet.h"

#include <cstdint>
#include <functional>
#include <map>

class aenEntityGroup : public aenEntity
{
public:
    static constexpr uint8_t VERSION = 3; // block version written
    // Members by increasing UID.
    using MemberMap = std::map<uint32_t, aenEntity*, std::less<uint32_t>,
                               kxSTLAllocator<std::pair<const uint32_t, aenEntity*>>>;

    // No member; the shape colour's blue, green and red are the low bytes of three successive draws
    // of the engine's C-library-style generator (blue first), alpha 255.
    aenEntityGroup();
    ~aenEntityGroup() override; // forgets the members and empties the group property set

    // weEntity::AssignUID, then "Group"."ShapeColor" (RGBA, flags 0) is declared on the shape colour
    // so that a class or template value the set has sets it. False as AssignUID.
    bool AssignUID(const char* name) override;
    // BEGIN, version 3, the aenEntity block, [stored version >= 3: the shape colour as bytes B, G, R,
    // A], END; reading declares "ShapeColor" again after the colour. False when the stream ended (or
    // refused a write) before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    virtual wbMultiplePropertySet* GetGroupPropertySet() { return &m_groupProps; }

    // False for null or when an entity of the same UID is a member; otherwise it joins the members
    // and its property set joins the group property set; true.
    bool AddMember(aenEntity* entity);
    // The member of the entity's UID leaves (with its property set); it is returned; null when none.
    aenEntity* RemoveMember(aenEntity* entity);
    bool Contains(const aenEntity* entity) const; // by UID; false for null
    // The UID is looked up in UID group 2 (the level layer); false when absent there, else whether
    // that entity is a member.
    bool ContainsUID(uint32_t uid) const;

    const MemberMap& GetMembers() const { return m_members; }
    uint32_t GetMemberCount() const { return static_cast<uint32_t>(m_members.size()); }
    const mgColor& GetShapeColor() const { return m_shapeColor; }
    void SetShapeColor(const mgColor& color) { m_shapeColor = color; }

private:
    void DeclareShapeColor();

    wbMultiplePropertySet m_groupProps;
    MemberMap m_members; // not owned
    mgColor m_shapeColor;
};
