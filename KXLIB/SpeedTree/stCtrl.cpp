/*
 * Owns what the trees of a scene share, namely the bank of loaded trees, the lighting, the wind
 * and the composite texture, and draws the trees queued for the frame. GetTree hands out instances
 * of banked trees; each frame NewFrame empties the slot lists, AddTree fills them by tree index,
 * and Render draws them list by list. Pass 0 draws the trees themselves and pass 1 their shadows,
 * whose form depends on the shadow mode. The light setters and SetTime change shared state that
 * Render sends to the device, so they belong before it.
 */
#include "KXLIB/SpeedTree/stCtrl.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SpeedTree/stTree.h"
#include "KXLIB/SpeedTree/stCompositeTextureLoader.h"
#include "KXLIB/SpeedTree/stShadowSpriteCtrl.h"
#include "KXLIB/Graph3D/Light/lgtBank.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Tree/plTree.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace
{
constexpr uint32_t kPixelShader11 = 0xFFFF0101u;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Clamps to 0..255 and rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint32_t ColourByte(float c) { return c >= 1.0f ? 255u : c <= 0.0f ? 0u : uint32_t(c * 255.0f + 0.5f); }
// A colour as the device packs it: alpha, red, green, blue bytes.
uint32_t PackColour(const float c[4])
{
    // The input order is red, green, blue, alpha, so (1, 0.5, 0, 1) packs to 0xFFFF8000.
    return (ColourByte(c[3]) << 24) | (ColourByte(c[0]) << 16) | (ColourByte(c[1]) << 8) | ColourByte(c[2]);
}
} // namespace

// Takes the trees' light off the device's lights and keeps the others (the device keeps one list:
// it is emptied and the others are added again).
static void RemoveTreeLight(dispDev& dev, const std::shared_ptr<lgtLight>& light)
{
    // The shared pointers in this list keep the other lights alive while the device's list is
    // emptied.
    std::vector<std::shared_ptr<lgtLight>> others;
    bool found = false;
    for (size_t i = 0; i < dev.GetLightCount(); ++i)
    {
        std::shared_ptr<lgtLight> l = dev.GetLight(i);
        if (l == light)
            found = true;
        else
            others.push_back(l);
    }
    // Without the trees' light in it, the device's list is left untouched.
    if (!found)
        return;
    dev.RemoveLights(true);
    for (const std::shared_ptr<lgtLight>& l : others)
        dev.AddLight(l, true);
}

float stCtrl::ByteRound(float c) { return float(ColourByte(c)) / 255.0f; }

stCtrl::stCtrl(const kxString& compositePath, const int32_t* shadowSettings, const float* burnSettings)
{
    // Six values are read when the pointer is given; with null the members keep their initial
    // values.
    if (burnSettings)
    {
        m_burnEnabled = int32_t(burnSettings[0]);
        m_branchBurnScale = burnSettings[1];
        m_frondBurnScale = burnSettings[2];
        m_frondBurnAlpha = burnSettings[3];
        m_leafBurnScale = burnSettings[4];
        m_leafBurnAlpha = burnSettings[5];
    }
    if (shadowSettings)
    {
        m_shadowMode = shadowSettings[0];
        // Only mode 1 uses sprites, so only then are the sprite controller and the shadow map size
        // set; other code must test m_shadowSprites before use.
        if (m_shadowMode == 1)
        {
            m_shadowSprites = kxMakeHeapShared<stShadowSpriteCtrl>(mgHEAP_GRAPH);
            m_shadowMapWidth = shadowSettings[1];
            m_shadowMapHeight = shadowSettings[2];
        }
    }
    // With an empty path or no texture manager the composite texture stays null, and the render
    // methods then unbind texture stage 0.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetTextureCtrl() && compositePath.GetLength() > 0)
        m_compositeTexture = stLoadCompositeTexture(compositePath);
    // The shaders are built for the burn and shadow settings, so those must have been read by now.
    if (engine)
        m_shaders.Build(engine->GetPixelShaderVersion() >= kPixelShader11, m_shadowMode, m_burnEnabled,
                        FloatShadowMap());
    // Colours as a byte would hold them (the ambient becomes 128/255); alpha 1.
    for (float* colour : {m_lightDiffuse, m_lightAmbient, m_lightSpecular})
    {
        for (int i = 0; i < 3; ++i)
            colour[i] = ByteRound(colour[i]);
        colour[3] = 1.0f;
    }
    // The fixed-function light: a point so far along the light direction that it lights as the sun.
    m_light = lgtBank::s_GetEngine().CreateDefault();
    // About 1.8e19, the magnitude whose square reaches the limit of float.
    const float far = std::sqrt(FLT_MAX);
    m_light->m_position = mmPnt3<float>(m_lightDirection[0] * far, m_lightDirection[1] * far, m_lightDirection[2] * far);
    m_light->m_diffuse = {m_lightDiffuse[0] * 0.5f, m_lightDiffuse[1] * 0.5f, m_lightDiffuse[2] * 0.5f,
                          m_lightDiffuse[3] * 0.5f};
    m_light->SetDirty(true);
    // Needs the rounded colours and m_light from above, since without pixel shader 1.1 it also
    // adds that light to the device.
    UpdateLighting(false, false);
    plTree::SetLightState(0, true);
    // No sway until the time runs: the vertex programs blend each vertex towards its wind matrix's
    // image, so anything but the identity would pull the trees out of shape.
    for (mmMatrix44& m : m_windMatrices)
        m.SetIdentity();
    stTree::SetLodClamp(0.0f, 1.0f);
}

