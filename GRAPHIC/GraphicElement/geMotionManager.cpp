/*
 * Keeps a reference count beside a bank made on demand, so that the bank exists exactly while the
 * count is above zero.
 */
#include "GRAPHIC/GraphicElement/geMotionManager.h"

#include "KXLIB/Core/kxError.h"

#include <memory>

namespace
{
std::unique_ptr<motActorMotionBank> s_shared;
uint32_t s_references = 0;
} // namespace

motActorMotionBank& geMotionManager::GetMotionBank()
{
    return motActorMotionBank::s_GetEngine();
}

motActorMotionBank* geMotionManager::GetBank()
{
    // The pointer is not a reference: it is good only until the last Release.
    return s_shared.get();
}

void geMotionManager::AddRef()
{
    // Tests the old count: 0 to 1 creates the bank, 1 to 2 keeps it.
    if (s_references++ == 0)
        s_shared = std::make_unique<motActorMotionBank>();
}

void geMotionManager::Release()
{
    if (s_references == 0)
    {
        // More releases than references: a caller's pairing is wrong; the count stays at 0.
        kxERROR(kxERR_FAILED, "geMotionManager::Release : the shared motion bank has no reference to release.");
        return;
    }
    if (--s_references == 0)
        s_shared.reset();
}

uint32_t geMotionManager::GetRefCount()
{
    return s_references;
}
