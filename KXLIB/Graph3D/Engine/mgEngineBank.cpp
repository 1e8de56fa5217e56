/*
 * Makes the device's resource banks, sweeps unused entries from them and prepares them after a
 * device reset. The constructor publishes the motion sequence manager and gives the statistics
 * their counters, which look the banks up through the global engine at each call and so hold no
 * pointer to this object. Banks of higher modules are reached through a process-wide table of
 * flush functions.
 */
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"

namespace
{
// The device's banks as the statistics count them: those of the global engine, none without it.
mgEngineBank* EngineBanks()
{
    const mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetEngineBank() : nullptr;
}

// Constant-initialized, so a module may set its flush during static initialization; an entry left
// null is skipped.
mgEngineBank::UpperFlush s_upperFlush[mgEngineBank::UPPER_BANK_COUNT] = {};

void FlushUpper(mgEngineBank::UpperBank bank)
{
    if (s_upperFlush[bank])
        s_upperFlush[bank]();
}
} // namespace

void mgEngineBank::s_SetUpperFlush(UpperBank bank, UpperFlush flush)
{
    if (bank >= 0 && bank < UPPER_BANK_COUNT)
        s_upperFlush[bank] = flush;
}

mgEngineBank::mgEngineBank(dispDev* dev, pl3DDevice* device)
    : m_device(device), m_shaderBank(dev), m_seqManager(std::make_unique<motSeqManager>()), m_fxBank(dev)
{
    motSeqManager::s_Set(m_seqManager.get());
    mgStats::s_SetBankCounter(mgStats::SHADER_BANK, [] {
        mgEngineBank* banks = EngineBanks();
        return banks ? uint32_t(banks->GetShaderBank().Size()) : 0u;
    });
    mgStats::s_SetBankCounter(mgStats::PIXEL_SHADER_BANK, [] {
        mgEngineBank* banks = EngineBanks();
        return banks ? uint32_t(banks->GetPixelShaderBank().Size()) : 0u;
    });
    mgStats::s_SetBankCounter(mgStats::FX_BANK, [] {
        mgEngineBank* banks = EngineBanks();
        return banks ? uint32_t(banks->GetFXBank().Size()) : 0u;
    });
}

mgEngineBank::~mgEngineBank()
{
    // Another instance may have published its own manager since, and that one must stay.
    if (motSeqManager::s_Get() == m_seqManager.get())
        motSeqManager::s_Set(nullptr);
}

void mgEngineBank::RemoveUnused()
{
    proScope scope("mgEngineBank::RemoveUnused");
    FlushUpper(MESH_BANK);
    s_GetTriMeshBank().RemoveUnused();
    FlushUpper(MORPH_BANK);
    GetLightBank().RemoveUnused();
    m_shaderBank.RemoveUnused();
    m_pixelShaderBank.RemoveUnused();
    FlushUpper(FR_SHADER_BANK);
    (void)GetActorMotionBank().EraseUnused();
    m_fxBank.RemoveUnused();
}

void mgEngineBank::OnResetDevice()
{
    lgtBank& lights = GetLightBank();
    for (auto it = lights.begin(); it != lights.end(); ++it)
        if (it->value)
            it->value->SetDirty(true);
    m_fxBank.OnResetDevice();
}

mgBank<mgTriMeshdata>& mgEngineBank::s_GetTriMeshBank()
{
    static mgBank<mgTriMeshdata> bank;
    // The static's initializer registers the counter once, on the first call.
    static const bool counted =
        (mgStats::s_SetBankCounter(mgStats::TRI_MESH_BANK, [] { return uint32_t(bank.Size()); }), true);
    (void)counted;
    return bank;
}
