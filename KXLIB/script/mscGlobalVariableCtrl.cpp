/*
 * Keeps the script globals in parallel arrays that share one index: name, type index, value
 * pointer and two flags. Declare and AddStringConstant append to all of them together, and Find
 * turns a name into the index by a linear scan. MakeValue and DestroyValue create and release the
 * storage through the linked type registry, so Link must come before the first declaration.
 * Methods that change the tables call mscNoteTableEdit first, because a running interpreter works
 * from copied table pointers.
 */
#include "KXLIB/script/mscGlobalVariableCtrl.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/script/mscTableEdits.h"
#include "KXLIB/script/mscTypeCtrl.h"

#include <cstdio>
#include <new>

mscGlobalVariableCtrl* g_mscGlobalVariableCtrl = nullptr;

mscGlobalVariableCtrl::mscGlobalVariableCtrl()
    : m_types(nullptr)
{
}

mscGlobalVariableCtrl::~mscGlobalVariableCtrl()
{
    // Needs the type registry still alive when values are owned, since their Destroy functions
    // come from it.
    Reset();
    // A table that was never published leaves the global pointing at the current one.
    if (g_mscGlobalVariableCtrl == this)
        g_mscGlobalVariableCtrl = nullptr;
}

bool mscGlobalVariableCtrl::Declare(const kxString& name, const kxString& typeName, bool declareOnly)
{
    mscNoteTableEdit();
    if (Find(name) >= 0)
        return true; // the first declaration stays
    const int32_t type = m_types->GetTypeIndex(typeName);
    // Tested before the first push_back, so that a refused declaration leaves the arrays equally
    // long.
    if (type < 0)
        return false;
    m_names.push_back(name);
    m_typeIndices.push_back(type);
    m_values.push_back(nullptr);
    m_notOwned.push_back(false);
    m_constant.push_back(false);
    if (!declareOnly)
        MakeValue(static_cast<int32_t>(m_names.size()) - 1);
    return true;
}

void mscGlobalVariableCtrl::MakeValue(int32_t index)
{
    mscNoteTableEdit();
    // Constants are skipped even when null: DestroyValue would never free a value made for one.
    if (m_values[index] || m_constant[index])
        return;
    const mscTypeRecord& record = m_types->GetType(m_typeIndices[index]);
    if (record.New)
        m_values[index] = record.New();
}

void mscGlobalVariableCtrl::AddStringConstant(kxString& name, const kxString& text)
{
    mscNoteTableEdit();
    void* block = kxALLOC(sizeof(kxString), 1, kxHEAP_SCRIPT, kxMEM_OBJECT);
    kxString* constant = block ? new (block) kxString(text) : nullptr;
    char generated[32];
    std::snprintf(generated, sizeof(generated), "mscSTRING%d", static_cast<int32_t>(m_strings.size()));
    // Pushed after the name is formatted: the size before the push is the number, so the third
    // constant becomes mscSTRING2.
    m_strings.push_back(constant);
    name = generated;
    m_names.push_back(name);
    m_typeIndices.push_back(m_types->GetTypeIndex("kxString"));
    m_values.push_back(constant);
    m_notOwned.push_back(false);
    m_constant.push_back(true);
}

int32_t mscGlobalVariableCtrl::Find(const kxString& name) const
{
    for (size_t i = 0; i < m_names.size(); ++i)
    {
        const kxString& candidate = m_names[i];
        // Two names without a buffer match each other, but neither matches an empty text that has
        // one.
        if (!candidate.GetBuffer() || !name.GetBuffer())
        {
            if (!candidate.GetBuffer() && !name.GetBuffer())
                return static_cast<int32_t>(i);
            continue;
        }
        if (kxStrICmp(candidate.GetText(), name.GetText()) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void mscGlobalVariableCtrl::DestroyValue(int32_t index)
{
    void* value = m_values[index];
    // Constants belong to m_strings; freeing them here too would make Reset free them twice.
    if (!value || m_constant[index] || m_notOwned[index])
        return;
    const mscTypeRecord& record = m_types->GetType(m_typeIndices[index]);
    if (record.Destroy)
        record.Destroy(value); // what is left owns nothing
    kxFREE(value, kxMEM_OBJECT);
    m_values[index] = nullptr;
}

void mscGlobalVariableCtrl::Reset()
{
    mscNoteTableEdit();
    // Runs before the arrays are cleared, because DestroyValue reads the type and flags of each
    // index.
    for (int32_t i = 0; i < static_cast<int32_t>(m_values.size()); ++i)
        DestroyValue(i);
    m_names.clear();
    m_typeIndices.clear();
    m_values.clear();
    m_notOwned.clear();
    m_constant.clear();
    for (kxString* text : m_strings)
    {
        if (!text)
            continue;
        text->~kxString();
        kxFREE(text, kxMEM_OBJECT);
    }
    m_strings.clear();
}
