#pragma once
// The properties of one key across several property sets, handled as one (type code 13): an entity
// group shows and edits through it what all its members have in common. Writing it (from text, an
// INI file or a stream) writes every member; reading it shows the first member's value and tells
// whether all members agree. Its name, group and flags are those of its first member; the members are
// not owned and must stay alive while they are members.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldBase/wpProperty.h"

#include <cstdint>

class wbMultipleProperty : public wpProperty
{
public:
    static constexpr uint8_t VERSION = 1; // block version written

    // Identity and flags of first, element type = first's type code, members = [first]. A null first
    // gives an empty property of no element type (-1) that accepts no member.
    explicit wbMultipleProperty(wpProperty* first);
    ~wbMultipleProperty() override; // frees the member list, not the members

    // Appends the property when its type code is the element type and its name and group texts are
    // this property's (exact comparison of the pooled texts); false otherwise.
    bool Add(wpProperty* property);
    bool Remove(wpProperty* property); // the member with that address; false when absent

    // BEGIN, version 1 (a newer stored version is reported and read on), every member's block in
    // order, END. False when the stream ended (or refused a write).
    [[nodiscard]] bool Serialize(kxStreamIO* io, int32_t context) override;
    bool ReadWriteINI(kxINI* ini, bool write) override; // every member's, in order; true
    bool CopyFrom(const wpProperty* other) override;     // false: copies nothing
    void ToString(kxString* out) const override;         // the first member's text (empty without members)
    bool FromString(const kxString* text) override;      // every member's FromString, in order; true
    // out = the first member (null without members). False without members; true when every member
    // equals the first (same property and value), else false.
    bool QueryProperty(wpProperty** out) override;
    uint32_t GetSerializedSize() const override; // 9 plus the members' sizes
    wpProperty* Clone() override;                // null: multiple properties are not cloned

    int32_t GetElementType() const { return m_elementType; }
    uint32_t GetMemberCount() const { return static_cast<uint32_t>(m_members.size()); }
    wpProperty* GetMember(uint32_t i) const { return i < m_members.size() ? m_members[i] : nullptr; }

private:
    kxVector<wpProperty*> m_members; // not owned, in the order they were added
    int32_t m_elementType;
};
