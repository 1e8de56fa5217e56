/*
 * Draws the fire simulation's debug layers as coloured geometry: range discs, influence and link
 * arrows, opening, extractor and generator triangles, and translucent spheres. Entities entering
 * and leaving a level keep two lists of hot and smoke points, and Draw walks these lists and the
 * fire manager's links each frame. Each layer places its points, tests them against the camera
 * frustum, writes world-space vertices into a shared batch and flushes it while its own shader
 * pass is current. Init must run before Draw for anything to reach the screen; without a device
 * the same walk only fills batches and counters.
 */
#include "DISPLAY/DisplayEditor/dedDisplayFire.h"

#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayEditor/dedUtils.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmSphere.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "SIMU/SimuFire/sfiLinksManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t DISC_FORMAT = 0x10121; // xyz, diffuse, one texture pair
constexpr uint32_t COLOUR_FORMAT = 0x21;  // xyz, diffuse
// Indexed in step with the corners dedWriteRangeQuad writes, so corner 0 takes (1, 1) and corner 3
// takes (0, 0). Changing the order of either one alone would twist the zone texture on the disc.
const float TEX[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
const mgColor WHITE(255, 255, 255, 255);

// Rows 0 to 2 hold the frame's axes and row 3 its position, since points are row vectors here. An
// axis keeps any scale the matrix carries.
mmPnt3<float> Row(const mmMatrix44& m, int r) { return mmPnt3<float>(m.m[r][0], m.m[r][1], m.m[r][2]); }

// A point's position lifted 30 cm along its frame's up axis: where its arrows start and end.
mmPnt3<float> ArrowEnd(const mmMatrix44& world, const mmPnt3<float>& at) { return at + Row(world, 2) * 30.0f; }

// Copies element by element with no transpose, so both types must keep the same row and column
// meaning.
pl3DMatrix ToDevice(const mmMatrix44& m)
{
    pl3DMatrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m.m[r][c];
    return out;
}
} // namespace

// The square is spanned by the frame's own x and y axes, so it tilts with the point, and r is half
// its side. With an unrotated frame at the origin, r = 200 and lift = 0.3, the corners are (-200,
// -200, 0.3), (-200, 200, 0.3), (200, -200, 0.3) and (200, 200, 0.3). The order is the one the
// quad index pattern and TEX are used with.
void dedWriteRangeQuad(const mmMatrix44& world, float r, float lift, mmPnt3<float> out[4])
{
    const mmPnt3<float> x = Row(world, 0) * r, y = Row(world, 1) * r, z = Row(world, 2) * lift, t = Row(world, 3);
    out[0] = t - x - y + z;
    out[1] = t - x + y + z;
    out[2] = t + x - y + z;
    out[3] = t + x + y + z;
}

// One corner may differ from the other three, which makes the colour run across the quad when it
// is interpolated. Passing the same colour twice gives a flat disc.
void dedWriteQuadColours(const mgColor& first, const mgColor& rest, mgColor out[4])
{
    out[0] = first;
    out[1] = out[2] = out[3] = rest;
}

// Builds the batch objects only; their Create calls wait for Init. The last two numbers describe
// one group: a quad is 4 vertices and 2 triangles, a plain triangle 3 and 1, so a writer must
// finish exactly that many vertices before it calls EndGroup.
dedDisplayFire::dedDisplayFire()
    : m_discs(std::make_unique<dedVertexBatch>(DISC_VERTICES, DISC_INDICES, DISC_FORMAT, &dedVertexBatch::s_QuadPattern, 4, 2)),
      m_smokeDiscs(std::make_unique<dedVertexBatch>(SMOKE_VERTICES, SMOKE_INDICES, DISC_FORMAT,
                                                    &dedVertexBatch::s_QuadPattern, 4, 2)),
      m_arrows(std::make_unique<dedVertexBatch>(ARROW_VERTICES, ARROW_INDICES, COLOUR_FORMAT,
                                                &dedVertexBatch::s_ArrowPattern, ARROW_SIZE, 16)),
      m_triangles(std::make_unique<dedVertexBatch>(TRIANGLE_VERTICES, TRIANGLE_INDICES, COLOUR_FORMAT,
                                                   &dedVertexBatch::s_SequencePattern, 3, 1))
{
}

dedDisplayFire::~dedDisplayFire() { Release(); }

void dedDisplayFire::Init(sfiFireManager* fire)
{
    // Stored before the device test, so the link, opening and generator layers still walk the
    // manager's data when there is no device.
    m_fire = fire;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice())
        return; // counting only
    CreateShaders();
    m_discs->Create();
    m_smokeDiscs->Create();
    m_arrows->Create();
    m_sphere = pl3DXCreateSphere(1.0f, 20, 20);
    m_triangles->Create();
}