stCtrl::~stCtrl() = default;

bool stCtrl::FloatShadowMap() const
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine && engine->GetShadowMapCtrl() && engine->GetShadowMapCtrl()->IsFloatMode();
}

void stCtrl::SetShadowDistance(const stTree& tree, const float viewpoint[3]) const
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice())
        return;
    const float* p = tree.GetPosition();
    const float dx = p[0] - viewpoint[0], dy = p[1] - viewpoint[1], dz = p[2] - viewpoint[2];
    // The squared distance saves a root and goes into all four components: a tree at (3, 4, 0)
    // seen from the origin gives 25. The shadow pass calls this for each tree before its draw,
    // when the shadow map is in float mode.
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float c1[4] = {d2, d2, d2, d2};
    engine->GetDevice()->SetPixelShaderConstantF(1, c1, 1);
}

kxString stCtrl::BankKey(const kxString& path, float size, int32_t seed)
{
    // Only the file name counts, in lower case, so the same name in two folders shares one entry.
    // The name \"Oak\" with seed 3 and size 10 gives \"oak310.000000\".
    kxString name;
    kxGetFileName(name, path);
    std::string key(name.GetText() ? name.GetText() : "");
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    key += std::to_string(seed);
    char number[64];
    // "%f" of the size in the "C" form, whatever the locale.
    auto [end, ec] = std::to_chars(number, number + sizeof(number), double(size), std::chars_format::fixed, 6);
    if (ec == std::errc())
        key.append(number, end);
    return kxString(key.c_str());
}

std::shared_ptr<stTree> stCtrl::GetTree(const kxString& path, float size, int32_t seed)
{
    const std::string key(BankKey(path, size, seed).GetText());
    auto found = m_treeBank.find(key);
    if (found == m_treeBank.end())
    {
        const float lodFactors[2] = {m_lodNearFactor, m_lodFarFactor};
        const int32_t shadowSize[2] = {m_shadowMapWidth, m_shadowMapHeight};
        // The bank's size before the insertion becomes the tree index, so indices run from 0
        // without gaps. Another size or seed of the same file makes a new key and thus takes an
        // index, and a slot list, of its own.
        auto base = kxMakeHeapShared<stTree>(mgHEAP_GRAPH, path, int32_t(m_treeBank.size()), size, lodFactors, seed, this,
                                             m_shadowMode == 1, shadowSize);
        found = m_treeBank.emplace(key, base).first;
    }
    // The bank keeps the base tree, and callers receive an instance made from it, so a repeated
    // request does not load the file again.
    return found->second->MakeInstance();
}

void stCtrl::AddTree(stTree* tree)
{
    const int32_t index = tree->GetTreeIndex();
    if (index >= 0 && index < kSlotCount)
    {
        // The list holds a plain pointer and owns nothing: the tree must outlive every Render up
        // to the next NewFrame. A tree added twice is drawn twice.
        m_treeSlots[size_t(index)].push_back(tree);
        return;
    }
    // More tree files than slot lists: the tree is not drawn (it keeps its bounds).
    if (!m_reportedSlotOverflow)
        kxERROR(kxERR_TRACE, "tree index %d: a level holds at most %d tree files, the tree is not drawn", index,
                kSlotCount);
    // Set after the first report, so later overflows, which could come with every frame, stay
    // silent.
    m_reportedSlotOverflow = true;
}

void stCtrl::NewFrame()
{
    // The lists are emptied, not removed, so their memory can serve the next frame.
    for (std::vector<stTree*>& slot : m_treeSlots)
        slot.clear();
}

