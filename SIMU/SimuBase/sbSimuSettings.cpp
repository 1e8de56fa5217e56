/*
 * Builds the single settings record with the defaults from its class, so destroying and creating
 * it again resets every switch, for example runMode to 1.
 */
#include "SIMU/SimuBase/sbSimuSettings.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <new>

bool sbSimuSettings::s_Create()
{
    if (s_instance)
        return true;
    void* memory = kxALLOC(sizeof(sbSimuSettings), 1, kxHEAP_MAIN, kxMEM_OBJECT);
    if (!memory)
        return false; // the memory manager has reported
    s_instance = new (memory) sbSimuSettings();
    return true;
}

void sbSimuSettings::s_Destroy()
{
    if (!s_instance)
        return;
    s_instance->~sbSimuSettings();
    kxFREE(s_instance, kxMEM_OBJECT);
    s_instance = nullptr;
}
