/*
 * Turns activity reports from the fire simulation into per-frame work on dfCoFire components, each
 * living on a hot point or smoke point entity. A report puts the point's fire in the active set or
 * the fading set, never both, and Update walks both sets, dropping a fading fire once its emitters
 * are done. The sets and the entered list hold plain pointers, so a fire has to leave all three
 * before it is deleted. Init installs the hook that delivers the reports, and Release or the
 * destructor takes it down. The single wind node follows a wind waypoint and is handed to the
 * active fires, while zone drawing only reads the fires and the selected point.
 */
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgForceField.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>

namespace
{
// A null entity gives false, so callers need no null test of their own before asking.
bool IsFirePoint(const weEntity* entity)
{
    return entity && (entity->GetType() == sbENTITY_HOTPOINT || entity->GetType() == sbENTITY_SMOKEPOINT);
}

// Gives null for an entity of another type and also for a waypoint of another kind, so a non-null
// result means a wind waypoint.
sbCoWaypoint* WindWaypointOf(weEntity* entity)
{
    if (!entity || entity->GetType() != sbENTITY_WAYPOINT)
        return nullptr;
    auto* waypoint = static_cast<sbCoWaypoint*>(entity->GetComponent(weCOMP_SB_WAYPOINT));
    return waypoint && waypoint->GetWaypointType() == sbCoWaypoint::TYPE_WIND ? waypoint : nullptr;
}

sgINode* NodeOf(weEntity* entity)
{
    if (!entity)
        return nullptr;
    weComponent* position = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    // The simple position is only a fallback. Both are cast to sbCoSimplePosition, so whatever is
    // stored under either id has to derive from it.
    if (!position)
        position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return position ? static_cast<sbCoSimplePosition*>(position)->GetNode() : nullptr;
}

// Whether the point burns: activated and, for a hot point, not sleeping before a backdraft.
bool IsBurning(const sfiCoPoint* point)
{
    if (!point || !point->IsActivated())
        return false;
    // IsHot is tested first because the cast to sfiCoHotPoint is valid for hot points only; an
    // activated smoke point burns without further conditions.
    return !point->IsHot() || !static_cast<const sfiCoHotPoint*>(point)->IsSleeping();
}

// Starts zeroed, so a restart before the first Update gets a zero record. An Update with a null
// frame leaves the last one in place.
cglSFrameInfo s_lastFrame{}; // the frame record of the display's last update, for restarts

constexpr uint32_t kZoneFormat = 0x10121; // xyz, diffuse, one texture pair
// Same corner order as s_BuildZoneQuads writes, indexed by vertex number modulo 4; change both
// together.
const float kZoneTexCoords[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};

// The zones' pass, the same as the range rings': a new "DefaultShaderObject" of the engine's shader
// bank writing colour without alpha, no culling, depth tested less-equal but not written, blended by
// source alpha, alpha-tested above 0, unlit, the texture times the vertex colour.
std::shared_ptr<shdShader> MakeZoneShader(mgEngineDx& engine)
{
    mgEngineBank* bank = engine.GetEngineBank();
    if (!bank)
        return nullptr;
    shdBank& shaders = bank->GetShaderBank();
    kxString name("DefaultShaderObject");
    // The assignment into the bank below would replace a shader already stored under the same key,
    // hence the name goes through MakeUniqueName first.
    shdBank::MakeUniqueName(name);
    auto shader = std::make_shared<shdShader>(shaders.GetStateTable());
    auto pass = std::make_shared<shdPass>(shaders.GetStateTable());
    pass->SetColorWriteMask("rgb");
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL);
    // The zones are translucent, so they must not write depth, or they would hide things drawn
    // after them.
    pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
    pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
    pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
    pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
    pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
    pass->SetRenderState(pl3DRS_ALPHAREF, 0);
    pass->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATER);
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_MODULATE);
    pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
    pass->SetTextureStageState(0, pl3DTSS_COLORARG2, pl3DTA_DIFFUSE);
    // Alpha is multiplied as well, so the vertex colour scales the ring's own transparency: a
    // vertex alpha of 0x7F over an opaque texel gives 127/255, about half.
    pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_MODULATE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_DIFFUSE);
    // Ends the texture cascade after stage 0, so that a stage 1 set-up left by an earlier draw
    // cannot mix in.
    pass->SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
    pass->SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
    shader->AddPass(pass);
    shaders[name] = shader;
    return shader;
}

