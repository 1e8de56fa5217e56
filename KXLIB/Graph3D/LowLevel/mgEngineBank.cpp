/*
 * Ties the resource banks to the life of one 3D device, drops their unreferenced entries on
 * request, and keeps a process-wide table of callbacks through which higher modules report entry
 * counts.
 */
#include "KXLIB/Graph3D/LowLevel/mgEngineBank.h"
#include "KXLIB/Core/proScope.h"

namespace
{
// Constant-initialised, so that a bank made during static initialisation finds it ready.
mgEngineBank::BankCounter s_counters[mgEngineBank::UPPER_BANK_COUNT] = {};
} // namespace

mgEngineBank::mgEngineBank(dispDev* dev, pl3DDevice* device)
    : m_device(device), m_shaderBank(dev), m_seqManager(std::make_unique<motSeqManager>()), m_fxBank(dev)
{
    motSeqManager::s_Set(m_seqManager.get());
}

mgEngineBank::~mgEngineBank()
{
    // The published pointer is cleared only while it still names this object's manager, so that a
    // bank made later keeps its own manager published.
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
    return bank;
}

void mgEngineBank::s_SetBankCounter(UpperBank bank, BankCounter counter)
{
    if (bank >= 0 && bank < UPPER_BANK_COUNT)
        s_counters[bank] = counter;
}

uint32_t mgEngineBank::s_GetBankCount(UpperBank bank)
{
    // A bank outside the enum, or one whose counter was never set, counts 0.
    return bank >= 0 && bank < UPPER_BANK_COUNT && s_counters[bank] ? s_counters[bank]() : 0;
}