void stCtrl::SetTime(float milliseconds)
{
    const float t = milliseconds * 0.001f;
    plTree::SetTime(t);

    // Wind: four phases advancing with time; a change of strength rescales them so the sway goes on
    // from where it was.
    const float dt = t - m_previousTime;
    m_previousTime = t;
    // A negative value marks the first call; taking the present strength makes the rescaling below
    // a factor of 1.
    if (m_previousStrength < 0.0f)
        m_previousStrength = m_windStrength;
    static const float frequencies[4][2] = {{0.15f, 0.17f}, {0.25f, 0.15f}, {0.19f, 0.05f}, {0.15f, 0.22f}};
    const float strength = m_windStrength;
    float x = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        m_windPhase[i] += dt;
        // The sines below use phase x strength, and this keeps that product steady when the
        // strength changes. Going from 0.5 to 1 turns a phase of 10 into 5, and the product stays
        // 5 instead of jumping to 10. At strength 0 the division is skipped; the first call after
        // that multiplies by the old strength 0 and so restarts the phases at 0.
        if (strength != 0.0f)
            m_windPhase[i] = m_previousStrength * m_windPhase[i] / strength;
        x = std::sin(frequencies[i][0] * m_windPhase[i] * 20.0f * strength);
        const float y = std::cos(frequencies[i][1] * m_windPhase[i] * 20.0f * strength);
        // The tilt is at most 35 degrees times the strength, so strength 0 gives identity matrices
        // and trees at rest.
        const float ax = 35.0f * strength * x * kDegrees, ay = 35.0f * strength * y * kDegrees;
        const float cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
        // A turn about x by ax followed by one about y by ay, for row vectors. It is a pure
        // rotation, so it tilts without stretching.
        const float rows[4][4] = {{cy, 0, -sy, 0}, {sy * sx, cx, cy * sx, 0}, {cx * sy, -sx, cy * cx, 0}, {0, 0, 0, 1}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m_windMatrices[i].m[r][c] = rows[r][c];
    }
    // x still holds the sine of the fourth and last matrix, so this sway moves in step with that
    // one, up to 20 degrees times the strength.
    m_windSway = x * 20.0f * strength * kDegrees;
    m_previousStrength = strength;
    if (m_shadowSprites)
        m_shadowSprites->SetTime(t);
}

void stCtrl::SetLightDirection(const float direction[3])
{
    std::copy(direction, direction + 3, m_lightDirection);
    // Both flags are false here and in the other setters: the ambient and texture factor render
    // states are left alone until drawing, where Render saves and restores the ambient.
    UpdateLighting(false, false);
}
void stCtrl::SetLightDiffuse(const float colour[4])
{
    std::copy(colour, colour + 4, m_lightDiffuse);
    UpdateLighting(false, false);
}
void stCtrl::SetLightAmbient(const float colour[4])
{
    std::copy(colour, colour + 4, m_lightAmbient);
    UpdateLighting(false, false);
}
void stCtrl::SetLightSpecular(const float colour[4])
{
    std::copy(colour, colour + 4, m_lightSpecular);
    UpdateLighting(false, false);
}
void stCtrl::SetLightIntensity(float intensity)
{
    m_lightIntensity = intensity;
    UpdateLighting(false, false);
}

// Spreads the stored light to every consumer: the tree library, the vertex shader constants, the
// render states asked for and, without pixel shader 1.1, the device's light list. It can be called
// repeatedly, since each call overwrites what the last one set.
void stCtrl::UpdateLighting(bool setAmbient, bool setTextureFactor)
{
    float d[4], a[4], s[4];
    for (int i = 0; i < 4; ++i)
    {
        // The colours are halved for every consumer, and the intensity scales only the diffuse
        // part. An ambient of 128/255 therefore packs to a byte of 64.
        d[i] = m_lightDiffuse[i] * m_lightIntensity * 0.5f;
        a[i] = m_lightAmbient[i] * 0.5f;
        s[i] = m_lightSpecular[i] * 0.5f;
    }
    const float attributes[16] = {m_lightDirection[0], m_lightDirection[1], m_lightDirection[2], d[0], d[1], d[2],
                                  a[0], a[1], a[2], s[0], s[1], s[2], 0, 1, 0, 0};
    plTree::SetLightAttributes(0, attributes);

    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    if (engine->GetPixelShaderVersion() >= kPixelShader11 && engine->GetDevice())
    {
        // Registers c71 to c73 hold the direction, ambient and diffuse, in that order; the vertex
        // programs must read them so.
        const float constants[12] = {m_lightDirection[0], m_lightDirection[1], m_lightDirection[2], 1,
                                     a[0], a[1], a[2], 1, d[0], d[1], d[2], 1};
        engine->GetDevice()->SetVertexShaderConstantF(71, constants, 3);
    }
    dispDev* dev = engine->GetDispDev();
    if (!dev)
        return;
    if (setAmbient)
        dev->SetRenderState(pl3DRS_AMBIENT, PackColour(a));
    if (setTextureFactor)
    {
        // Ambient plus diffuse may exceed 1; PackColour clamps each channel to 255.
        const float sum[4] = {a[0] + d[0], a[1] + d[1], a[2] + d[2], a[3] + d[3]};
        dev->SetRenderState(pl3DRS_TEXTUREFACTOR, PackColour(sum));
    }
    if (engine->GetPixelShaderVersion() < kPixelShader11 && m_light)
    {
        // Fixed-function lighting: the trees' light joins the device's lights once.
        RemoveTreeLight(*dev, m_light);
        dev->AddLight(m_light, true);
    }
}

