#pragma once
// The text descriptions: description files (kxUniDescFile) loaded from the folder named after the
// current language, and the console instruction "kxSetLanguage", which switches the language and
// reloads every loaded file from the new language's folder.
//
// One manager exists once its set-up has run; it lives in the library's global object list. Main
// thread only.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class kxUniDescFile;

class kxUniDesc : public kxGlobalObject
{
public:
    kxUniDesc();           // no file, empty language
    ~kxUniDesc() override; // destroys every file; clears the global pointer when it is this manager

    // Set-up: creates the manager, publishes it, registers it in the global object list and registers
    // "kxSetLanguage" in the global instruction table (reported on channel -1 when there is no table
    // yet). A later call returns the manager already made. Null when it could not be made.
    static kxUniDesc* s_Init();
    static kxUniDesc* s_GetInstance() { return s_instance; }

    // The declaration of "kxSetLanguage" (1 parameter: the language).
    static const kxInstructionDecl s_setLanguage;

    // A new description file read from language + "/" + name (name alone while the language is
    // empty), or null after a report ("Can't read %s" on channel -1). folder stays in the file object.
    kxUniDescFile* Load(const kxString& name, const kxString& folder);
    // Loads a file and keeps it in a new slot (a null slot when it failed); the slot's index.
    int32_t AddFile(const kxString& name, const kxString& folder);
    // Each slot in order: its file is destroyed and loaded again from the current language's folder.
    // A null slot stays null (its name is not known any more).
    void Reload();

    void SetLanguage(const kxString& language) { m_language = language; } // no reload
    const kxString& GetLanguage() const { return m_language; }
    int32_t GetFileCount() const { return static_cast<int32_t>(m_files.size()); }
    kxUniDescFile* GetFile(int32_t index) const; // null outside [0, count) and for a failed slot

private:
    static void SetLanguageInstruction(const kxVString& words);
    static void DestroyFile(kxUniDescFile* file);

    static inline kxUniDesc* s_instance = nullptr;

    kxVector<kxUniDescFile*> m_files; // owned; null for a file that failed to load
    kxString m_language;              // also the folder of the files
};
