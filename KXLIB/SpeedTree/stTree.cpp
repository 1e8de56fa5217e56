/*
 * Loads a tree file into a base tree and makes cheap instances of it for drawing. The loading
 * constructor parses and computes the file and fills the shared data; MakeInstance then clones the
 * runtime object and shares that data. Each instance keeps its own position, burn level and level
 * of detail, and passes its runtime object to the shared data on every Begin and Draw call. The
 * Draw methods turn the burn level into a texture factor, a shift to coarser levels and a higher
 * alpha reference.
 */
#include "KXLIB/SpeedTree/stTree.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/SpeedTree/stTreeInstanceData.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Tree/plTree.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kPixelShader11 = 0xFFFF0101u;
float g_lodMin = 1.0f; // no trees drawn in detail until a controller opens the clamp
float g_lodMax = 0.0f;

// The pixel shader version decides between the two paths: below 1.1 the world matrix is used
// instead of vertex program constants.
bool HasVertexPrograms(mgEngineDx* engine) { return engine && engine->GetPixelShaderVersion() >= kPixelShader11; }
} // namespace

void stTree::SetLodClamp(float lodMin, float lodMax)
{
    g_lodMin = lodMin;
    g_lodMax = lodMax;
}

stTree::stTree(const kxString& path, int32_t treeIndex, float size, const float lodFactors[2], int32_t seed,
               stCtrl* controller, bool selfShadow, const int32_t shadowSize[2])
    : m_runtimeTree(std::make_unique<plTree>()), m_data(kxMakeHeapShared<stTreeInstanceData>(mgHEAP_GRAPH, treeIndex))
{
    kxStreamBin file;
    file.Open(path); // a missing file is reported by the stream and leaves no bytes
    plTree::SetTextureFlip(true);
    // An error is logged only when there were bytes to parse, so a missing file is not reported
    // twice.
    if (!m_runtimeTree->LoadTree(file.GetBuffer(), file.GetSize()) && file.GetSize() > 0)
        kxERROR(kxERR_TRACE, "tree file <%s>: %s", path.GetText(), m_runtimeTree->GetError().c_str());

    plTree& tree = *m_runtimeTree;
    tree.SetBranchLightingMethod(0);
    tree.SetLeafLightingMethod(0);
    tree.SetFrondLightingMethod(0);
    tree.SetBranchWindMethod(0);
    tree.SetLeafWindMethod(0);
    tree.SetFrondWindMethod(0);
    // Four matrices, as many as the controller keeps for the wind.
    tree.SetLocalMatrices(0, 4);
    tree.SetNumLeafRockingGroups(1);
    tree.SetTreeSize(size, 0);
    tree.SetLeafRockingState(true);
    // Leaving here skips Init, so the shared data has no buffers or strip lengths and the branch,
    // frond and leaf draws return early.
    if (!tree.Compute(nullptr, uint32_t(seed), true))
        return;

    float box[6];
    tree.GetBoundingBox(box);
    // The third axis is the height. A box from 0 to 800 with factors 5 and 50 gives limits of 4000
    // and 40000.
    const float height = box[5] - box[2];
    tree.SetLodLimits(height * lodFactors[0], height * lodFactors[1]);
    plTree::SetDropToBillboard(true);

    kxString folder, title;
    kxGetDirectory(folder, path);
    kxNormalizeDirectory(folder);
    kxGetFileTitle(title, path);
    kxString shadowName;
    if (selfShadow)
    {
        shadowName = folder;
        shadowName += title.GetText();
        shadowName += "_SelfMap.tga";
    }
    // Init reads geometry, bounds and textures from the runtime tree, so it must follow Compute.
    // An empty shadow name makes it skip the shadow texture.
    m_data->Init(m_runtimeTree.get(), controller, folder, shadowName, shadowSize);
    tree.SetTreePosition(0, 0, 0);
}

stTree::~stTree() = default;

// The clone is owned by the new instance; the shared data lives until the last tree holding it is
// gone.
std::shared_ptr<stTree> stTree::MakeInstance() const
{
    std::shared_ptr<stTree> instance(new stTree());
    instance->m_runtimeTree.reset(m_runtimeTree->MakeInstance());
    instance->m_data = m_data;
    return instance;
}

// The position is kept twice: here for the shader constant or world matrix, and in the runtime
// tree for its own computations.
void stTree::SetPosition(const float position[3])
{
    std::copy(position, position + 3, m_position);
    m_runtimeTree->SetTreePosition(position[0], position[1], position[2]);
}

// The lower bound is applied first and the upper bound last, so with the empty range [1, 0] a
// level of 0.7 becomes 1 and then 0. With [0, 1] it stays 0.7.
void stTree::ComputeLod()
{
    m_runtimeTree->ComputeLodLevel();
    float level = std::max(m_runtimeTree->GetLodLevel(), g_lodMin);
    level = std::min(level, g_lodMax);
    m_runtimeTree->SetLodLevel(level);
}

int32_t stTree::GetTreeIndex() const { return m_data->GetTreeIndex(); }

