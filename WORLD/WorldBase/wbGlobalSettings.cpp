/*
 * Keeps one settings object behind a file-local pointer and forwards named lookups to the registry
 * it owns. s_Create publishes the pointer last, once both allocations have succeeded. The
 * forwarding methods rely on this and use m_strings directly.
 */
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "WORLD/WorldBase/wbStringPropertySet.h"

#include <new>

namespace
{
wbGlobalSettings* s_instance = nullptr;
} // namespace

wbGlobalSettings::wbGlobalSettings()
    : saveGameMode(0)
    , levelTeardown(0)
    , m_strings(nullptr)
{
}

wbGlobalSettings::~wbGlobalSettings()
{
    if (m_strings)
    {
        // The registry was built by placement new in a raw block, so its destructor must be run by
        // hand before the block is freed.
        m_strings->~wbStringPropertySet();
        kxFREE(m_strings, kxMEM_OBJECT);
    }
}

wbGlobalSettings* wbGlobalSettings::s_Create()
{
    if (s_instance)
        return s_instance;
    wbGlobalSettings* settings = new wbGlobalSettings;
    // The class's operator new is noexcept, so a failed allocation arrives here as null with the
    // constructor skipped.
    if (!settings)
        return nullptr;
    void* block = kxALLOC(static_cast<uint32_t>(sizeof(wbStringPropertySet)), 1, kxHEAP_MAIN, kxMEM_OBJECT);
    if (!block)
    {
        // m_strings is still null at this point, so the destructor leaves the registry alone.
        delete settings;
        return nullptr;
    }
    settings->m_strings = new (block) wbStringPropertySet;
    s_instance = settings;
    return s_instance;
}

void wbGlobalSettings::s_Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

wbGlobalSettings* wbGlobalSettings::s_Get()
{
    return s_instance;
}

bool wbGlobalSettings::Register(const char* name, const char* defaultText)
{
    return m_strings->Register(name, defaultText);
}

void wbGlobalSettings::Set(const char* name, const char* text)
{
    m_strings->Set(name, text);
}

const char* wbGlobalSettings::GetString(const char* name) const
{
    return m_strings->GetString(name);
}

bool wbGlobalSettings::GetBool(const char* name) const
{
    return m_strings->GetBool(name);
}

float wbGlobalSettings::GetFloat(const char* name) const
{
    return m_strings->GetFloat(name);
}

int32_t wbGlobalSettings::GetInt(const char* name) const
{
    return m_strings->GetInt(name);
}

void* wbGlobalSettings::operator new(std::size_t size) noexcept
{
    return kxALLOC(static_cast<uint32_t>(size), 1, kxHEAP_MAIN, kxMEM_OBJECT);
}

void wbGlobalSettings::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}