// The two quads' triangles: 0,1,2 and 1,3,2, then the same four vertices further.
void FillZoneIndices(uint16_t* out, uint32_t count)
{
    // For 12 indices the result is 0,1,2,1,3,2 and then 4,5,6,5,7,6. Index 7, for example, takes
    // pattern[1] = 1 plus 7 / 6 * 4 = 4, which is 5; the integer division picks the quad.
    static const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint16_t(pattern[i % 6] + i / 6 * 4);
}
} // namespace

dfDisplayFireManager::dfDisplayFireManager()
{
    SetName("FireDisplay");
}

dfDisplayFireManager::~dfDisplayFireManager()
{
    // Only the current manager removes the hook, so destroying an older one does not cut off a
    // manager initialised after it. After Release this test fails and nothing is done twice.
    if (s_current == this)
    {
        sfiFireManager::s_SetDisplayHook(nullptr, nullptr);
        s_current = nullptr;
    }
}

void dfDisplayFireManager::SetFirePicking(bool on)
{
    kxERROR(kxERR_TRACE, "change the geFire picking to %s", on ? "true" : "false");
    m_firePicking = on;
    // The switch is static in geFire, so it holds for all fire nodes and not for those of one
    // manager.
    geFire::s_SetPicking(on);
}

bool dfDisplayFireManager::Init(sgGraphEngine* graph, swSimuManager* simu)
{
    wmBaseManager::Create();
    m_graph = graph;
    m_simu = simu;
    // A failure here is not reported: without buffers the selected point's zones are simply not
    // drawn, and the fires work as usual.
    MakeZoneResources();
    s_current = this;
    // The manager passes itself as the user pointer, which s_OnPointActivity casts back, so the
    // hook must be gone before this object is.
    sfiFireManager::s_SetDisplayHook(&s_OnPointActivity, this);
    return true;
}

void dfDisplayFireManager::Release()
{
    if (s_current == this)
    {
        sfiFireManager::s_SetDisplayHook(nullptr, nullptr);
        s_current = nullptr;
    }
    // The containers own nothing; clearing them deletes no fire, it only makes sure that no
    // pointer outlasts the base release below.
    m_active.clear();
    m_fading.clear();
    m_entered.clear();
    mgReleaseBatchBuffers(m_zoneVertices, m_zoneIndices);
    m_zoneTexture.reset();
    m_zoneShader.reset();
    weComponentManager::Release();
}

void dfDisplayFireManager::MakeZoneResources()
{
    // Releasing first lets this be called again without keeping the earlier buffers.
    mgReleaseBatchBuffers(m_zoneVertices, m_zoneIndices);
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice() || !engine->GetVBCtrl())
        return; // no device: nothing to draw the zones with
    m_zoneShader = MakeZoneShader(*engine);
    if (mgTextureCtrl* textures = engine->GetTextureCtrl())
    {
        // The push and pop bracket the scale change, so that textures loaded later keep the user's
        // quality setting.
        textures->PushSettings();
        textures->SetSizeScale(1.0f); // the ring at its full size, whatever the texture quality
        m_zoneTexture = textures->Create1(kxString(ZONE_TEXTURE), 0, false);
        textures->PopSettings();
    }
    const mgVBCtrl::Buffer& vertices = engine->GetVBCtrl()->CreateVB(
        ZONE_VERTICES, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, kZoneFormat, pl3DPT_TRIANGLELIST);
    if (!vertices)
        return;
    m_zoneVertices = vertices;
    m_zoneVertices->Unlock();
    m_zoneIndices = mgMakeStaticIndices(engine->GetDevice(), ZONE_INDICES, &FillZoneIndices);
}

