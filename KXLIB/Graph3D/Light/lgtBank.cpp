/*
 * Makes lights in the graph heap and files them by key, even when their file could not be read.
 */
#include "KXLIB/Graph3D/Light/lgtBank.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"

std::shared_ptr<lgtLight> lgtBank::Load(const kxString& path, const kxString& key)
{
    auto light = kxMakeHeapShared<lgtLight>(mgHEAP_GRAPH);
    (void)light->Load(path); // a light whose file failed keeps its defaults
    (*this)[key] = light;
    return light;
}

lgtBank& lgtBank::s_GetEngine()
{
    static lgtBank bank;
    // The static's initialiser installs the counter once, at the first call.
    static const bool counted =
        (mgStats::s_SetBankCounter(mgStats::LIGHT_BANK, [] { return uint32_t(bank.Size()); }), true);
    (void)counted;
    return bank;
}
