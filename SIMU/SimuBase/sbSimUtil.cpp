/*
 * Builds the one shared generator by placement new in engine memory, so s_Destroy must call the
 * destructor itself before freeing the block with the same kxMEM_OBJECT kind.
 */
#include "SIMU/SimuBase/sbSimUtil.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"

#include <ctime>
#include <new>

bool sbSimUtil::s_Create()
{
    if (s_random)
        return true; // created once per simulation manager
    void* memory = kxALLOC(sizeof(kxRandom), 1, kxHEAP_MAIN, kxMEM_OBJECT);
    if (!memory)
        return false; // the memory manager has reported
    s_random = new (memory) kxRandom(static_cast<uint32_t>(std::time(nullptr)));
    return true;
}

void sbSimUtil::s_Destroy()
{
    if (!s_random)
        return;
    s_random->~kxRandom();
    kxFREE(s_random, kxMEM_OBJECT);
    s_random = nullptr;
}