bool dfDisplayFireManager::Serialize(kxStreamIO& stream, uint32_t /*version*/)
{
    uint8_t stored = VERSION;
    // The chain stops at the first step that fails, so after an ended stream nothing further is
    // read or written.
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

dfCoFire* dfDisplayFireManager::FireOf(weEntity* entity)
{
    return entity ? static_cast<dfCoFire*>(entity->GetComponent(weCOMP_DF_FIRE)) : nullptr;
}

void dfDisplayFireManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!IsFirePoint(entity))
        return;
    auto* fire = new dfCoFire;
    // Set-up comes before the component is added, so the entity never holds a fire without its
    // node and emitters.
    fire->Setup(entity, m_simu, m_graph, props, weCOMP_DF_FIRE);
    // AddComponent hands back the component that was stored under the same type, and with it the
    // duty to release and delete it.
    if (weComponent* replaced = entity->AddComponent(fire))
    {
        replaced->Release();
        delete replaced;
    }
}

void dfDisplayFireManager::DestroyComponents(weEntity* entity)
{
    if (dfCoFire* fire = FireOf(entity))
    {
        entity->RemoveComponent(fire);
        // Update calls through these pointers without any check, so the fire leaves every
        // container before it is deleted.
        m_active.erase(fire);
        m_fading.erase(fire);
        m_entered.erase(std::remove(m_entered.begin(), m_entered.end(), fire), m_entered.end());
        fire->Release();
        delete fire;
    }
    weComponentManager::DestroyComponents(entity);
}

void dfDisplayFireManager::OnEntityEnterLevel(uint32_t /*levelType*/, weEntity* entity)
{
    if (!entity)
        return;
    if (IsFirePoint(entity))
    {
        dfCoFire* fire = FireOf(entity);
        if (!fire)
            return;
        // The search keeps the entered list free of duplicates when an entity is reported twice.
        if (std::find(m_entered.begin(), m_entered.end(), fire) == m_entered.end())
            m_entered.push_back(fire);
        // A point that already burns (a loaded level or save) shows at once.
        if (IsBurning(fire->GetPoint()) && !m_active.count(fire))
        {
            // Skipped for a fire that is already active, since another restart would set its
            // emitters' clocks back to the start.
            fire->Restart(&s_lastFrame);
            m_active.emplace(fire, fire);
            m_fading.erase(fire);
        }
        return;
    }
    if (!WindWaypointOf(entity))
        return;
    // The first wind waypoint wins: a later one is reported and ignored, and m_windEntity keeps
    // naming the first.
    if (m_wind)
    {
        kxERROR(kxERR_FAILED, "Wind nodealready exists in level");
        return;
    }
    m_windEntity = entity;
    m_wind = new sgWind(true);
    m_wind->SetName(kxString("FireWind"));
    // Without a scene root the wind node is still made, but stays without a parent.
    if (m_graph && m_graph->GetRoot())
        m_wind->SetParent(m_graph->GetRoot());
    // Sets direction and strength at once, so the force is not left at its defaults until the next
    // frame.
    UpdateWind();
}

void dfDisplayFireManager::RemoveEntity(weEntity* entity)
{
    if (!entity)
        return;
    if (m_selectedPoint == entity)
        m_selectedPoint = nullptr;
    // Compared by pointer and not by type, so a second wind waypoint that was refused can leave
    // without taking the active wind node along.
    if (entity == m_windEntity)
    {
        m_windEntity = nullptr;
        if (m_wind)
        {
            // Taken off the scene root before deletion, so the scene does not keep a pointer to a
            // dead node.
            m_wind->SetParent(nullptr);
            delete m_wind; // detaches itself from every particle node it bends
            m_wind = nullptr;
        }
        return;
    }
    if (!IsFirePoint(entity))
        return;
    // The component stays on its entity and is only no longer driven; DestroyComponents is what
    // deletes it.
    if (dfCoFire* fire = FireOf(entity))
    {
        m_entered.erase(std::remove(m_entered.begin(), m_entered.end(), fire), m_entered.end());
        m_active.erase(fire);
        m_fading.erase(fire);
    }
}

