#pragma once
// The engine's resource banks, made with the 3D device by the engine's frame logic (mgEngineFrame)
// and owned by it: the shader, pixel-shader and effect banks of the device, and access to the banks
// that are one per process (actor motions, lights, triangle-mesh data). The mesh, morph and
// particle-shader banks live with their modules above: each hands its flush in when it is made
// (s_SetUpperFlush), as it hands the statistics its counter (mgStats::s_SetBankCounter).
#include "KXLIB/Graph3D/Light/lgtBank.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdFXBank.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/LowLevel/mgBank.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "KXLIB/Motion/motSeqManager.h"

#include <memory>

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

    // The banks of the modules above this one, each flushed through the function it set.
    enum UpperBank : int32_t
    {
        MESH_BANK,
        MORPH_BANK,
        FR_SHADER_BANK,
        UPPER_BANK_COUNT
    };
    using UpperFlush = void (*)();
    static void s_SetUpperFlush(UpperBank bank, UpperFlush flush); // null: that bank is not flushed

    // Drops every bank entry that nobody else holds, bank by bank: meshes, triangle-mesh data (after
    // the meshes, so that one call also frees the data of the meshes it drops), morphs, lights,
    // shaders, pixel shaders, particle shaders, actor motions, effects.
    void RemoveUnused();
    // Effects are told of a lost and a reset device; shaders keep no device resources of their own.
    void OnLostDevice() { m_fxBank.OnLostDevice(); }
    // Every light of the light bank is sent to the device again (a reset leaves the device's lights
    // at their defaults), then the effects come back.
    void OnResetDevice();

private:
    pl3DDevice* m_device;
    shdBank m_shaderBank;
    std::unique_ptr<motSeqManager> m_seqManager;
    shdPixelShaderBank m_pixelShaderBank;
    shdFXBank m_fxBank;
};
