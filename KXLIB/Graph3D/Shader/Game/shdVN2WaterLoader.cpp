/*
 * Picks out the water meshes among those the bank offers and keeps the moving wave normal map they
 * share. A successful Load stores the cube and bump map in the loader; UpdateWaves later draws
 * that bump map twice into the height target and converts the result to normals, which
 * GetNormalMap hands out. MakeWaves supplies the drawing resources and may be called at any time,
 * since it only fills gaps. Until a water material has been loaded there is no bump map, so
 * UpdateWaves draws nothing.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/Shader/Game/fxVN2WaterHeightSum.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Water.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cmath>
#include <cstring>

shdVN2WaterLoader* shdVN2WaterLoader::s_instance = nullptr;

shdVN2WaterLoader::shdVN2WaterLoader(dispDev* dev, const kxString& textureFolder) : shdLoader(dev, textureFolder)
{
    // Must be set before MakeWaves, which returns at once while the flag is false.
    m_programmable = shdVN2Loader::DeviceIsProgrammable();
    s_instance = this;
    MakeWaves();
}

shdVN2WaterLoader::~shdVN2WaterLoader()
{
    // A loader constructed later has taken over the static pointer, and destroying this one must
    // not clear it.
    if (s_instance == this)
        s_instance = nullptr;
    m_heightSum.reset();
    // The targets go back to the pool for other effects.
    for (const std::shared_ptr<fxRenderTarget>& target : {m_normalTarget, m_heightTarget})
        if (target)
            target->Release();
    // The loader's own references go before RemoveUnused runs, so that they no longer keep these
    // textures in use.
    m_normalTarget.reset();
    m_heightTarget.reset();
    m_normalMap.reset();
    m_bumpTexture.reset();
    m_reflectionCube.reset();
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (mgTextureCtrl* textures = engine->GetTextureCtrl())
            textures->RemoveUnused();
}

void shdVN2WaterLoader::Load(std::shared_ptr<shdShader>& out, const kxString&, int32_t, shdLoadDesc* desc)
{
    out.reset();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // The bank has a current material only inside shdBank::Load. Called at any other time, this
    // overload leaves the result null.
    const shdBank* bank = engine && engine->GetEngineBank() ? &engine->GetEngineBank()->GetShaderBank() : nullptr;
    if (!bank || !bank->GetCurrentMaterial())
        return;
    Load(out, *bank->GetCurrentMaterial(), bank->GetTextureFolder(), desc);
}

void shdVN2WaterLoader::Load(std::shared_ptr<shdShader>& out, const shdStdmat& mat, const kxString& folder,
                             shdLoadDesc* desc)
{
    out.reset();
    // The comparison is case-sensitive: "vn2water" is not water. A null result lets the bank go on
    // to its next loader.
    if (!desc || std::strcmp(desc->GetMeshDataName().GetText(), "VN2Water") != 0)
        return;
    // Both maps are required. A water mesh lacking either is traced and refused before anything
    // shared is replaced, so earlier water keeps its cube and bump map.
    if (mat.m_slots[shdStdmat::SLOT_REFLECTION].IsEmpty() || mat.m_slots[shdStdmat::SLOT_BUMP].IsEmpty())
    {
        kxERROR(kxERR_TRACE, "Material from mesh <%s> is not WATER compliant", shdVN2Common::MeshName(desc).GetText());
        return;
    }
    auto water = kxMakeHeapShared<shdVN2Water>(mgHEAP_GRAPH);
    // One cube and one bump map serve all water: a later water material replaces them.
    m_reflectionCube = shdVN2Common::Cube(folder, mat, shdStdmat::SLOT_REFLECTION);
    const shdTexmapBitmap* bump = mat.GetBitmap(shdStdmat::SLOT_BUMP);
    m_bumpTexture = bump ? shdVN2Common::TexturePair(shdVN2Common::MapPath(folder, bump),
                                                     shdVN2Common::ColourName(255, 255, 255, 255))
                         : nullptr;
    water->Load(mat, desc, kxString(EFFECT), folder);
    out = water;
    // Never cleared again during the loader's life.
    m_hasWater = true;
}

// Switching off frees nothing: the targets stay for a later switch-on, and UpdateWaves merely
// stops drawing.
void shdVN2WaterLoader::SetProgrammable(bool on)
{
    m_programmable = on;
    MakeWaves();
}

void shdVN2WaterLoader::MakeWaves()
{
    // The post-effect engine may not exist yet when the loader is constructed. UpdateWaves
    // therefore calls this again on each programmable frame, and the work is done once the engine
    // is there.
    fxEngine* effects = fxEngine::s_GetInstance();
    if (!m_programmable || !effects)
        return;
    if (!m_heightSum)
    {
        m_heightSum = kxMakeHeapShared<fxVN2WaterHeightSum>(mgHEAP_GRAPH);
        m_heightSum->Init();
    }
    if (!m_normalTarget)
        m_normalTarget = effects->GetRenderTargetOfSize(WAVE_SIZE, WAVE_SIZE);
    if (!m_heightTarget)
        m_heightTarget = effects->GetRenderTargetOfSize(WAVE_SIZE, WAVE_SIZE);
}

std::shared_ptr<mgTextureDx> shdVN2WaterLoader::GetNormalMap() const
{
    if (m_normalMap)
        return m_normalMap;
    // A texture made again after a device reset holds no waves until the next update.
    std::shared_ptr<mgTextureDx> drawn = m_wavesDrawnInto.lock();
    if (drawn && m_normalTarget && drawn == m_normalTarget->GetTexture())
        return drawn;
    return nullptr;
}

void shdVN2WaterLoader::UpdateWaves(float timeMs)
{
    if (!m_programmable)
        return;
    MakeWaves();
    fxEngine* effects = fxEngine::s_GetInstance();
    // When a frame is skipped here, m_wavesDrawnInto stays as it was and the water keeps the waves
    // drawn last.
    if (!effects || !m_heightSum || !m_heightSum->GetShader() || !m_bumpTexture || !m_heightTarget ||
        !m_normalTarget || !m_heightTarget->IsDrawable() || !m_normalTarget->IsDrawable())
        return;
    // The scroll wraps every 128 map widths (1,280,000 ms), where both waves are back in place.
    const double s = std::fmod(double(timeMs) * 0.0001, 128.0);
    mmMatrix44 a, b;
    a.SetScaling(1.0f, 1.0f, 1.0f);
    a.SetTranslation(mmPnt3<float>(float(m_wave1Speed[0] * s), float(m_wave1Speed[1] * s), 0.0f));
    b.SetScaling(-1.0f, 1.0f, 1.0f); // the second wave mirrored in u
    b.SetTranslation(mmPnt3<float>(float(m_wave2Speed[0] * s), float(m_wave2Speed[1] * s), 0.0f));
    // The heights must be complete before the conversion, which reads this target to fill the
    // other one.
    m_heightTarget->Begin(1, 1, 1);
    m_heightSum->Render(m_bumpTexture, a, m_bumpTexture, b);
    m_heightTarget->End();
    effects->GrayscaleToNormalMap(m_normalTarget, m_heightTarget);
    // Recorded only after drawing, because GetNormalMap offers the normal target only while this
    // is still its texture.
    m_wavesDrawnInto = m_normalTarget->GetTexture();
}
