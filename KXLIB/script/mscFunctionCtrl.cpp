/*
 * Keeps functions in one growing array where the position is the function's identity: declaring
 * finds or appends an entry, and a separate step binds it to a handler or a code index. Types must
 * be linked first, because declarations and lookups by type name resolve names to indices through
 * that table. Every change calls mscNoteTableEdit, so that data derived from the table, such as
 * the decoder's, can be seen to be stale. A reset unbinds script functions but keeps their
 * entries, so recompiling the same signatures gives the same indices.
 */
#include "KXLIB/script/mscFunctionCtrl.h"

#include "KXLIB/script/mscCompilator.h"
#include "KXLIB/script/mscTableEdits.h"

#include <cstdio>
#include <string>

namespace
{
// Two names without a buffer are equal, and one without a buffer differs from any that has one;
// the test keeps such names away from kxStrICmp.
bool SameName(const kxString& a, const kxString& b)
{
    if (!a.GetBuffer() || !b.GetBuffer())
        return !a.GetBuffer() && !b.GetBuffer();
    return kxStrICmp(a.GetText(), b.GetText()) == 0;
}

// Warnings of the table go to the compiler's warning output with line 0.
void Warn(const char* format, const kxString& name)
{
    // The 64 extra bytes hold the fixed text around the name and the terminator: a name of 10
    // bytes gets a buffer of 74. A longer text would be cut by snprintf, not overrun.
    std::string message(static_cast<size_t>(name.GetLength()) + 64, '\0');
    std::snprintf(message.data(), message.size(), format, name.GetText());
    mscCompilator::s_Warning(message.c_str(), 0);
}
}

mscFunctionCtrl* g_mscFunctionCtrl = nullptr;

mscFunctionCtrl::mscFunctionCtrl()
    : m_types(nullptr)
{
}

mscFunctionCtrl::~mscFunctionCtrl()
{
    // Destroying another table than the published one leaves the global alone.
    if (g_mscFunctionCtrl == this)
        g_mscFunctionCtrl = nullptr;
}

// Puts one index per name in the same position, keeping -1 for an unknown name, so the list's size
// still equals the parameter count and callers can tell which name failed.
void mscFunctionCtrl::ResolveTypes(const kxVString& names, kxVector<int32_t>& out) const
{
    out.clear();
    out.reserve(names.size());
    for (const kxString& name : names)
        out.push_back(m_types->GetTypeIndex(name));
}

int32_t mscFunctionCtrl::Declare(const kxString& name, const kxString& returnType, const kxVString& paramTypes,
                                 uint8_t isOperator)
{
    mscNoteTableEdit();
    kxVector<int32_t> wanted;
    ResolveTypes(paramTypes, wanted);

    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        mscFunctionEntry& entry = m_entries[i];
        if (!SameName(entry.name, name) || entry.paramTypes.size() != wanted.size())
            continue;
        bool same = true;
        // Stored parameter types are never negative, so a -1 in wanted matches no entry. A
        // signature with an unknown type therefore falls through to the append path, which reports
        // it.
        for (size_t p = 0; p < wanted.size() && same; ++p)
            same = static_cast<int32_t>(entry.paramTypes[p]) == wanted[p];
        if (!same)
            continue;
        // Resolved before the entry is touched: an unknown return type leaves the existing entry,
        // its old return type and its reset mark as they were.
        const int32_t result = m_types->GetTypeIndex(returnType);
        if (result < 0)
        {
            Warn("Type %s inconnu", returnType);
            return -1;
        }
        entry.returnType = result;
        // The mark covers one declaration only. After a reset, declaring Hit(s32) once is silent,
        // and declaring it a second time warns.
        if (entry.unboundByReset)
            entry.unboundByReset = 0; // the same scripts compiled again after a reset: every mission
                                      // load recompiles them, and a warning per function would
                                      // report nothing wrong
        else
            Warn("Fonction %s déjà déclarée", name);
        return static_cast<int32_t>(i);
    }

    mscFunctionEntry entry{};
    entry.name = name;
    entry.returnType = 0;
    entry.isOperator = isOperator;
    entry.kind = mscFUNC_DECLARED;
    entry.entryPoint = 0;
    entry.handler = nullptr;
    m_entries.push_back(entry);
    // Refers to the stored copy, not the local entry. It stays valid to the end because nothing
    // below appends to m_entries again.
    mscFunctionEntry& added = m_entries.back();
    const int32_t result = m_types->GetTypeIndex(returnType);
    if (result < 0)
    {
        Warn("Type %s inconnu", returnType);
        return -1;
    }
    added.returnType = result;
    // Types are appended in order until the first unknown one, so an entry whose declaration fails
    // here keeps only the parameters before it.
    for (size_t p = 0; p < wanted.size(); ++p)
    {
        if (wanted[p] < 0)
        {
            Warn("Type %s inconnu", paramTypes[p]);
            return -1;
        }
        added.paramTypes.push_back(static_cast<uint32_t>(wanted[p]));
    }
    return static_cast<int32_t>(m_entries.size()) - 1;
}