namespace
{
void ApplyPass(const std::shared_ptr<shdShader>& shader, int32_t pass)
{
    // A missing shader or pass is skipped, and the device keeps the state it had.
    if (shader)
        if (std::shared_ptr<shdPass> p = shader->GetPass(uint32_t(pass)))
            p->Apply();
}
void FogOff(dispDev* dev)
{
    if (dev && dev->GetRenderState(pl3DRS_FOGENABLE))
        dev->SetRenderState(pl3DRS_FOGENABLE, 0);
}
// The origin of view space in the world.
void Viewpoint(const mgEngineDx& engine, float out[3])
{
    mmMatrix44 inverseView;
    // A view matrix without an inverse falls back to the identity, which puts the viewpoint at the
    // world origin.
    if (!inverseView.SetInverse(engine.GetViewMatrix()))
        inverseView.SetIdentity();
    for (int i = 0; i < 3; ++i)
        out[i] = inverseView.m[3][i];
}
} // namespace

// Draws the queued lists for one pass: first the camera and the constants shared by all trees,
// then each list in turn. The lists are not cleared, so the same frame can be rendered again for
// the other pass.
void stCtrl::Render(bool updateLod, int32_t pass)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice() || !engine->GetDispDev())
        return;
    dispDev* dev = engine->GetDispDev();
    pl3DDevice* device = engine->GetDevice();
    // Paired with PopAmbient at the end; the early return stands before it, and a new return
    // further down would have to restore the ambient too.
    dev->PushAmbient();

    // The camera for the levels of detail and the leaf cards; c0..c3 = (view x projection) transposed.
    mmMatrix44 inverseView;
    // Row 3 of the inverse view is the camera's position and row 2 its viewing axis, brought to
    // length 1. If there is no inverse, the tree library keeps its previous camera.
    if (inverseView.SetInverse(engine->GetViewMatrix()))
    {
        const float position[3] = {inverseView.m[3][0], inverseView.m[3][1], inverseView.m[3][2]};
        const float length = std::sqrt(inverseView.m[2][0] * inverseView.m[2][0] +
                                       inverseView.m[2][1] * inverseView.m[2][1] +
                                       inverseView.m[2][2] * inverseView.m[2][2]);
        const float direction[3] = {inverseView.m[2][0] / length, inverseView.m[2][1] / length,
                                    inverseView.m[2][2] / length};
        plTree::SetCamera(position, direction);
    }
    const mmMatrix44& view = engine->GetViewMatrix();
    const mmMatrix44& projection = engine->GetProjectionMatrix();
    float viewProjection[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += view.m[r][k] * projection.m[k][c];
            viewProjection[r][c] = sum;
        }
    float transposed[16];
    // Vectors are rows here, so after transposing, each register holds one column of the product,
    // and one dot product with a vertex gives one clip coordinate.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            transposed[c * 4 + r] = viewProjection[r][c];
    device->SetVertexShaderConstantF(0, transposed, 4);
    UpdateLighting(true, false);
    if (engine->GetPixelShaderVersion() >= kPixelShader11)
        for (int i = 0; i < 4; ++i)
            device->SetVertexShaderConstantF(54 + 4 * uint32_t(i), &m_windMatrices[i].m[0][0], 4);

    for (const std::vector<stTree*>& list : m_treeSlots)
    {
        if (list.empty())
            continue;
        // Must precede the drawing of the list. A caller that passes false draws with the levels
        // computed earlier, for example to let a second pass match the first.
        if (updateLod)
            for (stTree* tree : list)
                tree->ComputeLod();
        RenderBranchesAndFronds(list, pass);
        RenderLeaves(list, pass);
        // Billboards are left out of the shadow pass.
        if (pass == 0)
            RenderBillboards(list);
    }
    // The trees' light must not stay on for whatever is drawn next; when it was never added, this
    // changes nothing.
    RemoveTreeLight(*dev, m_light);
    dev->PopAmbient();
}

