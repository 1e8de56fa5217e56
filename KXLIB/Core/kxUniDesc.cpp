/*
 * Keeps a set of text files in step with the current language. Adding and reloading both go
 * through Load, which builds the path from the language at that moment and gives back null instead
 * of a half-read file. The console instruction works on the published manager, changing the
 * language before it reloads, since a reload reads the new value.
 */
#include "KXLIB/Core/kxUniDesc.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxUniDescFile.h"
#include "KXLIB/Core/kxVString.h"

#include <new>

const kxInstructionDecl kxUniDesc::s_setLanguage = {"kxSetLanguage", &kxUniDesc::SetLanguageInstruction, 1, 1,
                                                    "Choose the language given by parameter"};

kxUniDesc::kxUniDesc() = default;

kxUniDesc::~kxUniDesc()
{
    for (kxUniDescFile*& file : m_files)
    {
        DestroyFile(file);
        file = nullptr;
    }
    if (s_instance == this)
        s_instance = nullptr;
}

kxUniDesc* kxUniDesc::s_Init()
{
    if (s_instance)
        return s_instance;
    kxUniDesc* manager = kxCreateGlobalObject<kxUniDesc>(kxHEAP_DEFAULT);
    if (!manager)
        return nullptr;
    s_instance = manager;
    if (kxInstruction* table = kxInstruction::s_GetInstance())
        table->Register(s_setLanguage);
    else
        kxERROR(kxERR_FAILED, "kxUniDesc: no instruction table, kxSetLanguage not registered");
    return manager;
}

void kxUniDesc::SetLanguageInstruction(const kxVString& words)
{
    if (!s_instance)
        return;
    s_instance->SetLanguage(words[1]);
    s_instance->Reload();
}

void kxUniDesc::DestroyFile(kxUniDescFile* file)
{
    if (!file)
        return;
    // Undoes the placement construction in Load: the destructor runs by hand before the block goes
    // back.
    file->~kxUniDescFile();
    kxFREE(file, kxMEM_OBJECT);
}

kxUniDescFile* kxUniDesc::Load(const kxString& name, const kxString& folder)
{
    // An empty language would make "/name", a path from the file system's root.
    kxString path;
    if (!m_language.IsEmpty())
    {
        path = m_language;
        path += "/";
    }
    path.Append(name);

    void* block = kxALLOC(sizeof(kxUniDescFile), 1, kxHEAP_DEFAULT, kxMEM_OBJECT);
    if (!block)
        return nullptr;
    kxUniDescFile* file = new (block) kxUniDescFile(name, folder);
    if (!file->Load(path))
    {
        DestroyFile(file);
        return nullptr;
    }
    return file;
}

int32_t kxUniDesc::AddFile(const kxString& name, const kxString& folder)
{
    // A failed load still takes a slot, so with two slots present the new index is 2 either way.
    m_files.push_back(Load(name, folder));
    return static_cast<int32_t>(m_files.size()) - 1;
}

void kxUniDesc::Reload()
{
    for (kxUniDescFile*& slot : m_files)
    {
        if (!slot)
            continue;
        // Copies, because the file that holds both strings is destroyed before Load needs them.
        const kxString name(slot->GetName());
        const kxString folder(slot->GetFolder());
        DestroyFile(slot);
        // The slot keeps its index, but a pointer obtained earlier from GetFile is dead after
        // this.
        slot = Load(name, folder);
    }
}

kxUniDescFile* kxUniDesc::GetFile(int32_t index) const
{
    return index >= 0 && index < GetFileCount() ? m_files[static_cast<size_t>(index)] : nullptr;
}
