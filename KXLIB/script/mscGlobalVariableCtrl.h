#pragma once
// The global variables of every compiled script, and the scripts' string literals as hidden global
// constants ("mscSTRING0", "mscSTRING1", ...). Indices follow declaration order and stay valid until
// Reset, so byte code compiled meanwhile may hold them. Names compare without regard to case.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class mscTypeCtrl;

class mscGlobalVariableCtrl : public kxGlobalObject
{
public:
    mscGlobalVariableCtrl();
    ~mscGlobalVariableCtrl() override; // destroys and frees the owned values

    void Link(mscTypeCtrl* types) { m_types = types; }

    // Appends a global unless one of that name exists (then nothing changes). Its value is made by
    // the type's New, unless declareOnly (extern) leaves it null until MakeValue. A type name the
    // registry does not know declares nothing; returns false then.
    bool Declare(const kxString& name, const kxString& typeName, bool declareOnly);
    // Appends the text as a new kxString constant named "mscSTRING" and the count of constants made
    // before; the name is returned through name. Every call makes a new constant.
    void AddStringConstant(kxString& name, const kxString& text);
    int32_t Find(const kxString& name) const; // -1 when absent
    int32_t GetType(int32_t index) const { return m_typeIndices[index]; } // no range test
    void* GetValueAddress(int32_t index) const { return m_values[index]; } // no range test; null for extern
    void* const* GetValueAddresses() const { return m_values.data(); }   // GetCount() of them; moves on Declare
    // Makes the value of a declare-only global (extern) when it has none yet, so that code naming it
    // has storage; the compiler calls it for every global its code references.
    void MakeValue(int32_t index);
    bool IsConstant(int32_t index) const { return m_constant[index]; }
    int32_t GetCount() const { return static_cast<int32_t>(m_names.size()); }
    const kxString& GetName(int32_t index) const { return m_names[index]; }

    // Destroys and frees every owned value, forgets every global and string constant.
    void Reset();

private:
    void DestroyValue(int32_t index);

    mscTypeCtrl* m_types;
    kxVString m_names;
    kxVector<int32_t> m_typeIndices;
    kxVector<void*> m_values;
    kxVector<bool> m_notOwned; // never set by the engine; kept for hosts that lend a value
    kxVector<bool> m_constant;
    kxVector<kxString*> m_strings; // texts of the string constants, each at a fixed address
};

extern mscGlobalVariableCtrl* g_mscGlobalVariableCtrl; // the one table, made at start-up
