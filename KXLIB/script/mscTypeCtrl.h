#pragma once
// Registry of the script value types: each type by name (and aliases) and by index, with the
// callbacks that make, build, destroy and print its values. Indices follow creation order and never
// change: void 0, f32 1, s32 2, kxBool 3, kxString 4 once the built-ins are registered.
//
// Value sizes count 4-byte words of the script stack's layout: a value of size s takes s / 4 stack
// words. Stack words are pointer-sized, so a value may occupy up to 2 x size bytes in place (kxString
// is declared 12 bytes, 3 words, which hold its 16 bytes in place).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

// Bytes of one script stack word.
constexpr uint32_t mscSTACK_WORD_BYTES = sizeof(void*);

using mscNewValue = void* (*)();                        // a value on heap 34 "Script", or null
using mscConstructValue = void (*)(void* place);        // builds a value in place
using mscDestroyValue = void (*)(void* value);          // releases what a value owns
using mscValueToText = void (*)(const void* value, kxString& out);

struct mscTypeRecord
{
    kxString name;       // the type's own name (used in decorated function names)
    kxVString aliases;   // further names, in the order added
    uint8_t plain;       // 1 for void, f32, s32, kxBool; 0 for kxString
    mscNewValue New;     // null: the type makes no value (void)
    mscConstructValue Construct; // null: values need no building
    mscDestroyValue Destroy;     // null: values own nothing
    uint32_t size;       // bytes in 4-byte stack words (see above)
    mscValueToText ToText;
};

// Indices of the built-in types.
enum : int32_t
{
    mscTYPE_VOID = 0,
    mscTYPE_F32 = 1,
    mscTYPE_S32 = 2,
    mscTYPE_BOOL = 3,
    mscTYPE_STRING = 4,
};

class mscTypeCtrl : public kxGlobalObject
{
public:
    mscTypeCtrl();
    ~mscTypeCtrl() override;

    // Appends a type (no callbacks but toText, size 0) and returns its index; the caller fills the
    // rest through GetType. A name already registered (as type or alias) is refused: reported on
    // channel 0, returns 0.
    int32_t CreateType(const kxString& name, uint8_t plain, mscValueToText toText);
    int32_t GetTypeIndex(const kxString& name) const; // exact, case-sensitive; -1 when unknown
    int32_t GetTypeIndex(const char* name) const;
    // Makes alias resolve to the type named typeName (an existing alias is redirected) and appends it
    // to that type's aliases. Nothing happens when typeName is not registered.
    void AddAlias(const kxString& typeName, const kxString& alias);
    mscTypeRecord& GetType(int32_t index) { return m_types[index]; } // no range check
    const mscTypeRecord& GetType(int32_t index) const { return m_types[index]; }
    void GetTypeName(int32_t index, kxString& out) const { out = m_types[index].name; }
    int32_t GetTypeCount() const { return static_cast<int32_t>(m_types.size()); }

private:
    kxStringHashMap<int32_t> m_indices; // names and aliases -> index
    kxVector<mscTypeRecord> m_types;
};

extern mscTypeCtrl* g_mscTypeCtrl; // the one registry, made at start-up