// The batches are released but the objects stay allocated, so Draw can still dereference them
// afterwards. The point lists are left alone and are emptied by ClearPoints. With the manager
// pointer null, the layers that need links return at once.
void dedDisplayFire::Release()
{
    m_discs->Release();
    m_smokeDiscs->Release();
    m_arrows->Release();
    m_triangles->Release();
    m_sphere = pl3DXMesh();
    m_discShader.reset();
    m_sphereShader.reset();
    m_arrowShader.reset();
    m_triangleShader.reset();
    m_zone.reset();
    m_fire = nullptr;
}

// Drops the pointers without touching the points, which belong to their entities. It sends no
// status callback, unlike an entity leaving.
void dedDisplayFire::ClearPoints()
{
    m_hotPoints.clear();
    m_smokePoints.clear();
}

// The pointers lead into this object, so whoever keeps them must drop them before the display is
// destroyed. A layer switch such as ShowHeatRangeMax has no effect unless its main switch, here
// ShowHotPoints, is on too.
kxVector<dedDisplayFire::Switch> dedDisplayFire::GetSwitches()
{
    return {{"ShowHotPoints", &ShowHotPoints},
            {"ShowSmokePoints", &ShowSmokePoints},
            {"ShowHotPointSpheres", &ShowHotPointSpheres},
            {"ShowSmokePointSpheres", &ShowSmokePointSpheres},
            {"ShowHotPointNeighbours", &ShowHotPointNeighbours},
            {"ShowHotPointLinks", &ShowHotPointLinks},
            {"ShowLifeDamageRange", &ShowLifeDamageRange},
            {"ShowHeatRangeMax", &ShowHeatRangeMax},
            {"ShowLightingRange", &ShowLightingRange},
            {"ShowSmokePointLinks", &ShowSmokePointLinks},
            {"ShowSmokePointNeighbours", &ShowSmokePointNeighbours},
            {"ShowSmokeHeatRange", &ShowSmokeHeatRange},
            {"ShowInfluenceRange", &ShowInfluenceRange},
            {"ShowExtractors", &ShowExtractors},
            {"ShowHotPointOpenings", &ShowHotPointOpenings},
            {"ShowSmokePointOpenings", &ShowSmokePointOpenings},
            {"ShowGenerators", &ShowGenerators}};
}

// ---------------------------------------------------------------------------------------------------
// Entities

void dedDisplayFire::OnEntityEnterLevel(uint32_t, weEntity* entity)
{
    if (!entity)
        return;
    const uint16_t type = entity->GetType();
    if (type != sbENTITY_HOTPOINT && type != sbENTITY_SMOKEPOINT)
        return;
    const bool hot = type == sbENTITY_HOTPOINT;
    // The editor shape follows the main switch as it stands at this moment; turning the switch on
    // later does not show shapes from here, although the discs and arrows react on the next frame.
    if (auto* shape = static_cast<dedCoShape*>(entity->GetComponent(weCOMP_DED_SHAPE)); shape && shape->GetShape())
    {
        if (hot ? ShowHotPoints : ShowSmokePoints)
            shape->GetShape()->Show();
        else
            shape->GetShape()->Hide();
    }
    if (hot)
    {
        // There is no test for duplicates: an entity that enters twice is listed and drawn twice,
        // and one leave removes one entry. A point entity without its fire component is not
        // listed, but the status callback still hears of it.
        if (auto* point = static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)))
            m_hotPoints.push_back(point);
    }
    else if (auto* point = static_cast<sfiCoSmokePoint*>(entity->GetComponent(weCOMP_SFI_SMOKE_POINT)))
        m_smokePoints.push_back(point);
    if (m_status)
        m_status(entity, true, m_statusUser);
}

// The entry is found through the entity's component, so this must run while the component is still
// attached; otherwise the list would keep a dangling pointer that the next Draw reads.
void dedDisplayFire::OnEntityLeaveLevel(uint32_t, weEntity* entity)
{
    if (!entity)
        return;
    const uint16_t type = entity->GetType();
    if (type == sbENTITY_HOTPOINT)
    {
        weComponent* point = entity->GetComponent(weCOMP_SFI_HOT_POINT);
        // The component may be null, and the test on point keeps a missing component from erasing
        // anything.
        if (auto it = std::find(m_hotPoints.begin(), m_hotPoints.end(), point); point && it != m_hotPoints.end())
            m_hotPoints.erase(it);
    }
    else if (type == sbENTITY_SMOKEPOINT)
    {
        weComponent* point = entity->GetComponent(weCOMP_SFI_SMOKE_POINT);
        if (auto it = std::find(m_smokePoints.begin(), m_smokePoints.end(), point); point && it != m_smokePoints.end())
            m_smokePoints.erase(it);
    }
    else
        return;
    if (m_status)
        m_status(entity, false, m_statusUser);
}

