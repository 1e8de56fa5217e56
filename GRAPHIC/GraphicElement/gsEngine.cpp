/*
 * Extends the device engine with a map from callback to user value, which OnResetDevice walks
 * after the base reset.
 */
#include "GRAPHIC/GraphicElement/gsEngine.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxGlobals.h"

#include <new>

gsEngine::gsEngine() = default;

gsEngine::~gsEngine()
{
    m_resetCallbacks.clear();
}

gsEngine* gsEngine::s_Create()
{
    return kxCreateGlobalObject<gsEngine>(kxHEAP_GRAPHIC);
}

void gsEngine::AddResetCallback(ResetCallback callback, void* user)
{
    if (callback)
        m_resetCallbacks[callback] = user;
}

void gsEngine::RemoveResetCallback(ResetCallback callback, void* user)
{
    const auto it = m_resetCallbacks.find(callback);
    // The user value must match too: once another owner has registered the same callback, the
    // former owner's removal leaves that entry alone.
    if (it != m_resetCallbacks.end() && it->second == user)
        m_resetCallbacks.erase(it);
}

void gsEngine::OnResetDevice()
{
    mgEngineDx::OnResetDevice();
    for (const auto& [callback, user] : m_resetCallbacks)
        callback(user);
}