int32_t mscFunctionCtrl::Declare(const char* name, const char* returnType, uint8_t isOperator)
{
    return Declare(kxString(name), kxString(returnType), kxVString(), isOperator);
}

int32_t mscFunctionCtrl::Declare(const char* name, const char* returnType, const char* param0, uint8_t isOperator)
{
    kxVString params;
    params.push_back(kxString(param0));
    return Declare(kxString(name), kxString(returnType), params, isOperator);
}

int32_t mscFunctionCtrl::Declare(const char* name, const char* returnType, const char* param0, const char* param1,
                                 uint8_t isOperator)
{
    kxVString params;
    params.push_back(kxString(param0));
    params.push_back(kxString(param1));
    return Declare(kxString(name), kxString(returnType), params, isOperator);
}

int32_t mscFunctionCtrl::DeclareDefinition(const kxString& name, const kxString& returnType,
                                           const kxVString& paramTypes, const kxVString& paramNames,
                                           uint8_t isOperator)
{
    const int32_t index = Declare(name, returnType, paramTypes, isOperator);
    if (index < 0)
        return -1;
    // Names are replaced at each successful definition, so a recompiled function takes the names
    // of its latest source even though its entry is reused.
    m_entries[index].paramNames = paramNames;
    return index;
}

void mscFunctionCtrl::SetNative(int32_t index, mscNativeHandler handler)
{
    mscNoteTableEdit();
    if (index < 0 || index >= GetCount())
        return; // a failed declaration
    m_entries[index].handler = handler;
    // The kind decides which binding counts. An entry point set earlier stays in the entry but is
    // not used for a native.
    m_entries[index].kind = mscFUNC_NATIVE;
}

void mscFunctionCtrl::SetScript(int32_t index, uint32_t entryPoint)
{
    mscNoteTableEdit();
    if (index < 0 || index >= GetCount())
        return;
    m_entries[index].entryPoint = entryPoint;
    // The handler is left as it was; GetNative checks the kind first, so it gives null for this
    // entry from now on.
    m_entries[index].kind = mscFUNC_SCRIPT;
}

int32_t mscFunctionCtrl::Find(const kxString& name, const kxVString& paramTypes, uint8_t /*isOperator*/) const
{
    kxVector<int32_t> wanted;
    ResolveTypes(paramTypes, wanted);
    kxVector<uint32_t> types;
    for (int32_t t : wanted)
        types.push_back(static_cast<uint32_t>(t)); // an unknown name (-1) matches no parameter type
    return FindByTypes(name, types);
}

// Scans from index 0 and returns the first match. Comparing the sizes first is also what keeps the
// loop over the parameters inside both lists.
int32_t mscFunctionCtrl::FindByTypes(const kxString& name, const kxVector<uint32_t>& paramTypes) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        const mscFunctionEntry& entry = m_entries[i];
        if (entry.paramTypes.size() != paramTypes.size() || !SameName(entry.name, name))
            continue;
        bool same = true;
        for (size_t p = 0; p < paramTypes.size() && same; ++p)
            same = entry.paramTypes[p] == paramTypes[p];
        if (same)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t mscFunctionCtrl::FindByTypes(const char* name, const uint32_t* paramTypes, uint32_t count) const
{
    kxVector<uint32_t> types(paramTypes, paramTypes + count);
    return FindByTypes(kxString(name), types);
}

// The index is unsigned, so a failed lookup's -1 arrives as 4294967295 and takes the error branch
// instead of reading before the table.
mscNativeHandler mscFunctionCtrl::GetNative(uint32_t index) const
{
    if (index >= m_entries.size())
    {
        mscCompilator::s_Error("Attention! Risque important de mauvaise exécution lié aux erreurs de compilation!", 1);
        return nullptr;
    }
    return m_entries[index].kind == mscFUNC_NATIVE ? m_entries[index].handler : nullptr;
}

// The index must be in range, as nothing checks it here. Random, taking and returning s32, gives
// Random_R_s32_s32; the parameter types are what keep overloads of one name apart.
void mscFunctionCtrl::BuildDecoratedName(kxString& out, int32_t index) const
{
    const mscFunctionEntry& entry = m_entries[index];
    out = entry.name;
    out += "_R_";
    out.Append(m_types->GetType(entry.returnType).name);
    if (entry.isOperator == 1)
        out += "_M";
    for (uint32_t type : entry.paramTypes)
    {
        out += "_";
        out.Append(m_types->GetType(static_cast<int32_t>(type)).name);
    }
}

void mscFunctionCtrl::ResetScriptFunctions()
{
    mscNoteTableEdit();
    for (mscFunctionEntry& entry : m_entries)
    {
        // Natives keep their handlers, and entries that are only declared are passed over without
        // getting the reset mark, so declaring one of those again still warns.
        if (entry.kind != mscFUNC_SCRIPT)
            continue;
        entry.kind = mscFUNC_DECLARED;
        entry.entryPoint = 0;
        entry.handler = nullptr;
        entry.isOperator = 0;
        entry.unboundByReset = 1;
    }
}