// ---------------------------------------------------------------------------------------------------
// Shaders

void dedDisplayFire::CreateShaders()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgEngineBank* bank = engine ? engine->GetEngineBank() : nullptr;
    // Without an engine bank all four shaders stay null, and BeginPass then does nothing.
    if (!bank)
        return;
    shdBank& shaders = bank->GetShaderBank();
    enum Kind
    {
        DISC,
        SPHERE,
        ARROW,
        TRIANGLE
    };
    // Builds one single-pass shader for a kind of geometry, setting the common states first and
    // then the colour source of that kind. The bank receives the shader under its name and the
    // display keeps a pointer of its own.
    const auto make = [&](Kind kind) {
        kxString name("DefaultShaderObject");
        // The four shaders start from the same base name, so each needs a unique one or the
        // assignment into the bank would replace an earlier entry.
        shdBank::MakeUniqueName(name);
        auto shader = std::make_shared<shdShader>(shaders.GetStateTable());
        auto pass = std::make_shared<shdPass>(shaders.GetStateTable());
        // Alpha is left out, so the overlay never changes the alpha stored in the render target.
        pass->SetColorWriteMask("rgb");
        pass->SetRenderState(pl3DRS_LIGHTING, 0);
        pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL);
        // Ends the texture cascade after stage 0, so stages the scene left enabled cannot tint the
        // overlay.
        pass->SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
        pass->SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
        // Flat discs and triangles must be visible from both sides. A closed sphere drops one
        // winding, otherwise its near and far halves would both blend and look twice as dense.
        pass->SetRenderState(pl3DRS_CULLMODE, kind == SPHERE ? pl3DCULL_CCW : pl3DCULL_NONE);
        // Discs and spheres leave the depth buffer alone, so translucent ones that overlap do not
        // cut each other out. Arrows and triangles write depth, and therefore hide what is drawn
        // behind them later, spheres included.
        pass->SetRenderState(pl3DRS_ZWRITEENABLE, kind == ARROW || kind == TRIANGLE ? 1 : 0);
        const bool blend = kind != ARROW;
        pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, blend ? 1 : 0);
        if (blend)
        {
            pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
            pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
        }
        switch (kind)
        {
        case DISC:
        {
            // A point on the floor puts its discs a fraction of a unit above it, within the depth
            // buffer's step at play distance: the pass pulls them toward the eye so the floor does
            // not hide them.
            const float bias = -0.0001f, slope = -2.0f;
            uint32_t word;
            // The render state takes a 32-bit word but the device reads it as a float, so the bits
            // are copied unchanged. A plain conversion would turn -0.0001 into 0 and lose the
            // bias.
            std::memcpy(&word, &bias, sizeof word);
            pass->SetRenderState(pl3DRS_DEPTHBIAS, word);
            std::memcpy(&word, &slope, sizeof word);
            pass->SetRenderState(pl3DRS_SLOPESCALEDEPTHBIAS, word);
        }
            // Texels whose final alpha is 0 are rejected, so the empty parts of the zone texture
            // cost no blending.
            pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
            pass->SetRenderState(pl3DRS_ALPHAREF, 0);
            pass->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATER);
            pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_MODULATE);
            pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
            pass->SetTextureStageState(0, pl3DTSS_COLORARG2, pl3DTA_DIFFUSE);
            pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_MODULATE);
            pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
            pass->SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_DIFFUSE);
            break;
        case SPHERE:
            // The colour and alpha come from this constant alone: white with alpha 0x32, which is
            // 50 of 255 or about 20 percent opaque. The mesh therefore needs no vertex colours.
            pass->SetRenderState(pl3DRS_TEXTUREFACTOR, 0x32FFFFFF);
            pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
            pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TFACTOR);
            pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
            pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TFACTOR);
            break;
        case ARROW:
            // With stage 0 disabled the interpolated vertex colour passes straight through, which
            // gives the shaft its run from tail colour to head colour.
            pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
            pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
            break;
        case TRIANGLE:
            pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
            pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
            pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
            pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
            break;
        }
        shader->AddPass(pass);
        shaders[name] = shader;
        return shader;
    };
    m_discShader = make(DISC);
    if (mgTextureCtrl* textures = engine->GetTextureCtrl())
    {
        // The size scale belongs to the shared texture controller; the push and pop confine the
        // value 1 to this one texture so later loads keep their own setting.
        textures->PushSettings();
        textures->SetSizeScale(1.0f);
        m_zone = textures->Create1(kxString(ZONE_TEXTURE), 0, false);
        textures->PopSettings();
    }
    m_sphereShader = make(SPHERE);
    m_arrowShader = make(ARROW);
    m_triangleShader = make(TRIANGLE);
}

