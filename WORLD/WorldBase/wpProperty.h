#pragma once
// A property: a named, typed handle on one value of an entity, component, manager or configuration
// object. The value lives in a member of the owner (bound form) or in storage the property owns
// (self-storing form, the "Dyn" classes). Properties are collected in property sets under the key
// "GROUP.name"; through the sets they are filled from class files and INI files, copied from
// templates, saved in framed blocks, read and written as text and watched by observers.
//
// Group and name texts are interned in two global pools: one copy of each text whatever its case, so
// that identity tests compare pointers' texts exactly and keys are built from pooled texts. The group
// pool upper-cases its texts (every property of group "Heat" sees "HEAT"); the name pool keeps the
// spelling of the first interning ("Speed" then "SPEED" both give "Speed").
//
// Property objects come from heap 12 "_PROPERTIES". Main thread only; construction is not reentrant.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldBase/wpPropertyObserver.h"

#include <cstddef>
#include <cstdint>

class kxINI;
class kxStreamIO;

// Type codes; the set of classes is closed.
enum wpEPropertyType : uint8_t
{
    wpPROPERTY_U32 = 0,      // wbU32Property
    wpPROPERTY_S32 = 1,      // wbS32Property
    wpPROPERTY_S64 = 2,      // wbS64Property
    wpPROPERTY_U16 = 3,      // wbU16Property
    wpPROPERTY_U8 = 4,       // wbU8Property
    wpPROPERTY_S8 = 5,       // wbS8Property
    wpPROPERTY_F32 = 6,      // wbF32Property
    wpPROPERTY_BOOL = 7,     // wbBoolProperty
    wpPROPERTY_STRING = 8,   // wbStringProperty (kxString member)
    wpPROPERTY_CSTRING = 9,  // wbCStringProperty (character buffer member)
    wpPROPERTY_SSTRING = 10, // wbSStringProperty (kxString owned by the property)
    wpPROPERTY_P3F = 11,     // wbP3fProperty
    wpPROPERTY_RGBA = 12,    // wbRGBAProperty
    wpPROPERTY_MULTIPLE = 13,
    wpPROPERTY_ENUM = 14,    // wbEnumProperty
};

// Flags.
enum : uint8_t
{
    wpFLAG_NONE = 0x00,
    wpFLAG_LABEL = 0x01,  // base, statistics and debug values; only stored and copied here
    wpFLAG_SAVED = 0x02,  // written with its property set
    wpFLAG_HIDDEN = 0x08, // passed over by an iteration that skips hidden properties
    wpFLAG_KEPT = 0x10,   // kept by its property set (else it only gives the member its initial value)
};

class wpProperty
{
public:
    virtual ~wpProperty(); // frees the observer records

    // Same type code, same name text and same group text (exact comparison of the pooled texts); the
    // typed properties also compare the values.
    virtual bool IsSameProperty(const wpProperty* other) const;
    // The value as one framed block (BEGIN tag, version 1, value, END tag), written or read following
    // the stream's direction. Tag and version errors are reported and reading goes on. False when the
    // stream moved less than asked (its end was met).
    [[nodiscard]] virtual bool Serialize(kxStreamIO* io, int32_t context) = 0;
    // Reads the value from key name of section group (true when the key was found; observers are not
    // called), or writes it there (ini is then a kxIniEditable).
    virtual bool ReadWriteINI(kxINI* ini, bool write) = 0;
    // Takes the value of a property of the same type code (observed set); false, unchanged, otherwise.
    virtual bool CopyFrom(const wpProperty* other) = 0;
    virtual void ToString(kxString* out) const = 0;      // the value as text
    virtual bool FromString(const kxString* text) = 0;   // false when the text is refused (value unchanged)
    // The property that represents this one (written to out when not null), and whether it stands for
    // a single value.
    virtual bool QueryProperty(wpProperty** out) = 0;
    virtual uint32_t GetSerializedSize() const = 0; // bytes of the block Serialize writes
    // A new property with the same identity, flags and binding, no observers; null when it could not
    // be allocated. A clone bound to a self-storing property's storage must not outlive that property.
    virtual wpProperty* Clone() = 0;

    // Appends {callback, user}; the same pair may be added twice and is then called twice. Always true.
    bool AddObserver(const wpPropertyObserver& observer);
    // Removes the first record with that callback and user; false when there is none.
    bool RemoveObserver(wpPropertyObserverCallback callback, void* user);
    bool HasObservers() const { return m_observers && !m_observers->empty(); }
    uint32_t GetObserverCount() const { return m_observers ? static_cast<uint32_t>(m_observers->size()) : 0; }

    const char* GetGroup() const { return m_group; }             // pooled, upper-case, never null
    const char* GetName() const { return m_name; }               // pooled, never null
    const char* GetDescription() const { return m_description; } // always null
    uint8_t GetFlags() const { return m_flags; }
    uint8_t GetTypeCode() const { return m_typeCode; }
    bool IsKept() const { return (m_flags & wpFLAG_KEPT) != 0; }
    bool IsSaved() const { return (m_flags & wpFLAG_SAVED) != 0; }
    bool IsHidden() const { return (m_flags & wpFLAG_HIDDEN) != 0; }
    // True while clones are bound to storage this property owns: deleting it would leave them dangling.
    bool HasBoundClones() const { return m_boundClones && !m_boundClones->empty(); }

    // Property objects live on heap 12. A failed allocation makes the new-expression yield null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // The pools and their counters. s_InitStatic before the first property, s_ReleaseStatic after the
    // last (the pools own the texts every property and property-set key points at).
    static void s_InitStatic();
    static void s_ReleaseStatic();
    static int32_t s_GetHits();   // interning that found its text already pooled (both pools)
    static int32_t s_GetMisses(); // interning that added a text

protected:
    // Interns group (upper-cased) and name; null texts count as empty. The description is discarded.
    wpProperty(const char* name, const char* group, const char* description, uint8_t flags);
    wpProperty(const wpProperty&) = delete;
    wpProperty& operator=(const wpProperty&) = delete;

    // Calls every observer in order with copies of the group and name texts.
    void NotifyObservers(const void* proposed);
    // Records that clone is bound to the same value as this property: when this property (or the one it
    // was cloned from) owns the storage, the clone is registered with that owner.
    void BindClone(wpProperty* clone);

    const char* m_group;
    const char* m_name;
    const char* m_description;
    uint8_t m_flags;
    uint8_t m_typeCode;
    bool m_ownsStorage; // self-storing form: the value's storage belongs to this property

private:
    // Both lists are made on first use and kept until the property is destroyed (heap 12).
    kxVector<wpPropertyObserver>* m_observers; // in registration order
    kxVector<wpProperty*>* m_boundClones;      // clones bound to this property's storage (not owned)
    wpProperty* m_cloneSource;           // the storage owner this clone is bound to, or null
};