// Draws all branches of the list before all fronds, so the state for each kind is set once. The
// trees of a list share one tree index, which is why the first one can prepare the state for all.
void stCtrl::RenderBranchesAndFronds(const std::vector<stTree*>& list, int32_t pass)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if ((pass == 1 && m_shadowMode == 0) || list.empty() || !engine || !engine->GetDevice())
        return;
    ApplyPass(m_shaders.branch, pass);
    // Comes after the pass is applied, so fog is off whatever the pass has set.
    FogOff(engine->GetDispDev());
    float viewpoint[3];
    Viewpoint(*engine, viewpoint);
    // Only the shadow pass into a float shadow map needs the distance constant.
    const bool shadowDistance = pass == 1 && FloatShadowMap();
    list.front()->BeginBranches();
    for (stTree* tree : list)
    {
        tree->SetTransform();
        tree->SetWindScale();
        if (shadowDistance)
            SetShadowDistance(*tree, viewpoint);
        tree->DrawBranches(m_burnEnabled);
    }
    if (m_compositeTexture)
        m_compositeTexture->SetTexture(0);
    else
        engine->GetDevice()->SetTexture(0, nullptr);
    // Fronds are drawn with both faces visible; the cull mode is not set back here.
    engine->GetDispDev()->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    list.front()->BeginFronds();
    for (stTree* tree : list)
    {
        tree->SetTransform();
        tree->SetWindScale();
        if (shadowDistance)
            SetShadowDistance(*tree, viewpoint);
        tree->DrawFronds(m_burnEnabled);
    }
}

// Pass 0 draws leaves. In pass 1 the shadow mode decides: 0 draws nothing, 1 draws one sprite per
// tree in place of the leaves, and other values draw the leaves themselves into the shadow.
void stCtrl::RenderLeaves(const std::vector<stTree*>& list, int32_t pass)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (list.empty() || !engine || !engine->GetDevice())
        return;
    if (pass == 1 && m_shadowMode == 0)
        return;
    if (pass == 1 && m_shadowMode == 1)
    {
        // Shadow sprites stand in for the leaves; a tree without a shadow texture casts none.
        const std::shared_ptr<mgTextureDx>& texture = list.front()->GetShadowTexture();
        if (!texture || !m_shadowSprites)
            return;
        texture->SetTexture(0);
        // The order matters: Begin opens the batch, AddSprite fills it, and Unlock must close the
        // buffer before Flush draws from it.
        m_shadowSprites->Begin();
        for (stTree* tree : list)
        {
            const float* p = tree->GetPosition();
            m_shadowSprites->AddSprite(mmPnt3<float>(p[0], p[1], p[2]), tree->GetCrownBox());
        }
        m_shadowSprites->Unlock();
        m_shadowSprites->Flush();
        return;
    }
    ApplyPass(m_shaders.leaf, pass);
    FogOff(engine->GetDispDev());
    if (m_compositeTexture)
        m_compositeTexture->SetTexture(0);
    else
        engine->GetDevice()->SetTexture(0, nullptr);
    UpdateLighting(true, false);
    float viewpoint[3];
    Viewpoint(*engine, viewpoint);
    const bool shadowDistance = pass == 1 && FloatShadowMap();
    list.front()->BeginLeaves();
    for (stTree* tree : list)
    {
        tree->SetTransform();
        tree->SetWindScale();
        if (shadowDistance)
            SetShadowDistance(*tree, viewpoint);
        tree->DrawLeaves(m_burnEnabled);
    }
}

void stCtrl::RenderBillboards(const std::vector<stTree*>& list)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (list.empty() || !engine || !engine->GetDevice())
        return;
    ApplyPass(m_shaders.billboard, 0);
    FogOff(engine->GetDispDev());
    if (m_compositeTexture)
        m_compositeTexture->SetTexture(0);
    else
        engine->GetDevice()->SetTexture(0, nullptr);
    // The one call that also sets the texture factor, ambient plus diffuse, for the billboards
    // drawn below.
    UpdateLighting(true, true);
    for (stTree* tree : list)
    {
        if (!tree->HasBillboards())
            continue;
        mmMatrix44 world;
        const float* p = tree->GetPosition();
        // Only the position enters the world matrix; SetTransform, used for the other parts, is
        // not called here.
        world.SetTranslationMatrix(mmPnt3<float>(p[0], p[1], p[2]));
        engine->SetWorldMatrix(world, true);
        tree->DrawBillboards();
    }
}