void dfDisplayFireManager::LevelClear()
{
    m_fading.clear();
    m_active.clear();
    m_entered.clear();
    m_debugZones.clear();
    m_selectedPoint = nullptr;
    m_wind = nullptr;
    m_windEntity = nullptr;
    weComponentManager::LevelRelease(0);
}

void dfDisplayFireManager::UpdateWind()
{
    if (!m_wind || !m_windEntity)
        return;
    m_wind->UpdateWorldMatrix();
    sysForceMdl* force = m_wind->GetForce();
    if (!force)
        return;
    // Used as it stands when the wind entity has no position node.
    mmPnt3<float> direction(0.0f, 1.0f, 0.0f);
    if (sgINode* node = NodeOf(m_windEntity))
    {
        const mmMatrix44& world = node->GetWorldMatrix();
        // Row 1 of the world matrix is the waypoint's Y axis. It is normalised so that a scaled
        // waypoint does not change the force, and a zero axis falls back to world Y instead of
        // dividing by zero.
        direction = mmPnt3<float>(world.m[1][0], world.m[1][1], world.m[1][2]);
        const float length = direction.Length();
        direction = length > 0.0f ? direction * (1.0f / length) : mmPnt3<float>(0.0f, 1.0f, 0.0f);
    }
    force->m_direction = direction;
    const sbCoWaypoint* waypoint = WindWaypointOf(m_windEntity);
    // The waypoint's size sets the strength at one hundredth: size 200 gives 2, and the fallback
    // of 500 gives 5.
    force->m_strength = (waypoint ? waypoint->GetSize() : 500.0f) * 0.01f;
}

void dfDisplayFireManager::Update(const cglSFrameInfo* frame)
{
    // Copied before anything else, so a restart after this point uses the current frame's clock.
    if (frame)
        s_lastFrame = *frame;
    UpdateWind();
    // The totals are rebuilt from zero each frame, over active and fading fires alike.
    m_maxParticles = 0;
    m_renderedParticles = 0;
    for (auto& [fire, self] : m_active)
    {
        fire->Update(frame, m_smoke, m_categories, m_alphaRef, m_previousAlphaRef, m_wind);
        m_maxParticles += fire->GetMaxParticles();
        m_renderedParticles += fire->GetRenderedParticles();
    }
    for (auto it = m_fading.begin(); it != m_fading.end();)
    {
        dfCoFire* fire = it->first;
        // The counters are read before the fire may be erased, so its last frame still counts.
        // Erasing returns the next iterator, which keeps the walk valid.
        const bool done = fire->UpdateFading(frame);
        m_maxParticles += fire->GetMaxParticles();
        m_renderedParticles += fire->GetRenderedParticles();
        it = done ? m_fading.erase(it) : std::next(it);
    }
    // Must follow the active loop: the fires compare both values, so a flipped switch differs for
    // exactly one update and is equal again in the next.
    m_previousAlphaRef = m_alphaRef;
}

void dfDisplayFireManager::s_OnPointActivity(sfiCoPoint* point, void* manager)
{
    auto* self = static_cast<dfDisplayFireManager*>(manager);
    if (self && point)
        self->OnPointActivity(point);
}

void dfDisplayFireManager::OnPointActivity(sfiCoPoint* point)
{
    // Reports for a point whose entity has no fire component are dropped.
    dfCoFire* fire = point ? FireOf(point->GetEntity()) : nullptr;
    if (!fire)
        return;
    if (IsBurning(point))
    {
        // Runs on every report of a burning point, even when the fire is already active and the
        // emplace below changes nothing.
        fire->Restart(&s_lastFrame);
        m_active.emplace(fire, fire);
        m_fading.erase(fire);
    }
    else
    {
        m_active.erase(fire);
        // A fire that was never active may land here too; it leaves in the first Update in which
        // UpdateFading returns true.
        m_fading.emplace(fire, fire);
    }
}