// Makes a shader's pass current for the draws that follow, so it must come before the flush of any
// batch that relies on it. It does nothing without a device or a shader.
void dedDisplayFire::BeginPass(const std::shared_ptr<shdShader>& shader, bool texture)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device || !shader)
        return;
    if (texture)
    {
        if (m_zone)
            m_zone->SetTexture(0);
        else
            device->SetTexture(0, nullptr);
    }
    else
        device->SetTexture(0, nullptr);
    shader->RenderPass(engine->GetDispDev(), 0);
    // The passes work through fixed-function stage states, which the device ignores while a pixel
    // shader is bound, so one left by the scene has to go.
    device->SetPixelShader(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// The frame

bool dedDisplayFire::Visible(const mmPnt3<float>& centre, float radius) const
{
    return !m_cull || m_frustum.TestSphere(centre, radius);
}

// The common gate of all layers: a null point or one that yields no matrix is skipped by the
// caller. Both outputs are usable only when it returns true.
bool dedDisplayFire::PointPlace(const sfiCoPoint* point, mmMatrix44& world, mmPnt3<float>& at) const
{
    if (!point || !point->GetPointMatrix(world))
        return false;
    world.GetTranslation(at);
    return true;
}

// The radius for culling a point of either kind. IsHot decides the cast, so it must agree with the
// real class; the point may not be null.
float dedDisplayFire::Range(const sfiCoPoint* point)
{
    return point->IsHot() ? static_cast<const sfiCoHotPoint*>(point)->GetLightingRange()
                          : static_cast<const sfiCoSmokePoint*>(point)->GetInfluenceRange();
}

void dedDisplayFire::Draw(dispPluginList*, const mgCamera* camera)
{
    // The counters are reset before the early return, so a frame with every layer off reads zero
    // and not the previous frame's figures.
    m_spheres = 0;
    for (dedVertexBatch* batch : {m_discs.get(), m_smokeDiscs.get(), m_arrows.get(), m_triangles.get()})
        batch->ClearFlushes();
    // Each layer needs its kind's main switch as well as its own. ShowHotPointLinks with
    // ShowHotPoints off leaves links false unless the smoke pair is on.
    const bool hot = ShowHotPoints, smoke = ShowSmokePoints;
    const bool hotDiscs = hot && (ShowLifeDamageRange || ShowHeatRangeMax || ShowLightingRange);
    const bool smokeDiscs = smoke && (ShowSmokeHeatRange || ShowInfluenceRange);
    const bool hotArrows = hot && ShowHotPointNeighbours, smokeArrows = smoke && ShowSmokePointNeighbours;
    const bool links = (hot && ShowHotPointLinks) || (smoke && ShowSmokePointLinks);
    const bool openings = (hot && ShowHotPointOpenings) || (smoke && ShowSmokePointOpenings);
    const bool extractors = smoke && ShowExtractors, generators = smoke && ShowGenerators;
    const bool spheres = (hot && ShowHotPointSpheres) || (smoke && ShowSmokePointSpheres);
    // With nothing to draw the device is left entirely untouched.
    if (!(hotDiscs || smokeDiscs || hotArrows || smokeArrows || links || openings || extractors || generators ||
          spheres))
        return;

    m_cull = camera != nullptr;
    if (camera)
        camera->GetFrustum(m_frustum);
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine && engine->HasDevice() ? engine->GetDevice() : nullptr;
    if (device)
    {
        mmMatrix44 identity;
        identity.SetIdentity();
        // The batches hold world-space vertices, so the world matrix must be identity or they
        // would be moved by whatever the scene drew last. The texture matrix is reset for the same
        // reason.
        engine->SetWorldMatrix(identity, true);
        const pl3DMatrix texture = ToDevice(identity);
        device->SetTransform(pl3DTS_TEXTURE0, &texture);
    }
    BeginPass(m_discShader, true);
    if (hotDiscs)
        DrawHotDiscs();
    if (smokeDiscs)
        DrawSmokeDiscs();
    // Each layer function flushes before it returns, so no vertices written for one pass are left
    // to be drawn under the next.
    BeginPass(m_arrowShader, false);
    if (hotArrows || smokeArrows)
        DrawNeighbourArrows();
    if (links)
        DrawLinkArrows();
    BeginPass(m_triangleShader, false);
    if (openings)
        DrawOpenings();
    if (extractors)
        DrawExtractors();
    if (generators)
        DrawGenerators();
    if (spheres)
    {
        BeginPass(m_sphereShader, false);
        DrawSpheres();
    }
    if (device)
    {
        // DrawSpheres leaves the last sphere's scale and position in the world matrix; this puts
        // identity back for the layers drawn after this one.
        mmMatrix44 identity;
        identity.SetIdentity();
        engine->SetWorldMatrix(identity, true);
    }
}

void dedDisplayFire::DrawHotDiscs()
{
    struct Disc
    {
        bool on;
        mgColor first, rest;
        float lift;
        float (sfiCoHotPoint::*range)() const;
    };
    // Each row pairs a switch with colours, a height and the getter of its range. The heights step
    // by 0.3 along the point's up axis so that discs of one point are not coplanar and do not
    // flicker. The lighting disc alone has two colours and shades from red-orange at one corner to
    // yellow-orange.
    const Disc discs[3] = {
        {ShowLightingRange, mgColor(255, 20, 0, 127), mgColor(255, 200, 0, 127), 0.3f, &sfiCoHotPoint::GetLightingRange},
        {ShowHeatRangeMax, mgColor(255, 80, 0, 127), mgColor(255, 80, 0, 127), 0.6f, &sfiCoHotPoint::GetHeatRangeMax},
        {ShowLifeDamageRange, mgColor(200, 0, 0, 127), mgColor(200, 0, 0, 127), 0.9f, &sfiCoHotPoint::GetLifeDamageRange},
    };
    dedVertexBatch& batch = *m_discs;
    for (const sfiCoHotPoint* point : m_hotPoints)
    {
        mmMatrix44 world;
        mmPnt3<float> at;
        // One test on the lighting range decides for all three discs of the point.
        if (!PointPlace(point, world, at) || !Visible(at, point->GetLightingRange()))
            continue;
        for (const Disc& disc : discs)
        {
            if (!disc.on)
                continue;
            mmPnt3<float> corners[4];
            mgColor colours[4];
            dedWriteRangeQuad(world, (point->*disc.range)(), disc.lift, corners);
            dedWriteQuadColours(disc.first, disc.rest, colours);
            for (int i = 0; i < 4; ++i)
                batch.Write(corners[i], colours[i], TEX[i][0], TEX[i][1]);
            batch.EndGroup();
        }
    }
    batch.Flush();
}

// Works as DrawHotDiscs does, with one flat colour per disc and its own batch. The influence range
// decides the culling for both discs.
void dedDisplayFire::DrawSmokeDiscs()
{
    struct Disc
    {
        bool on;
        mgColor colour;
        float lift;
        float (sfiCoSmokePoint::*range)() const;
    };
    const Disc discs[2] = {
        {ShowInfluenceRange, mgColor(200, 200, 200, 127), 0.3f, &sfiCoSmokePoint::GetInfluenceRange},
        {ShowSmokeHeatRange, mgColor(100, 100, 100, 127), 0.6f, &sfiCoSmokePoint::GetHeatRange},
    };
    dedVertexBatch& batch = *m_smokeDiscs;
    for (const sfiCoSmokePoint* point : m_smokePoints)
    {
        mmMatrix44 world;
        mmPnt3<float> at;
        if (!PointPlace(point, world, at) || !Visible(at, point->GetInfluenceRange()))
            continue;
        for (const Disc& disc : discs)
        {
            if (!disc.on)
                continue;
            mmPnt3<float> corners[4];
            dedWriteRangeQuad(world, (point->*disc.range)(), disc.lift, corners);
            for (int i = 0; i < 4; ++i)
                batch.Write(corners[i], disc.colour, TEX[i][0], TEX[i][1]);
            batch.EndGroup();
        }
    }
    batch.Flush();
}

// Writes one arrow as a triangular shaft and a pyramid head, moved sideways from the line between
// the two points. The vertex order must match the arrow index pattern.
void dedDisplayFire::WriteArrow(const mmPnt3<float>& head, const mmPnt3<float>& tail, const mgColor& headColour,
                                const mgColor& tailColour, float side)
{
    const mmPnt3<float> delta = head - tail;
    const float length = delta.Length();
    // Two points at the same place give length 0; the upward axis then stands in, which avoids a
    // division by zero.
    const mmPnt3<float> n = length > 0.0f ? delta * (1.0f / length) : mmPnt3<float>(0, 0, 1);
    mmPnt3<float> s, e;
    // The side axis is horizontal and turns round when the arrow does: along +x it is -y, along -x
    // it is +y. Two opposite arrows between the same points, given the same side value, therefore
    // run next to each other instead of overlapping, as long as they are not vertical.
    mmPnt3<float>::Cross(s, n, mmPnt3<float>(0, 0, 1));
    if (s.SquaredLength() < 1e-12f)
        s = mmPnt3<float>(1, 0, 0); // a vertical arrow: any side will do
    s = mmNormalize(s);
    mmPnt3<float>::Cross(e, n, s);
    // The shaft covers the middle three quarters, leaving a gap at both points. For a length of
    // 100 it runs from 12.5 to 87.5, and the apex of the head reaches 93.5.
    const mmPnt3<float> start = tail + n * (0.125f * length) + s * side;
    const mmPnt3<float> end = start + n * (0.75f * length);
    const float section[3][2] = {{-0.7f, -0.7f}, {0.7f, -0.7f}, {0.0f, 1.0f}};
    dedVertexBatch& batch = *m_arrows;
    for (const auto& c : section)
        batch.Write(start + s * c[0] + e * c[1], tailColour);
    for (const auto& c : section)
        batch.Write(end + s * c[0] + e * c[1], headColour);
    // The head: a tetrahedron scaled by 3, apex 6 cm ahead, base corners 4.2 cm off the axis.
    const mgColor yellow(255, 255, 0, 255);
    batch.Write(end + n * 6.0f, yellow);
    const float base[3][2] = {{0.0f, 4.2f}, {-3.637f, -2.1f}, {3.637f, -2.1f}};
    for (const auto& c : base)
        batch.Write(end + s * c[0] + e * c[1], yellow);
    // Shaft and head make 3 + 3 + 1 + 3 = 10 vertices; four empty ones fill the group up to 14 so
    // that the next arrow starts where the index pattern expects it.
    for (int i = 0; i < 4; ++i)
        batch.Write(mmPnt3<float>(0, 0, 0), mgColor(0, 0, 0, 0));
    batch.EndGroup();
}

// Hot points list who influences them and smoke points list whom they influence, so head and tail
// are swapped between the two loops. In both, the head marks the influenced point. The arrows are
// shifted by -5, to the other side from link arrows of the same direction.
void dedDisplayFire::DrawNeighbourArrows()
{
    const mgColor green(0, 255, 0, 255);
    if (ShowHotPoints && ShowHotPointNeighbours)
        for (const sfiCoHotPoint* point : m_hotPoints)
        {
            mmMatrix44 world;
            mmPnt3<float> at;
            if (!PointPlace(point, world, at))
                continue;
            const mmPnt3<float> head = ArrowEnd(world, at);
            for (const sfiCoPoint* neighbour : point->GetInfluencers())
            {
                mmMatrix44 otherWorld;
                mmPnt3<float> other;
                if (!PointPlace(neighbour, otherWorld, other))
                    continue;
                const mmPnt3<float> tail = ArrowEnd(otherWorld, other);
                // An arrow is kept when either end is in view, so one leading off the screen does
                // not vanish.
                if (Visible(head, point->GetLightingRange()) || Visible(tail, point->GetLightingRange()))
                    WriteArrow(head, tail, green, WHITE, -5.0f);
            }
        }
    if (ShowSmokePoints && ShowSmokePointNeighbours)
        for (const sfiCoSmokePoint* point : m_smokePoints)
        {
            mmMatrix44 world;
            mmPnt3<float> at;
            if (!PointPlace(point, world, at))
                continue;
            const mmPnt3<float> tail = ArrowEnd(world, at);
            for (const sfiCoPoint* neighbour : point->GetInfluenced())
            {
                mmMatrix44 otherWorld;
                mmPnt3<float> other;
                if (!PointPlace(neighbour, otherWorld, other))
                    continue;
                const mmPnt3<float> head = ArrowEnd(otherWorld, other);
                if (Visible(head, point->GetInfluenceRange()) || Visible(tail, point->GetInfluenceRange()))
                    WriteArrow(head, tail, green, WHITE, -5.0f);
            }
        }
    // The link arrows use the same batch afterwards and start from an empty one.
    m_arrows->Flush();
}

void dedDisplayFire::DrawLinkArrows()
{
    if (!m_fire)
        return;
    const sfiLinksManager& links = m_fire->GetLinksManager();
    const mgColor heads[3] = {mgColor(255, 0, 0, 255), mgColor(0, 0, 255, 255), mgColor(255, 0, 255, 255)};
    for (uint32_t i = 0; i < links.GetLinkCount(); ++i)
    {
        const sfiHotPointLink* link = links.GetLink(i);
        const sfiCoPoint* a = link ? link->GetFirst() : nullptr;
        const sfiCoPoint* b = link ? link->GetSecond() : nullptr;
        if (!a || !b)
            continue;
        const uint32_t type = link->GetType();
        // The switch of a kind filters only links whose two ends are both of that kind. A
        // generator link, or one between a hot and a smoke point, is drawn as soon as either link
        // switch lets this function run.
        if (type != sfiLINK_GENERATOR)
        {
            if (a->IsHot() && b->IsHot() && !(ShowHotPoints && ShowHotPointLinks))
                continue;
            if (!a->IsHot() && !b->IsHot() && !(ShowSmokePoints && ShowSmokePointLinks))
                continue;
        }
        mmMatrix44 wa, wb;
        mmPnt3<float> pa, pb;
        if (!PointPlace(a, wa, pa) || !PointPlace(b, wb, pb))
            continue;
        if (!Visible(pa, Range(a)) && !Visible(pb, Range(b)))
            continue;
        const mmPnt3<float> ea = ArrowEnd(wa, pa), eb = ArrowEnd(wb, pb);
        // Type 0 is red, type 1 blue, and type 2 or above magenta; the clamp keeps an unexpected
        // type inside the table.
        const mgColor head = heads[std::min<uint32_t>(type, 2)];
        const uint32_t way = link->GetWay();
        // A link that works both ways gets two arrows, one per direction, and the reversed side
        // axis in WriteArrow keeps them apart.
        if (way == sfiLINK_BOTH_WAYS || way == sfiLINK_FIRST_TO_SECOND)
            WriteArrow(way == sfiLINK_BOTH_WAYS ? eb : ea, way == sfiLINK_BOTH_WAYS ? ea : eb, head, WHITE, 5.0f);
        if (way == sfiLINK_BOTH_WAYS || way == sfiLINK_SECOND_TO_FIRST)
            WriteArrow(way == sfiLINK_BOTH_WAYS ? ea : eb, way == sfiLINK_BOTH_WAYS ? eb : ea, head, WHITE, 5.0f);
    }
    m_arrows->Flush();
}

// Writes exactly one group of the triangle batch. The winding is free because the pass culls
// nothing.
void dedDisplayFire::WriteTriangle(const mmPnt3<float>& a, const mmPnt3<float>& b, const mmPnt3<float>& c,
                                   const mgColor& colour)
{
    m_triangles->Write(a, colour);
    m_triangles->Write(b, colour);
    m_triangles->Write(c, colour);
    m_triangles->EndGroup();
}

namespace
{
// The vertical segment through the centre of an entity's local box, placed in the world, with the
// node's world bounding sphere. False when the entity or its node is missing.
bool CentreSegment(uint32_t uid, mmPnt3<float>& bottom, mmPnt3<float>& top, mmSphere& sphere)
{
    sgINode* node = dedPositionNode(dedFindEntity(uid));
    if (!node)
        return false;
    mmAABB box;
    geGetBoundingBox(box, node);
    geGetBoundingSphere(sphere, node);
    // The centre is taken in the node's local box and only then carried into the world, so the
    // segment leans with a tilted entity. A local box from -50 to 150 in x gives cx = 50.
    const float cx = (box.min.x + box.max.x) / 2, cy = (box.min.y + box.max.y) / 2;
    const mmMatrix44& world = node->GetWorldMatrix();
    mmTransformPoint(bottom, world, mmPnt3<float>(cx, cy, box.min.z));
    mmTransformPoint(top, world, mmPnt3<float>(cx, cy, box.max.z));
    return true;
}
} // namespace

// Each link through an opening gives two triangles that share the opening's centre segment as one
// side and have one of the linked points as the far corner, which shows what the opening connects.
void dedDisplayFire::DrawOpenings()
{
    if (!m_fire)
        return;
    const sfiLinksManager& links = m_fire->GetLinksManager();
    const mgColor green(20, 200, 20, 127);
    for (uint32_t i = 0; i < links.GetLinkCount(); ++i)
    {
        const sfiHotPointLink* link = links.GetLink(i);
        if (!link || link->GetOpeningEntity() == 0 || !link->GetFirst() || !link->GetSecond())
            continue;
        const sfiCoPoint* a = link->GetFirst();
        const sfiCoPoint* b = link->GetSecond();
        // The kind of the link's second point alone chooses which pair of switches applies.
        const bool wanted = b->IsHot() ? ShowHotPoints && ShowHotPointOpenings : ShowSmokePoints && ShowSmokePointOpenings;
        mmPnt3<float> bottom, top;
        mmSphere sphere;
        if (!wanted || !CentreSegment(link->GetOpeningEntity(), bottom, top, sphere))
            continue;
        mmMatrix44 wa, wb;
        mmPnt3<float> pa, pb;
        if (!PointPlace(a, wa, pa) || !PointPlace(b, wb, pb))
            continue;
        const bool opening = Visible(sphere.centre, sphere.radius);
        const bool va = Visible(pa, Range(a)), vb = Visible(pb, Range(b));
        // A visible opening draws both triangles; when it is out of view, each triangle depends on
        // its own point.
        if (opening || va)
            WriteTriangle(bottom, top, pa, green);
        if (opening || vb)
            WriteTriangle(bottom, top, pb, green);
    }
    m_triangles->Flush();
}

void dedDisplayFire::DrawExtractors()
{
    const mgColor blue(20, 20, 200, 127);
    // The manager's list is preferred and covers the points it knows; without a manager the list
    // gathered from entering entities serves.
    for (const sfiCoSmokePoint* point : m_fire ? m_fire->GetSmokePoints() : m_smokePoints)
    {
        if (!point || point->GetExtractorEntityUID() == 0)
            continue;
        mmPnt3<float> bottom, top;
        mmSphere sphere;
        mmMatrix44 world;
        mmPnt3<float> at;
        // An extractor UID whose entity or node cannot be found skips the point, so a removed
        // extractor simply has no triangle.
        if (!CentreSegment(point->GetExtractorEntityUID(), bottom, top, sphere) || !PointPlace(point, world, at))
            continue;
        if (Visible(at, point->GetInfluenceRange()) || Visible(sphere.centre, sphere.radius))
            WriteTriangle(bottom, top, at, blue);
    }
    m_triangles->Flush();
}

void dedDisplayFire::DrawGenerators()
{
    if (!m_fire)
        return;
    // A smoke point's generators are the hot point ends of the generator links that reach it.
    const sfiLinksManager& links = m_fire->GetLinksManager();
    const mgColor yellow(200, 200, 20, 127);
    for (const sfiCoSmokePoint* point : m_fire->GetSmokePoints())
    {
        mmMatrix44 world;
        mmPnt3<float> p;
        if (!PointPlace(point, world, p))
            continue;
        // Lifts a second corner 50 cm up the point's own axis, giving the triangle a visible edge
        // at the smoke point; the third corner is the hot point.
        const mmPnt3<float> q = p + Row(world, 2) * 50.0f;
        // Every link is scanned for every smoke point, so the cost is the product of both counts,
        // paid only while ShowGenerators is on.
        for (uint32_t i = 0; i < links.GetLinkCount(); ++i)
        {
            const sfiHotPointLink* link = links.GetLink(i);
            if (!link || link->GetType() != sfiLINK_GENERATOR || !link->Touches(point))
                continue;
            // The smoke point may be either end of the link, so the other one is taken and then
            // checked to be hot.
            const sfiCoPoint* hot = link->GetFirst() == point ? link->GetSecond() : link->GetFirst();
            mmMatrix44 hotWorld;
            mmPnt3<float> h;
            if (!hot || !hot->IsHot() || !PointPlace(hot, hotWorld, h))
                continue;
            if (Visible(p, point->GetInfluenceRange()) || Visible(h, Range(hot)))
                WriteTriangle(p, q, h, yellow);
        }
    }
    m_triangles->Flush();
}

void dedDisplayFire::DrawSpheres()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine && engine->HasDevice() ? engine->GetDevice() : nullptr;
    const auto sphere = [&](const mmPnt3<float>& at, float radius) {
        if (!Visible(at, radius))
            return;
        // Counted before the device test, so the figure tells how many spheres passed the culling
        // even when none can be drawn.
        ++m_spheres;
        if (!device || m_sphere.indices.empty())
            return;
        mmMatrix44 world;
        // The shared mesh has radius 1, so the scale is the range itself: a range of 300 gives a
        // sphere of radius 300. The world matrix changes for each sphere, which is why spheres are
        // not batched.
        world.SetScaling(radius, radius, radius);
        world.SetTranslation(at);
        engine->SetWorldMatrix(world, true);
        m_sphere.DrawSubset(device, 0);
    };
    if (ShowHotPoints && ShowHotPointSpheres)
        for (const sfiCoHotPoint* point : m_hotPoints)
        {
            mmMatrix44 world;
            mmPnt3<float> at;
            if (PointPlace(point, world, at))
                sphere(at, point->GetHeatRangeMax());
        }
    if (ShowSmokePoints && ShowSmokePointSpheres)
        for (const sfiCoSmokePoint* point : m_smokePoints)
        {
            mmMatrix44 world;
            mmPnt3<float> at;
            if (PointPlace(point, world, at))
                sphere(at, point->GetHeatRange());
        }
}
