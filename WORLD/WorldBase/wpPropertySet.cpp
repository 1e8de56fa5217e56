/*
 * Holds an object's properties in a map under "GROUP.name", gives newly declared ones their first
 * value, and saves and restores them in a framed block. A typed Declare call builds the property,
 * Register checks that the set accepts it, and AddProperty interns the key, stores a kept property
 * and fills it from the template or else from the attached INI file. Template and INI file must
 * therefore be set before the declarations they are meant to fill. The key pool and scratch text
 * are shared by the sets, so s_InitStatic comes before the first declaration.
 */
#include "WORLD/WorldBase/wpPropertySet.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxIniEditable.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbCStringProperty.h"
#include "WORLD/WorldBase/wbEnumProperty.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbP3fProperty.h"
#include "WORLD/WorldBase/wbRGBAProperty.h"
#include "WORLD/WorldBase/wbS32Property.h"
#include "WORLD/WorldBase/wbS64Property.h"
#include "WORLD/WorldBase/wbS8Property.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wbStringProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbU16Property.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wbU8Property.h"

#include <algorithm>
#include <new>
#include <utility>

namespace
{
// From s_InitStatic to s_ReleaseStatic (which frees the scratch text, then the pool).
kxOwner<wpStringPool> s_keys;
kxHeapOwner<kxString> s_scratch; // builds keys

// Whether a stored block of type code stored can be read by a property of type code own: the same
// code, or the two string codes, which share the string stream form.
bool SameStreamForm(uint32_t stored, uint8_t own)
{
    // Stored 10 read by own 8 passes, since both are kxString forms. Stored 9 read by own 8 does
    // not: the character buffer form matches only itself.
    auto isString = [](uint32_t c) { return c == wpPROPERTY_STRING || c == wpPROPERTY_SSTRING; };
    return stored == own || (isString(stored) && isString(own));
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Iterator

wpPropertySetIterator::wpPropertySetIterator(wpPropertyMap::const_iterator position,
                                             wpPropertyMap::const_iterator end, bool skipHidden)
    : m_position(position)
    , m_end(end)
    , m_skipHidden(skipHidden)
{
    // The first element may itself be hidden, so the skip has to run before the caller looks at
    // the position.
    SkipHidden();
}

void wpPropertySetIterator::Next()
{
    if (m_position == m_end)
        return;
    ++m_position;
    SkipHidden();
}

void wpPropertySetIterator::SkipHidden()
{
    // The end test must stay ahead of IsHidden, because the end position has no property to ask.
    // When all the remaining properties are hidden, the iterator stops at the end.
    while (m_skipHidden && m_position != m_end && m_position->second->IsHidden())
        ++m_position;
}

// ---------------------------------------------------------------------------------------------------
// Set

wpPropertySet::wpPropertySet()
    : m_template(nullptr)
{
}

wpPropertySet::wpPropertySet(const wpPropertySet* source)
    : wpPropertySet()
{
    CopyValuesFrom(source);
}

wpPropertySet::~wpPropertySet()
{
    DeleteProperties();
    if (m_ini)
    {
        // The INI file serves declarations, so an owner is expected to call DetachIniFile once
        // they are done; one that is still attached leaves this trace.
        kxERROR(kxERR_TRACE, "Ini file still here");
        DetachIniFile();
    }
}

void wpPropertySet::BuildKey(kxString& key, const char* group, const char* name)
{
    // A null part counts as empty, so the dot is present in every key: "HEAT" and "max" give
    // "HEAT.max", two nulls give ".".
    key = group ? group : "";
    key += ".";
    key += name ? name : "";
}

void wpPropertySet::AddProperty(wpProperty* property)
{
    if (!property)
        return;
    // Until the map takes it, the property is the call's: one that is not kept only gives its member
    // the initial value and goes at the end.
    kxOwner<wpProperty> owned(property);
    // On this return and the one for a null key, owned deletes the property. The caller's pointer
    // is then dead, which is why Register looks the key up again instead of relying on the
    // pointer.
    if (!s_keys || !s_scratch)
    {
        kxERROR(kxERR_ASSERT, "Property %s.%s declared before wpPropertySet::s_InitStatic",
                property->GetGroup(), property->GetName());
        return;
    }
    BuildKey(*s_scratch, property->GetGroup(), property->GetName());
    // The map stores the key as a pointer, so it must be the pooled text: the scratch text is
    // overwritten by the next call.
    const char* key = s_keys->Intern(s_scratch->GetText(), false);
    if (!key)
        return;

    if (property->IsKept())
    {
        auto it = m_properties.find(key);
        if (it == m_properties.end())
        {
            m_properties.emplace(key, std::move(owned));
        }
        else if (it->second.get() != property)
        {
            // A key declared again: the newer property takes the entry. The older one is deleted, unless
            // clones are bound to its storage; it then stays owned by the set until the set ends.
            kxOwner<wpProperty> older = std::exchange(it->second, std::move(owned));
            if (older->HasBoundClones())
                m_retired.push_back(std::move(older));
        }
        else
        {
            // Without the release, owned would delete at the end of the call a property that the
            // map still points to.
            owned.release(); // registered again: the map holds it already
        }
    }

    // The template comes before the INI file, which is read only when the template has no such
    // key. When the set is its own template, the lookup finds the property just stored, and
    // neither source is used.
    wpProperty* source = m_template ? m_template->FindByKey(key) : nullptr;
    if (source && source != property)
    {
        if (source->GetTypeCode() == property->GetTypeCode())
        {
            property->CopyFrom(source);
        }
        else
        {
            // Different types meet through text: an S32 template value reaches an F32 property as
            // its printed form. If FromString refuses the text, the property keeps the value it
            // had.
            kxString text;
            source->ToString(&text);
            property->FromString(&text);
        }
    }
    else if (!source && m_ini)
    {
        property->ReadWriteINI(m_ini.get(), false);
    }

    // A property that is not kept is deleted here (owned); the bound member keeps the value it was given.
}

// Passes the property to AddProperty and returns it only if the set now holds it. The result is
// null for a failed allocation, a refused property and one without wpFLAG_KEPT; in the last case
// the bound member may still have received its value.
template <class P>
P* wpPropertySet::Register(P* property, const char* group, const char* name)
{
    if (!property)
        return nullptr;
    if (IsMultipleSet() && property->GetTypeCode() != wpPROPERTY_MULTIPLE)
    {
        kxOwner<wpProperty> refused(property); // a multiple set leaves other kinds to their owner: here, us
        return nullptr;
    }
    // Read before the call, because AddProperty may delete the property. Afterwards the pointer is
    // only compared, never followed.
    const bool kept = property->IsKept();
    AddProperty(property);
    // A kept property the set refused (no key pool, a key that cannot be interned, a kind a multiple
    // set does not hold) is gone already: only the one the set now holds under its key is answered.
    if (!kept || GetProperty(group, name) != property)
        return nullptr;
    return property;
}

// Common path of the numeric, bool, point, colour and enum declarations. With a member the
// property is bound to it, and the member must outlive the property; with a null member a
// self-storing property is created, whose value is reached through the property alone.
template <class Bound, class T>
Bound* wpPropertySet::Declare(const char* group, const char* name, T* member, uint8_t flags,
                              const char* description)
{
    if (member)
        return Register(new Bound(member, name, group, description, flags), group, name);
    return Register(static_cast<Bound*>(wbPropertyDyn<Bound>::Create(name, group, description, flags)), group, name);
}

wbU32Property* wpPropertySet::DeclareU32(const char* group, const char* name, uint32_t* member, uint8_t flags,
                                         const char* description)
{
    return Declare<wbU32Property>(group, name, member, flags, description);
}

wbS32Property* wpPropertySet::DeclareS32(const char* group, const char* name, int32_t* member, uint8_t flags,
                                         const char* description)
{
    return Declare<wbS32Property>(group, name, member, flags, description);
}

wbS64Property* wpPropertySet::DeclareS64(const char* group, const char* name, int64_t* member, uint8_t flags,
                                         const char* description)
{
    return Declare<wbS64Property>(group, name, member, flags, description);
}

wbU16Property* wpPropertySet::DeclareU16(const char* group, const char* name, uint16_t* member, uint8_t flags,
                                         const char* description)
{
    return Declare<wbU16Property>(group, name, member, flags, description);
}

wbU8Property* wpPropertySet::DeclareU8(const char* group, const char* name, uint8_t* member, uint8_t flags,
                                       const char* description)
{
    return Declare<wbU8Property>(group, name, member, flags, description);
}

wbS8Property* wpPropertySet::DeclareS8(const char* group, const char* name, int8_t* member, uint8_t flags,
                                       const char* description)
{
    return Declare<wbS8Property>(group, name, member, flags, description);
}

wbF32Property* wpPropertySet::DeclareF32(const char* group, const char* name, float* member, uint8_t flags,
                                         const char* description)
{
    return Declare<wbF32Property>(group, name, member, flags, description);
}

wbBoolProperty* wpPropertySet::DeclareBool(const char* group, const char* name, bool* member, uint8_t flags,
                                           const char* description)
{
    return Declare<wbBoolProperty>(group, name, member, flags, description);
}

// Returns the base type because the two forms are different classes with different type codes, 8
// when bound and 10 when self-storing. SameStreamForm lets a block saved by one be read by the
// other.
wpProperty* wpPropertySet::DeclareString(const char* group, const char* name, kxString* member, uint8_t flags,
                                         const char* description)
{
    if (member)
        return Register(new wbStringProperty(member, name, group, description, flags), group, name);
    return Register(new wbSStringProperty("", name, group, description, flags), group, name);
}

wbP3fProperty* wpPropertySet::DeclareP3f(const char* group, const char* name, mmPnt3<float>* member,
                                         uint8_t flags, const char* description)
{
    return Declare<wbP3fProperty>(group, name, member, flags, description);
}

wbRGBAProperty* wpPropertySet::DeclareRGBA(const char* group, const char* name, mgColor* member,
                                           uint8_t flags, const char* description)
{
    return Declare<wbRGBAProperty>(group, name, member, flags, description);
}

wbEnumProperty* wpPropertySet::DeclareEnum(const char* group, const char* name, uint32_t* member,
                                           uint8_t flags, const char* description)
{
    return Declare<wbEnumProperty>(group, name, member, flags, description);
}

// Here, as in DeclareCString, the name comes before the group, the reverse of the other
// declarations. Both are plain texts, so the compiler does not notice a swap.
wbSStringProperty* wpPropertySet::DeclareSString(const char* initialText, const char* name, const char* group,
                                                 const char* description, uint8_t flags)
{
    return Register(new wbSStringProperty(initialText, name, group, description, flags), group, name);
}

wbCStringProperty* wpPropertySet::DeclareCString(char* buffer, uint32_t capacity, const char* name,
                                                 const char* group, const char* description, uint8_t flags)
{
    if (!buffer)
        return nullptr; // no self-storing form: a character buffer is always the owner's
    return Register(new wbCStringProperty(buffer, capacity, name, group, description, flags), group, name);
}

wpProperty* wpPropertySet::FindByKey(const char* key) const
{
    auto it = m_properties.find(key);
    return it != m_properties.end() ? it->second.get() : nullptr;
}

// When nothing is found, out keeps what it held, so callers must test the result or preset the
// pointer. A null out turns the call into a plain existence test.
bool wpPropertySet::FindProperty(wpProperty** out, const char* group, const char* name) const
{
    wpProperty* property = GetProperty(group, name);
    if (property && out)
        *out = property;
    return property != nullptr;
}

wpProperty* wpPropertySet::GetProperty(const char* group, const char* name) const
{
    if (m_properties.empty())
        return nullptr;
    // The key goes into a local text and is not interned, so asking for unknown names does not
    // grow the pool, and the scratch text is left alone.
    kxString key;
    BuildKey(key, group, name);
    return FindByKey(key.GetText());
}

// Observers are kept by the property, not by the key. When a later declaration replaces the entry,
// the new property starts without them and they must be added again.
bool wpPropertySet::AddObserver(const char* group, const char* name, wpPropertyObserverCallback callback,
                                void* user)
{
    wpProperty* property = GetProperty(group, name);
    return property && property->AddObserver(wpPropertyObserver{callback, user});
}

bool wpPropertySet::RemoveObserver(const char* group, const char* name, wpPropertyObserverCallback callback,
                                   void* user)
{
    wpProperty* property = GetProperty(group, name);
    return property && property->RemoveObserver(callback, user);
}

// An unknown pair is ignored. Otherwise pointers to the property from Declare calls or lookups end
// here, as do iterators standing on it.
void wpPropertySet::RemoveProperty(const char* group, const char* name)
{
    kxString key;
    BuildKey(key, group, name);
    auto it = m_properties.find(key.GetText());
    if (it == m_properties.end())
        return;
    kxOwner<wpProperty> property = std::move(it->second);
    m_properties.erase(it); // then the property goes, out of the map
}

void wpPropertySet::DeleteProperties()
{
    // Kept properties first: they may be clones bound to the storage of a retired one.
    // Each in key order, then the retired ones in the order they were retired.
    wpPropertyMap properties;
    // The members are emptied before the first destructor runs, so a lookup made during the
    // deletion finds an empty set and not a property that is already gone.
    properties.swap(m_properties);
    for (auto& entry : properties)
        entry.second.reset();
    kxVector<kxOwner<wpProperty>> retired;
    retired.swap(m_retired);
    for (kxOwner<wpProperty>& property : retired)
        property.reset();
}

// The template is borrowed, not owned, and AddProperty follows the pointer, so it must stay alive
// while properties are being declared. Values already held are not changed. A null source ends the
// use of a template but leaves the copied name and path.
void wpPropertySet::SetTemplate(wpPropertySet* source)
{
    m_template = source;
    if (source && source != this)
    {
        m_name = source->m_name;
        m_path = source->m_path;
    }
}

// Walks this set's own keys, so nothing is added: a key missing from the source keeps its value,
// and one found only in the source is ignored. Unlike AddProperty, it does not convert between
// types through text; CopyFrom refuses a different type and the value stays.
void wpPropertySet::CopyValuesFrom(const wpPropertySet* source)
{
    if (!source || source == this)
        return;
    for (auto& entry : m_properties)
        if (wpProperty* other = source->FindByKey(entry.first))
            entry.second->CopyFrom(other);
}

void wpPropertySet::AttachIniFile(const char* path)
{
    // The old file goes first, so after a failed attach the set has no INI file rather than the
    // previous one. The new one is stored only once it has loaded.
    DetachIniFile();
    const kxString file(path ? path : "");
    if (!kxFileExists(file, true))
    {
        kxERROR(kxERR_FAILED, "File '%s' not found", file.GetText());
        return;
    }
    kxHeapOwner<kxIniEditable> ini = kxMakeHeapOwner<kxIniEditable>(kxHEAP_MAIN);
    if (!ini)
        return;
    if (!ini->Load(file, false))
    {
        kxERROR(kxERR_FAILED, "Unable to open file : '%s'", file.GetText());
        return;
    }
    m_ini = std::move(ini);
}

void wpPropertySet::DetachIniFile()
{
    m_ini.reset();
}

// The iterator holds positions in this set's map, so the set must outlive it.
wpPropertySetIterator wpPropertySet::Begin(bool skipHidden) const
{
    return wpPropertySetIterator(m_properties.begin(), m_properties.end(), skipHidden);
}

// ---------------------------------------------------------------------------------------------------
// Serialisation

wpProperty* wpPropertySet::CreateStored(uint32_t code, const char* group, const char* name)
{
    // With these flags a property that is known only from the stream stays in the set and is
    // written again by the next save.
    constexpr uint8_t flags = wpFLAG_KEPT | wpFLAG_SAVED;
    switch (code)
    {
    case wpPROPERTY_U32:
        return wbU32PropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_S32:
        return wbS32PropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_S64:
        return wbS64PropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_U16:
        return wbU16PropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_U8:
        return wbU8PropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_S8:
        return wbS8PropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_F32:
        return wbF32PropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_BOOL:
        return wbBoolPropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_STRING:
    case wpPROPERTY_SSTRING:
        // No kxString member exists to bind to here, so both string codes give the form that owns
        // its text.
        return new wbSStringProperty("", name, group, "", flags);
    case wpPROPERTY_P3F:
        return wbP3fPropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_RGBA:
        return wbRGBAPropertyDyn::Create(name, group, "", flags);
    case wpPROPERTY_ENUM:
        return wbEnumPropertyDyn::Create(name, group, "", flags);
    default:
        return nullptr; // no self-storing form (character buffer, multiple) or an unknown code
    }
}

// Reads one entry in the order in which Serialize writes it: group, name, block size, type code,
// block. Version 1 entries have no type code, so for them the type test is left out and the block
// size is what is compared. Returns false only when the stream fails; an entry that does not fit
// is skipped and counts as read.
bool wpPropertySet::ReadEntry(kxStreamIO* io, int32_t context, bool createMissing, uint8_t version)
{
    kxString group, name;
    uint32_t size = 0;
    uint32_t code = 0xFFFFFFFFu;
    if (!group.Serialize(*io) || !name.Serialize(*io) || !io->Move(size))
        return false;
    if (version > 1 && !io->Move(code))
        return false;

    // A property reads only a block of its own layout: another one would lose the stream's place. The
    // string forms carry their own length; every other block has the size the property writes.
    wpProperty* property = GetProperty(group.GetText(), name.GetText());
    // A stored enum (14) is refused by a U32 property (0) even if both blocks have the same size,
    // because the codes differ.
    if (property && version > 1 && !SameStreamForm(code, property->GetTypeCode()))
    {
        kxERROR(kxERR_FAILED, "Property %s.%s stored with type %u, declared with type %u: skipped",
                group.GetText(), name.GetText(), code, property->GetTypeCode());
        property = nullptr;
    }
    else if (property && !SameStreamForm(wpPROPERTY_STRING, property->GetTypeCode()) &&
             size != property->GetSerializedSize())
    {
        kxERROR(kxERR_FAILED, "Property %s.%s stored in %u bytes, declared in %u: skipped", group.GetText(),
                name.GetText(), size, property->GetSerializedSize());
        property = nullptr;
    }
    else if (!property && createMissing && version == 2)
    {
        // Reached only when the lookup found nothing. A declared property that failed a test above
        // went through an earlier branch, so its stored block is skipped and no new property takes
        // its place.
        if (wpProperty* created = CreateStored(code, group.GetText(), name.GetText()))
        {
            // AddProperty may first give the property a value from the template or INI file; the
            // Serialize call below then replaces it with the stored one.
            AddProperty(created);
            property = created;
        }
    }
    // The size covers the property's block alone, without the group, name, size and code already
    // read, so the skip ends exactly at the next entry.
    if (!property)
        return io->Skip(size);
    return property->Serialize(io, context);
}

// Writes or reads the set following the stream's direction. The frame is BEGIN tag, version, entry
// count, entries, END tag, and the two branches must keep the same order. On reading, properties
// of this set that the stream does not mention keep their values.
bool wpPropertySet::Serialize(kxStreamIO* io, int32_t context, bool createMissing)
{
    if (!io)
        return false;
    uint8_t version = SERIALIZE_VERSION;
    if (!wbSerializeTag(*io, wbTAG_BEGIN) || !wbSerializeVersion(*io, SERIALIZE_VERSION, &version))
        return false;

    if (io->GetDirection() == kxSTREAM_READ)
    {
        uint32_t count = 0;
        if (!io->Move(count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!ReadEntry(io, context, createMissing, version))
                return false; // the stream ended: what was read stays
        return wbSerializeTag(*io, wbTAG_END);
    }

    // The count precedes the entries in the stream, so it takes a pass of its own. Both loops must
    // use the same IsSaved test, or the reader would expect a wrong number of entries.
    uint32_t count = 0;
    for (auto& entry : m_properties)
        if (entry.second->IsSaved())
            ++count;
    if (!io->Move(count))
        return false;
    for (auto& entry : m_properties)
    {
        wpProperty* property = entry.second.get();
        if (!property->IsSaved())
            continue;
        kxString group(property->GetGroup()), name(property->GetName());
        // This must equal the number of bytes that the property's Serialize writes below:
        // ReadEntry uses it to check the layout and to skip blocks it cannot use.
        uint32_t size = property->GetSerializedSize();
        uint32_t code = property->GetTypeCode();
        if (!group.Serialize(*io) || !name.Serialize(*io) || !io->Move(size) ||
            !io->Move(code) || !property->Serialize(io, context))
            return false;
    }
    return wbSerializeTag(*io, wbTAG_END);
}

// ---------------------------------------------------------------------------------------------------
// Heap and statics

void* wpPropertySet::operator new(std::size_t size) noexcept
{
    // Because the operator is noexcept, a null block makes the new-expression yield null without
    // running the constructor, so callers must test the result.
    return kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_MAIN, kxMEM_OBJECT);
}

void wpPropertySet::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}

// May be called again: what exists is kept, and a part whose allocation failed earlier is tried
// once more.
void wpPropertySet::s_InitStatic()
{
    if (!s_keys)
        s_keys = kxMakeOwner<wpStringPool>();
    if (!s_scratch)
        s_scratch = kxMakeHeapOwner<kxString>(kxHEAP_MAIN);
}

// Sets must be emptied or destroyed before this call, since their map keys point at texts owned by
// the pool.
void wpPropertySet::s_ReleaseStatic()
{
    s_scratch.reset();
    s_keys.reset();
}

// In this code only AddProperty interns keys, so the counters follow declarations and not lookups.
// Two sets that both declare "HEAT.max" give one miss and then one hit.
int32_t wpPropertySet::s_GetKeyHits()
{
    return s_keys ? s_keys->GetHits() : 0;
}

int32_t wpPropertySet::s_GetKeyMisses()
{
    return s_keys ? s_keys->GetMisses() : 0;
}