void dfDisplayFireManager::s_BuildZoneQuads(const mmMatrix44& world, float heatRangeMax, float lifeDamageRange,
                                            mmPnt3<float> (&corners)[8], uint32_t (&colours)[2])
{
    const mmPnt3<float> origin(world.m[3][0], world.m[3][1], world.m[3][2]);
    // The rows are stripped of their scale, so the ranges keep their size whatever the scale of
    // the point. A zero row is returned unchanged, which flattens the quad but avoids a division
    // by zero.
    auto axis = [&](int row) {
        mmPnt3<float> a(world.m[row][0], world.m[row][1], world.m[row][2]);
        const float length = a.Length();
        return length > 0.0f ? a * (1.0f / length) : a;
    };
    const mmPnt3<float> x = axis(0), y = axis(1), z = axis(2);
    const float halves[2] = {heatRangeMax, lifeDamageRange};
    // The lift keeps the quads off a surface in the point's own plane, where the depth test would
    // flicker. With an identity matrix and a damage range of 100, quad 1 runs from (100, 100, 0.9)
    // to (-100, -100, 0.9).
    const float raise[2] = {0.6f, 0.9f};
    for (int q = 0; q < 2; ++q)
    {
        const mmPnt3<float> centre = origin + z * raise[q];
        const float s = halves[q];
        corners[q * 4 + 0] = centre + x * s + y * s; // texture (1, 1)
        corners[q * 4 + 1] = centre - x * s + y * s; // (0, 1)
        corners[q * 4 + 2] = centre + x * s - y * s; // (1, 0)
        corners[q * 4 + 3] = centre - x * s - y * s; // (0, 0)
    }
    colours[0] = HEAT_ZONE_COLOR;
    colours[1] = DAMAGE_ZONE_COLOR;
}

void dfDisplayFireManager::RenderZones(mgCamera* /*camera*/)
{
    // RenderSelectedZones uses m_selectedPoint without testing it, so the test here is required.
    if (!m_hideZones && m_selectedPoint && m_zones)
        RenderSelectedZones();
    bool anyCategory = false;
    for (bool on : m_debugCategories)
        anyCategory = anyCategory || on;
    if (m_debugZone && anyCategory)
        RenderDebugZones();
}

void dfDisplayFireManager::RenderSelectedZones()
{
    auto* point = static_cast<sfiCoHotPoint*>(m_selectedPoint->GetComponent(weCOMP_SFI_HOT_POINT));
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!point || !device || !m_zoneVertices || !m_zoneIndices)
        return;
    mmMatrix44 world;
    // Asked for before any device state is touched, so a point without a matrix leaves the device
    // as it was.
    if (!point->GetPointMatrix(world))
        return;
    mmMatrix44 identity;
    identity.SetIdentity();
    // The corners are already in world space, so the world matrix must be identity or they would
    // be transformed twice.
    engine->SetWorldMatrix(identity, true);
    if (m_zoneTexture)
        m_zoneTexture->SetTexture(0);
    else
        device->SetTexture(0, nullptr);
    if (m_zoneShader)
        m_zoneShader->RenderPass(engine->GetDispDev(), 0);
    device->SetPixelShader(nullptr); // fixed-function stages, as the range rings: no program an effect left bound
    // A discard lock does not keep the old contents, so all eight vertices have to be written on
    // each draw.
    if (!m_zoneVertices->Lock(0, 0, pl3DLOCK_DISCARD | pl3DLOCK_NOSYSLOCK))
        return;
    mmPnt3<float> corners[ZONE_VERTICES];
    uint32_t colours[2];
    s_BuildZoneQuads(world, point->GetHeatRangeMax(), point->GetLifeDamageRange(), corners, colours);
    for (uint32_t i = 0; i < ZONE_VERTICES; ++i)
    {
        m_zoneVertices->SetPosition(i, corners[i]);
        // Vertices 0 to 3 take the heat colour and 4 to 7 the damage colour, as i / 4 gives the
        // quad.
        m_zoneVertices->SetDiffuse(i, colours[i / 4]);
        m_zoneVertices->SetTexCoord(i, kZoneTexCoords[i % 4][0], kZoneTexCoords[i % 4][1], 0);
    }
    m_zoneVertices->Unlock();
    device->SetFVF(m_zoneVertices->GetFVF());
    m_zoneVertices->SetStreamSource(0);
    m_zoneIndices->SetIndices();
    // Four triangles in one call. The heat quad's indices come first, so the damage quad is
    // blended over it.
    m_zoneIndices->DrawIndexedPrimitive(0, 0, ZONE_VERTICES, 0, ZONE_INDICES / 3, pl3DPT_TRIANGLELIST);
}

