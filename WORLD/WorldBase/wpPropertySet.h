#pragma once
// The properties of one object (entity, component, manager, configuration object, script context).
// The owner declares a property on each of its members; the set gives it its initial value, from a
// template set (the class file's values) or else from an attached INI file, and then keeps it
// (wpFLAG_KEPT) or destroys it at once, so that a member can take its configured value without staying
// visible. Kept properties are found by group and name (without regard to case), watched by
// observers, and saved and loaded with the owner as one framed block (version 2).
//
// Keys "GROUP.name" are interned in a global key pool (s_InitStatic .. s_ReleaseStatic); the map of
// kept properties is ordered by the keys without regard to case, which is also the order in which
// saved properties are written. Main thread only; declarations are not reentrant.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySetIterator.h"

#include <cstddef>
#include <cstdint>

class kxIniEditable;
class kxStreamIO;
class wbBoolProperty;
class wbCStringProperty;
class wbEnumProperty;
class wbF32Property;
class wbP3fProperty;
class wbRGBAProperty;
class wbS32Property;
class wbS64Property;
class wbS8Property;
class wbSStringProperty;
class wbU16Property;
class wbU32Property;
class wbU8Property;

class wpPropertySet
{
public:
    static constexpr uint8_t SERIALIZE_VERSION = 2;

    wpPropertySet(); // empty names, no INI, no property, no template
    // The same, then CopyValuesFrom(source), which copies nothing into a set without properties.
    explicit wpPropertySet(const wpPropertySet* source);
    // Deletes the kept properties; an INI still attached is reported ("Ini file still here", trace
    // channel) and deleted.
    virtual ~wpPropertySet();
    wpPropertySet(const wpPropertySet&) = delete;
    wpPropertySet& operator=(const wpPropertySet&) = delete;

    // Registers a declared property: interns its key, keeps it when it has wpFLAG_KEPT (a kept property
    // of the same key is replaced and deleted, or kept until the set's end while clones are bound to
    // it), gives it its initial value (the template's property of the key: copied when of the same
    // type code, else through its text; otherwise the attached INI; otherwise the value stays), and
    // destroys it when it is not kept. Null is ignored.
    virtual void AddProperty(wpProperty* property);
    virtual bool IsMultipleSet() const { return false; }

    // Declarations: a bound property on member, or a self-storing one when member is null, handed to
    // AddProperty. The result is the kept property, or null when the property was not kept (it has
    // been destroyed already) or could not be allocated.
    wbU32Property* DeclareU32(const char* group, const char* name, uint32_t* member, uint8_t flags,
                              const char* description = nullptr);
    wbS32Property* DeclareS32(const char* group, const char* name, int32_t* member, uint8_t flags,
                              const char* description = nullptr);
    wbS64Property* DeclareS64(const char* group, const char* name, int64_t* member, uint8_t flags,
                              const char* description = nullptr);
    wbU16Property* DeclareU16(const char* group, const char* name, uint16_t* member, uint8_t flags,
                              const char* description = nullptr);
    wbU8Property* DeclareU8(const char* group, const char* name, uint8_t* member, uint8_t flags,
                            const char* description = nullptr);
    wbS8Property* DeclareS8(const char* group, const char* name, int8_t* member, uint8_t flags,
                            const char* description = nullptr);
    wbF32Property* DeclareF32(const char* group, const char* name, float* member, uint8_t flags,
                              const char* description = nullptr);
    wbBoolProperty* DeclareBool(const char* group, const char* name, bool* member, uint8_t flags,
                                const char* description = nullptr);
    // A wbStringProperty on member, or a wbSStringProperty with the empty text without one.
    wpProperty* DeclareString(const char* group, const char* name, kxString* member, uint8_t flags,
                              const char* description = nullptr);
    wbP3fProperty* DeclareP3f(const char* group, const char* name, mmPnt3<float>* member, uint8_t flags,
                              const char* description = nullptr);
    wbRGBAProperty* DeclareRGBA(const char* group, const char* name, mgColor* member, uint8_t flags,
                                const char* description = nullptr);
    wbEnumProperty* DeclareEnum(const char* group, const char* name, uint32_t* member, uint8_t flags,
                                const char* description = nullptr);
    wbSStringProperty* DeclareSString(const char* initialText, const char* name, const char* group,
                                      const char* description, uint8_t flags);
    // buffer: capacity bytes of the owner (terminator included); texts are cut to capacity - 1.
    wbCStringProperty* DeclareCString(char* buffer, uint32_t capacity, const char* name, const char* group,
                                      const char* description, uint8_t flags);

