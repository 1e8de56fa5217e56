#pragma once
// The engine's resource banks, made with the 3D device and owned by the device object. So far the
// shader bank; the mesh, triangle-mesh, morph, light, particle-shader, motion, pixel-shader and
// effect banks join it with the modules that load their objects.
#include "KXLIB/Graph3D/Light/lgtBank.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "KXLIB/Motion/motSeqManager.h"

#include <memory>
#include "KXLIB/Graph3D/Shader/shdFXBank.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/LowLevel/mgBank.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"

class dispDev;
class pl3DDevice;

class mgEngineBank
{
public:
    mgEngineBank(dispDev* dev, pl3DDevice* device);
    ~mgEngineBank();
    mgEngineBank(const mgEngineBank&) = delete;
    mgEngineBank& operator=(const mgEngineBank&) = delete;

    shdBank& GetShaderBank() { return m_shaderBank; }
    // The engine's motion bank; the motion sequence manager made here is published before any motion loads.
    motActorMotionBank& GetActorMotionBank() { return motActorMotionBank::s_GetEngine(); }
    motSeqManager* GetSeqManager() const { return m_seqManager.get(); }
    // The engine's light bank (light nodes reach it before any device exists).
    lgtBank& GetLightBank() { return lgtBank::s_GetEngine(); }
    shdPixelShaderBank& GetPixelShaderBank() { return m_pixelShaderBank; }
    shdFXBank& GetFXBank() { return m_fxBank; }
    pl3DDevice* GetDevice() const { return m_device; }
    // The triangle-mesh data bank: vertex streams by upper-cased file name, one process-wide bank (as
    // the motion bank) so that meshes load before and without a device.
    mgBank<mgTriMeshdata>& GetTriMeshBank() { return s_GetTriMeshBank(); }
    static mgBank<mgTriMeshdata>& s_GetTriMeshBank();

    // The banks of the modules above this one (meshes, morphs, particle shaders) tell their entry
    // counts through a counter each sets when it is made; a bank never made counts 0.
    enum UpperBank
    {
        MESH_BANK,
        MORPH_BANK,
        FR_SHADER_BANK,
        UPPER_BANK_COUNT
    };
    using BankCounter = uint32_t (*)();
    static void s_SetBankCounter(UpperBank bank, BankCounter counter);
    static uint32_t s_GetBankCount(UpperBank bank);

    // Drops every bank entry that nobody else holds.
    void RemoveUnused();
    // Effects are told of a lost and a reset device; shaders keep no device resources of their own.
    void OnLostDevice() { m_fxBank.OnLostDevice(); }
    void OnResetDevice() { m_fxBank.OnResetDevice(); }

private:
    pl3DDevice* m_device;
    shdBank m_shaderBank;
    std::unique_ptr<motSeqManager> m_seqManager;
    shdPixelShaderBank m_pixelShaderBank;
    shdFXBank m_fxBank;
};