// The box is shared by all instances, so the position of this one is not added; the same holds for
// the sphere.
mmAABB stTree::GetBoundingBox() const
{
    const float* b = m_data->GetBoundingBox();
    return mmAABB(b[0], b[1], b[2], b[3], b[4], b[5]);
}

// A box of 300 x 400 x 1200 has a diagonal of 1300 and so a radius of 650.
mmSphere stTree::GetBoundingSphere() const
{
    const float* b = m_data->GetBoundingBox();
    const float dx = b[3] - b[0], dy = b[4] - b[1], dz = b[5] - b[2];
    return mmSphere(mmPnt3<float>((b[0] + b[3]) * 0.5f, (b[1] + b[4]) * 0.5f, (b[2] + b[5]) * 0.5f),
                    0.5f * std::sqrt(dx * dx + dy * dy + dz * dz));
}

const std::shared_ptr<mgTextureDx>& stTree::GetShadowTexture() const { return m_data->GetShadowTexture(); }
const mmAABB& stTree::GetCrownBox() const { return m_data->GetCrownBox(); }

void stTree::SetTransform()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    if (HasVertexPrograms(engine))
    {
        const float c52[4] = {m_position[0], m_position[1], m_position[2], 0.0f};
        if (pl3DDevice* device = engine->GetDevice())
            device->SetVertexShaderConstantF(52, c52, 1);
    }
    else
    {
        mmMatrix44 world;
        world.SetTranslationMatrix(mmPnt3<float>(m_position[0], m_position[1], m_position[2]));
        engine->SetWorldMatrix(world, true);
    }
}

// The eighth power keeps the wind nearly whole until late in the burn: 0 gives 0.5, 0.5 gives
// about 0.498, 0.9 about 0.285 and 1 gives 0.
float stTree::WindScale(float burn) { return (1.0f - std::pow(burn, 8.0f)) * 0.5f; }

void stTree::SetWindScale()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!HasVertexPrograms(engine) || !engine->GetDevice())
        return;
    const float s = WindScale(m_burn);
    const float c86[4] = {s, s, s, s};
    engine->GetDevice()->SetVertexShaderConstantF(86, c86, 1);
}

void stTree::BeginBranches() { m_data->BeginBranches(m_runtimeTree.get()); }
void stTree::BeginFronds() { m_data->BeginFronds(m_runtimeTree.get()); }
void stTree::BeginLeaves() { m_data->BeginLeaves(m_runtimeTree.get()); }

// The fraction is cut off after clamping: 100.7 gives 0x64646464.
uint32_t stTree::BurnGrey(float x) const
{
    const uint32_t g = uint32_t(std::clamp(x, 0.0f, 255.0f));
    return g | (g << 8) | (g << 16) | (g << 24);
}

namespace
{
void SetTextureFactor(uint32_t colour)
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (dispDev* dev = engine->GetDispDev())
            dev->SetRenderState(pl3DRS_TEXTUREFACTOR, colour);
}
} // namespace

// With the default scale of 500 the grey is full from a burn of 0.51. The shift reaches at most
// 0.4 of the levels for burns up to 1. Without burning the texture factor is left as it was.
void stTree::DrawBranches(int32_t burnEnabled)
{
    const stCtrl* ctrl = m_data->GetController();
    float shift = 0.0f;
    if (burnEnabled == 1 && ctrl)
    {
        SetTextureFactor(BurnGrey(ctrl->GetBranchBurnScale() * m_burn));
        shift = m_burn * 0.4f;
    }
    m_data->DrawBranches(m_runtimeTree.get(), shift);
}

// The shift equals the burn, so at 1 a visible frond set is down to its last level, while the
// rising alpha reference thins it out.
void stTree::DrawFronds(int32_t burnEnabled)
{
    const stCtrl* ctrl = m_data->GetController();
    float shift = 0.0f, alphaAdd = 0.0f;
    if (burnEnabled == 1 && ctrl)
    {
        SetTextureFactor(BurnGrey(ctrl->GetFrondBurnScale() * m_burn));
        shift = m_burn;
        alphaAdd = ctrl->GetFrondBurnAlpha() * m_burn;
    }
    m_data->DrawFronds(m_runtimeTree.get(), shift, alphaAdd);
}

void stTree::DrawLeaves(int32_t burnEnabled)
{
    const stCtrl* ctrl = m_data->GetController();
    float alphaAdd = 0.0f;
    if (burnEnabled == 1 && ctrl)
    {
        const float b7 = std::pow(m_burn, 7.0f);
        SetTextureFactor(BurnGrey(ctrl->GetLeafBurnScale() * b7));
        alphaAdd = ctrl->GetLeafBurnAlpha() * b7;
    }
    m_data->DrawLeaves(m_runtimeTree.get(), alphaAdd);
}

bool stTree::HasBillboards() { return m_data->HasBillboards(m_runtimeTree.get()); }
void stTree::DrawBillboards() { m_data->DrawBillboards(m_runtimeTree.get()); }
