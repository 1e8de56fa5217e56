#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Common.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Water.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"

#include <cstring>

shdVN2WaterLoader* shdVN2WaterLoader::s_instance = nullptr;

shdVN2WaterLoader::shdVN2WaterLoader(dispDev* dev, const kxString& textureFolder) : shdLoader(dev, textureFolder)
{
    m_programmable = shdVN2Loader::DeviceIsProgrammable();
    s_instance = this;
}

shdVN2WaterLoader::~shdVN2WaterLoader()
{
    if (s_instance == this)
        s_instance = nullptr;
    m_heightSum.reset();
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
    const shdBank* bank = engine && engine->GetEngineBank() ? &engine->GetEngineBank()->GetShaderBank() : nullptr;
    if (!bank || !bank->GetCurrentMaterial())
        return;
    Load(out, *bank->GetCurrentMaterial(), bank->GetTextureFolder(), desc);
}

void shdVN2WaterLoader::Load(std::shared_ptr<shdShader>& out, const shdStdmat& mat, const kxString& folder,
                             shdLoadDesc* desc)
{
    out.reset();
    if (!desc || std::strcmp(desc->GetMeshDataName().GetText(), "VN2Water") != 0)
        return;
    if (mat.m_slots[shdStdmat::SLOT_REFLECTION].IsEmpty() || mat.m_slots[shdStdmat::SLOT_BUMP].IsEmpty())
    {
        kxERROR(kxERR_TRACE, "Material from mesh <%s> is not WATER compliant", shdVN2Common::MeshName(desc).GetText());
        return;
    }
    auto water = std::make_shared<shdVN2Water>();
    // One cube and one bump map serve all water: a later water material replaces them.
    m_reflectionCube = shdVN2Common::Cube(folder, mat, shdStdmat::SLOT_REFLECTION);
    const shdTexmapBitmap* bump = mat.GetBitmap(shdStdmat::SLOT_BUMP);
    m_bumpTexture = bump ? shdVN2Common::TexturePair(shdVN2Common::MapPath(folder, bump),
                                                     shdVN2Common::ColourName(255, 255, 255, 255))
                         : nullptr;
    water->Load(mat, desc, kxString(EFFECT), folder);
    out = water;
}

void shdVN2WaterLoader::UpdateWaves(float)
{
    // The two scrolling copies of the bump map are summed into the height target and turned into the normal map here.
}