    // The kept property of the key built from group and name (case does not matter).
    bool FindProperty(wpProperty** out, const char* group, const char* name) const; // false when absent
    wpProperty* GetProperty(const char* group, const char* name) const;              // null when absent
    // wpProperty::AddObserver / RemoveObserver of the kept property; false when the set has none.
    bool AddObserver(const char* group, const char* name, wpPropertyObserverCallback callback, void* user);
    bool RemoveObserver(const char* group, const char* name, wpPropertyObserverCallback callback, void* user);
    // Deletes the kept property of that key, if any.
    void RemoveProperty(const char* group, const char* name);
    void DeleteProperties(); // every kept property; the template and the INI stay
    uint32_t GetCount() const { return static_cast<uint32_t>(m_properties.size()); }

    // The template (not owned; it must outlive its use); another set's name and path are copied.
    void SetTemplate(wpPropertySet* source);
    wpPropertySet* GetTemplate() const { return m_template; }
    // For every property of this set in key order, CopyFrom of the source's property of the same key
    // (observers run; different type codes copy nothing).
    void CopyValuesFrom(const wpPropertySet* source);

    // Attaches an INI file read by later declarations, replacing one attached before. A missing file
    // is reported ("File '%s' not found") and one that cannot be loaded too ("Unable to open file :
    // '%s'"); neither leaves an INI attached.
    void AttachIniFile(const char* path);
    void DetachIniFile(); // deletes the attached INI, if any
    kxIniEditable* GetIniFile() const { return m_ini.get(); }

    // The saved kept properties (wpFLAG_SAVED) as one block: BEGIN, version 2, u32 count, then for each
    // in key order its group and name (string stream form), u32 block size, u32 type code and its own
    // block; END. Reading finds each entry's property by key and lets it read its block; an entry
    // without property is created (createMissing, version 2, kept and saved self-storing property of
    // the stored type) or skipped by its stored size, as is (with a report) an entry whose stored type
    // or size does not fit its property's block. False when the stream ended (or refused a write)
    // before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO* io, int32_t context, bool createMissing);

    wpPropertySetIterator Begin(bool skipHidden = false) const; // at the first (visible) property

    const kxString& GetName() const { return m_name; } // title of the class file the set came from
    const kxString& GetPath() const { return m_path; } // path of that class file
    void SetName(const char* name) { m_name = name; }
    void SetPath(const char* path) { m_path = path; }

    // Heap-allocated sets live on heap 5 "_MAIN"; a failed allocation makes the new-expression yield null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // The key pool and its counters.
    static void s_InitStatic();
    static void s_ReleaseStatic();
    static int32_t s_GetKeyHits();
    static int32_t s_GetKeyMisses();

private:
    // Declares a bound property of class Bound, or its self-storing form, and registers it.
    template <class Bound, class T>
    Bound* Declare(const char* group, const char* name, T* member, uint8_t flags, const char* description);
    // Registers p and returns it when it was kept, null otherwise.
    template <class P>
    P* Register(P* property, const char* group, const char* name);
    wpProperty* FindByKey(const char* key) const;
    bool ReadEntry(kxStreamIO* io, int32_t context, bool createMissing, uint8_t version);
    static wpProperty* CreateStored(uint32_t code, const char* group, const char* name);
    static void BuildKey(kxString& key, const char* group, const char* name);

    kxString m_name;
    kxString m_path;
    kxHeapOwner<kxIniEditable> m_ini;
    wpPropertyMap m_properties;
    wpPropertySet* m_template;
    kxVector<kxOwner<wpProperty>> m_retired; // replaced kept properties that clones still use
};
