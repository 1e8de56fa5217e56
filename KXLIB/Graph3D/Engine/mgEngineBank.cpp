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
} // namespace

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
    if (motSeqManager::s_Get() == m_seqManager.get())
        motSeqManager::s_Set(nullptr);
}

void mgEngineBank::RemoveUnused()
{
    proScope scope("mgEngineBank::RemoveUnused");
    m_shaderBank.RemoveUnused();
    (void)GetActorMotionBank().EraseUnused();
    GetLightBank().RemoveUnused();
    m_pixelShaderBank.RemoveUnused();
    m_fxBank.RemoveUnused();
    s_GetTriMeshBank().RemoveUnused();
}

mgBank<mgTriMeshdata>& mgEngineBank::s_GetTriMeshBank()
{
    static mgBank<mgTriMeshdata> bank;
    static const bool counted =
        (mgStats::s_SetBankCounter(mgStats::TRI_MESH_BANK, [] { return uint32_t(bank.Size()); }), true);
    (void)counted;
    return bank;
}