void dfDisplayFireManager::RenderDebugZones()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw3D* draw = engine ? engine->GetDraw3D() : nullptr;
    if (!draw)
        return;
    const mgColor cyan(0, 255, 255, 255), blue(0, 0, 255, 255);
    for (weEntity* entity : m_debugZones)
    {
        dfCoFire* fire = FireOf(entity);
        if (!fire || !fire->GetNode())
            continue;
        const float r = fire->GetPointRadius();
        for (int i = 0; i < CATEGORY_COUNT; ++i)
        {
            sgParticle* particle = fire->GetParticleNode(i);
            // The kind test also guards the cast to sgPCloud further down; other particle nodes
            // have no extent to show.
            if (!m_debugCategories[i] || !particle || !particle->IsKindOf(sgCLASS_PCLOUD))
                continue;
            const float minRadius = fire->GetMinParticleRadius(i);
            const float maxRadius = fire->GetMaxParticleRadius(i);
            // Half sizes of the starting zone, each at least the smallest particle radius. With R
            // = 100, coefficients 1 and 0 and a minimum of 20, this gives (100, 100, 20).
            const mmPnt3<float> start(std::max(fire->GetCoefStartSizeXY() * r, minRadius),
                                      std::max(fire->GetCoefStartSizeXY() * r, minRadius),
                                      std::max(fire->GetCoefStartSizeZ() * r, minRadius));
            const mmPnt3<float> extent = static_cast<sgPCloud*>(particle)->GetExtent();
            // Half the cloud's extent, widened by the largest particle radius because a particle
            // centred on the border reaches that far out: an extent of 200 and a radius of 30 give
            // 130.
            const mmPnt3<float> full(extent.x * 0.5f + maxRadius, extent.y * 0.5f + maxRadius,
                                     extent.z * 0.5f + maxRadius);
            // A copy, so the height offset moves the drawn zones only and not the fire's node.
            mmMatrix44 world = fire->GetNode()->GetWorldMatrix();
            mmMatrix44 raise;
            raise.SetTranslationMatrix(mmPnt3<float>(0.0f, 0.0f, fire->GetHeightOffset(i)));
            world.SetProduct(world, raise);
            const std::pair<mmPnt3<float>, mgColor> zones[2] = {{start, cyan}, {full, blue}};
            for (const auto& [half, colour] : zones)
            {
                // The sphere takes its radius from y alone, and the cylinder uses y and z. Any
                // other shape value is drawn as a box, mirrored about the centre from the half
                // sizes.
                switch (fire->GetLimitsShape())
                {
                case 1: draw->DrawSphereTransformed(world, mmPnt3<float>(), half.y, colour); break;
                case 2: draw->DrawCylinder(world, mmPnt3<float>(), half.y, half.z, colour); break;
                default: draw->DrawBox(world, half * -1.0f, half, colour); break;
                }
            }
        }
    }
}
