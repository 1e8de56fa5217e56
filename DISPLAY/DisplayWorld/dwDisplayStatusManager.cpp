/*
 * Draws flat status bars over the world picture: life, stamina and reserve above units and
 * civilians, life above items, intensity above fire and smoke points. Init prepares the shader,
 * atlas, buffers and the hook through which the fire view reports its points. Each Draw then walks
 * the lists of entities, and the Queue methods turn every visible one into screen-space quads in
 * m_queued, which DrawQueued sends to the device in batches and empties. The lists hold bare
 * pointers that Draw dereferences, so an entity has to be taken out before it is destroyed. Init
 * must have succeeded before anything reaches the screen.
 */
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"

#include "DISPLAY/DisplayEditor/dedDisplayFire.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/math/mmFrustum.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuFire/sfiCoPoint.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kGaugeFormat = 0x10120; // the engine's format: pre-transformed position, diffuse, one (u, v)
constexpr float kAnchorRaise = 50.0f;    // cm above the top of the box
constexpr float kPointRaise = 200.0f;    // cm above a fire point

// The entity position component wins over the simple one. The result is null for a null entity,
// for one with neither component, or when the component found is not an sbCoSimplePosition, so
// callers test it before asking for the node.
sbCoSimplePosition* PositionOf(const weEntity* entity)
{
    if (!entity)
        return nullptr;
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return dynamic_cast<sbCoSimplePosition*>(c);
}

// Null and duplicates are dropped here, so one Remove is enough to take an entity out and no list
// can hold null. The linear search keeps the order of insertion.
void Add(std::vector<weEntity*>& list, weEntity* entity)
{
    if (entity && std::find(list.begin(), list.end(), entity) == list.end())
        list.push_back(entity);
}

bool Remove(std::vector<weEntity*>& list, const weEntity* entity)
{
    const auto it = std::find(list.begin(), list.end(), entity);
    if (it == list.end())
        return false;
    // Erasing shifts the later entries down, so the drawing order of the others is kept.
    list.erase(it);
    return true;
}
} // namespace

dwDisplayStatusManager& dwDisplayStatusManager::s_Get()
{
    // Made at the first call and shared from then on; the device resources come later, with Init.
    static dwDisplayStatusManager manager;
    return manager;
}

void dwDisplayStatusManager::AddEntity(weEntity* entity) { Add(m_shown, entity); }

bool dwDisplayStatusManager::RemoveEntity(const weEntity* entity) { return Remove(m_shown, entity); }

bool dwDisplayStatusManager::Contains(const weEntity* entity) const
{
    return std::find(m_shown.begin(), m_shown.end(), entity) != m_shown.end();
}

void dwDisplayStatusManager::AddFirePoint(weEntity* entity) { Add(m_firePoints, entity); }

bool dwDisplayStatusManager::RemoveFirePoint(const weEntity* entity) { return Remove(m_firePoints, entity); }

bool dwDisplayStatusManager::ContainsFirePoint(const weEntity* entity) const
{
    return std::find(m_firePoints.begin(), m_firePoints.end(), entity) != m_firePoints.end();
}

// Forgets the entities but leaves the device resources and the fire view's hook in place; Release
// does the reverse.
void dwDisplayStatusManager::ClearLists()
{
    m_shown.clear();
    m_firePoints.clear();
}

// ---------------------------------------------------------------------------------------------------
// Gauge geometry

uint32_t dwDisplayStatusManager::s_StyleStripe(int32_t style)
{
    // Maps a bar style to its row in the atlas. Several styles share a row and differ only in
    // alpha or in the caller's meaning: 3 and 4 both take row 4, 7 and 8 both take row 6. Style 0
    // and unknown styles fall to row 1. Row 0 is not returned, as it is the background's.
    switch (style)
    {
    case 1: return 2;
    case 2: return 3;
    case 3:
    case 4: return 4;
    case 5: return 1;
    case 6: return 5;
    case 7:
    case 8: return 6;
    case 9: return 5;
    case 10: return 7;
    default: return 1;
    }
}

// Styles 4 and 5 blink along a cosine of the time, the others are opaque. At 0 seconds the cosine
// is 1 and alpha is 2 x 127.5 = 255; half a period later it is 0. A rate of 7 radians a second
// repeats about every 0.9 s, a rate of 25 about every 0.25 s.
uint8_t dwDisplayStatusManager::s_StyleAlpha(int32_t style, float seconds)
{
    float rate = 0.0f;
    if (style == 4)
        rate = 7.0f;
    else if (style == 5)
        rate = 25.0f;
    else
        return 255;
    // Truncated toward zero, its low eight bits kept.
    const float alpha = (std::cos(seconds * rate) + 1.0f) * 127.5f;
    return static_cast<uint8_t>(static_cast<int32_t>(alpha) & 0xFF);
}

void dwDisplayStatusManager::s_AppendQuad(std::vector<dwGaugeVertex>& out, float x0, float y0, float x1, float y1,
                                          uint32_t stripe, uint8_t alpha)
{
    // White with the given alpha. The shader pass takes its colour from the texture alone, so only
    // the alpha byte affects the picture.
    const uint32_t colour = uint32_t{alpha} << 24 | 0x00FFFFFFu;
    const float v0 = float(stripe) * STRIPE_HEIGHT;
    const float v1 = float(stripe + 1) * STRIPE_HEIGHT;
    // The corners go top left, top right, bottom left, bottom right. s_FillIndices relies on this
    // order, and DrawQueued on there being exactly four vertices a quad.
    out.push_back({x0, y0, GAUGE_Z, 1.0f, colour, 0.0f, v0});
    out.push_back({x1, y0, GAUGE_Z, 1.0f, colour, 1.0f, v0});
    out.push_back({x0, y1, GAUGE_Z, 1.0f, colour, 0.0f, v1});
    out.push_back({x1, y1, GAUGE_Z, 1.0f, colour, 1.0f, v1});
}

// Stacks the rows from the bottom up, centred on y. With 2 rows at scale 1 the first spans y to y
// + BAR_HEIGHT and the second y - BAR_HEIGHT to y; a single row spans half a BAR_HEIGHT to each
// side.
void dwDisplayStatusManager::s_AppendBackground(std::vector<dwGaugeVertex>& out, uint32_t rows, float scale, float x,
                                                float y)
{
    const float half = BAR_WIDTH * 0.5f * scale;
    for (uint32_t i = 0; i < rows; ++i)
    {
        const float top = y + BAR_HEIGHT * scale * (float(rows) / 2.0f - float(i) - 1.0f);
        const float bottom = y + BAR_HEIGHT * scale * (float(rows) / 2.0f - float(i));
        s_AppendQuad(out, x - half, top, x + half, bottom, 0, 255);
    }
}

void dwDisplayStatusManager::s_AppendBar(std::vector<dwGaugeVertex>& out, float value, int32_t style, float scale,
                                         float x, float y, float seconds)
{
    // The negated comparison also catches a NaN, which a plain value <= 0 test would let through.
    if (!(value > 0.0f)) // negative or not a number: an empty bar
        value = 0.0f;
    value = std::min(value, 1.0f);
    // The bar grows from a fixed left edge, so value only moves the right one. At scale 1, a value
    // of 0.5 gives a width of half of BAR_WIDTH - 2, and 0 gives a quad without area that still
    // counts in the queue. The inset of 31 is centred only for a BAR_WIDTH of 64, so the two go
    // together.
    const float x0 = x - 31.0f * scale;
    const float x1 = x0 + (BAR_WIDTH * scale - 2.0f) * value;
    s_AppendQuad(out, x0, y - 3.0f * scale, x1, y + 3.0f * scale, s_StyleStripe(style), s_StyleAlpha(style, seconds));
}

// Two triangles a quad, sharing the diagonal of corners 1 and 2. The second quad (i = 6) gets 4,
// 5, 6, 5, 7, 6. A tail of fewer than six indices is not written.
void dwDisplayStatusManager::s_FillIndices(uint16_t* out, uint32_t count)
{
    static const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
    for (uint32_t i = 0; i + 6 <= count; i += 6)
        for (uint32_t k = 0; k < 6; ++k)
            out[i + k] = static_cast<uint16_t>(i / 6 * 4 + pattern[k]);
}

// ---------------------------------------------------------------------------------------------------
// Drawing

bool dwDisplayStatusManager::Init(swSimuManager* simu, dedDisplayFire* fireView)
{
    // Comes first because Release clears the members set below; it also takes the hook off the
    // view of an earlier Init.
    Release();
    m_simu = simu;
    m_fireView = fireView;
    // Hooked before the device is checked, so fire points are recorded even when Init answers
    // false for want of a device. A failed vertex buffer, in contrast, goes through Release and
    // unhooks the view.
    if (fireView)
        fireView->SetStatusHook(&s_OnFirePoint, this);
    sacActorManager* actors = simu ? simu->GetActorManager() : nullptr;
    // Points into the actor manager, so that manager has to outlive this use or Release must be
    // called first.
    m_active = actors ? &actors->GetActiveEntityList() : nullptr;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice() || !engine->GetVBCtrl() || !engine->GetTextureCtrl())
        return false;
    if (mgEngineBank* bank = engine->GetEngineBank())
    {
        shdBank& shaders = bank->GetShaderBank();
        kxString name("DefaultShaderObject");
        // Changes the name in place before it becomes the key, since the assignment below writes
        // over whatever that key already holds.
        shdBank::MakeUniqueName(name);
        auto shader = std::make_shared<shdShader>(shaders.GetStateTable());
        auto pass = std::make_shared<shdPass>(shaders.GetStateTable());
        pass->SetColorWriteMask("rgb");
        pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        // With the depth test always passing and depth writes off, the scene cannot hide a gauge
        // and a gauge leaves the depth buffer untouched. Overlapping quads therefore show in the
        // order they were queued.
        pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_ALWAYS);
        pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
        pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
        pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
        pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
        pass->SetRenderState(pl3DRS_LIGHTING, 0);
        // Colour comes straight from the atlas, while alpha is the atlas alpha times the vertex
        // alpha. That product is what makes the blinking of s_StyleAlpha visible.
        pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
        pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
        pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_MODULATE);
        pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
        pass->SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_DIFFUSE);
        // Point sampling keeps neighbouring atlas rows from blending into a bar's top and bottom
        // edges.
        pass->SetSamplerState(0, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT);
        pass->SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_POINT);
        pass->SetSamplerState(0, pl3DSAMP_MIPFILTER, pl3DTEXF_NONE);
        pass->SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
        pass->SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
        shader->AddPass(pass);
        shaders[name] = shader;
        m_shader = shader;
    }
    // The atlas at full size whatever the texture quality.
    mgTextureCtrl* textures = engine->GetTextureCtrl();
    textures->PushSettings();
    textures->SetSizeScale(1.0f);
    m_texture = textures->Create1(kxString(TEXTURE), 0, false);
    // Puts back the size scale in force before, so the textures loaded afterwards are not
    // affected.
    textures->PopSettings();

    // The dynamic usage is what permits the discarding lock in DrawQueued.
    const mgVBCtrl::Buffer& vertices = engine->GetVBCtrl()->CreateVB(
        VERTEX_COUNT, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, kGaugeFormat, pl3DPT_TRIANGLELIST);
    if (!vertices)
    {
        Release();
        return false;
    }
    m_vertices = vertices;
    // The buffer may arrive locked; it is unlocked here because DrawQueued takes its own lock for
    // each batch.
    if (m_vertices->GetLockPointer())
        m_vertices->Unlock();
    // Every batch uses the same quad pattern from vertex 0, so the indices are written once.
    // INDEX_COUNT has to cover six indices for every four of VERTEX_COUNT.
    m_indices = mgMakeStaticIndices(engine->GetDevice(), INDEX_COUNT, &s_FillIndices);
    m_drawCalls = 0;
    return true;
}

// Can be called repeatedly, and Init does so itself. The shown and fire-point lists survive it.
void dwDisplayStatusManager::Release()
{
    mgReleaseBatchBuffers(m_vertices, m_indices);
    m_texture.reset();
    m_shader.reset();
    m_queued.clear();
    m_simu = nullptr;
    m_active = nullptr;
    // The view holds this object as its callback argument, so it is unhooked before the pointer is
    // dropped. The view must therefore still exist when Release runs.
    if (m_fireView)
        m_fireView->SetStatusHook(nullptr, nullptr);
    m_fireView = nullptr;
}

void dwDisplayStatusManager::s_OnFirePoint(weEntity* entity, bool entered, void* user)
{
    // The user pointer is the manager that Init registered with the hook.
    auto* status = static_cast<dwDisplayStatusManager*>(user);
    if (!status || !entity)
        return;
    if (entered)
        status->AddFirePoint(entity);
    else
        status->RemoveFirePoint(entity);
}

bool dwDisplayStatusManager::ViewShowsHotPoints() const
{
    return m_fireView && m_fireView->ShowHotPoints;
}

bool dwDisplayStatusManager::ViewShowsSmokePoints() const
{
    return m_fireView && m_fireView->ShowSmokePoints;
}

// Sets the device state shared by all batches of one DrawQueued. It answers false, with nothing
// set, when the resources or the device are absent.
bool dwDisplayStatusManager::BeginDraw()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!IsReady() || !device)
        return false;
    m_indices->SetIndices();
    if (m_shader)
        m_shader->RenderPass(engine->GetDispDev(), 0);
    pl3DMatrix identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    device->SetTransform(pl3DTS_TEXTURE0, &identity);
    if (m_texture)
        m_texture->SetTexture(0);
    else
        device->SetTexture(0, nullptr);
    // Applied again after the texture is bound, so that the pass's own stage and sampler states
    // are the last ones set.
    if (m_shader)
        m_shader->RenderPass(engine->GetDispDev(), 0);
    // Without shaders the device uses its fixed pipeline, which the texture stage states of the
    // pass are written for.
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    return true;
}

// Returns the number of draw calls made. The queue is empty afterwards on every path, so quads
// that could not be drawn are dropped rather than carried into the next frame.
uint32_t dwDisplayStatusManager::DrawQueued()
{
    uint32_t calls = 0;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device || !BeginDraw())
    {
        m_queued.clear();
        return 0;
    }
    // Batches start at multiples of VERTEX_COUNT, which must itself be a multiple of four or a
    // quad would be split between two batches.
    for (size_t first = 0; first < m_queued.size(); first += VERTEX_COUNT)
    {
        const uint32_t count = uint32_t(std::min<size_t>(VERTEX_COUNT, m_queued.size() - first));
        // Discarding gives fresh memory, so a batch the device may still be reading is not
        // overwritten. When the lock fails, the remaining batches are given up.
        if (!m_vertices->Lock(0, 0, pl3DLOCK_DISCARD | pl3DLOCK_NOSYSLOCK))
            break;
        for (uint32_t i = 0; i < count; ++i)
        {
            const dwGaugeVertex& v = m_queued[first + i];
            m_vertices->SetPositionRHW(i, v.x, v.y, v.z, v.rhw);
            m_vertices->SetDiffuse(i, v.colour);
            m_vertices->SetTexCoord(i, v.u, v.v, 0);
        }
        m_vertices->Unlock();
        device->SetFVF(m_vertices->GetFVF());
        m_vertices->SetStreamSource(0);
        // Four vertices make two triangles, hence count / 2: five quads are 20 vertices and 10
        // triangles.
        m_indices->DrawIndexedPrimitive(0, 0, count, 0, count / 2, pl3DPT_TRIANGLELIST);
        ++calls;
    }
    m_drawCalls += calls;
    m_queued.clear();
    return calls;
}

// Projects the point raised by height along z and gives its pixel position. When it answers false,
// sx and sy are left as they were.
bool dwDisplayStatusManager::ProjectAnchor(mgCamera* camera, float x, float y, float z, float height, float& sx,
                                           float& sy) const
{
    mmPnt3<float> screen;
    camera->Project(mmPnt3<float>(x, y, z + height), screen);
    // A point behind the eye projects beyond 1 (its w is negative): out as well as one before the
    // near plane or past the far plane.
    if (!(screen.z > 0.0f && screen.z <= 1.0f))
        return false;
    // Project gives fractions of the viewport: 0.5 across a width of 800 becomes pixel 400.
    // Without a device the size stays 0, and the point lands at 0, 0 with the answer still true.
    float width = 0.0f, tall = 0.0f;
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->HasDevice())
    {
        const mgViewport& viewport = engine->GetViewport();
        width = float(viewport.Width);
        tall = float(viewport.Height);
    }
    sx = screen.x * width;
    sy = screen.y * tall;
    return true;
}

// Queues five quads: two background rows, life and stamina on the upper row, reserve on the lower.
// Entity and camera must not be null, which QueueEntityGauge has checked. An entity without a
// scene node, or without the component its type calls for, gets no gauge.
void dwDisplayStatusManager::QueueUnitGauge(weEntity* entity, mgCamera* camera)
{
    sbCoSimplePosition* position = PositionOf(entity);
    sgINode* node = position ? position->GetNode() : nullptr;
    if (!node)
        return;
    float top = 0.0f;
    if (entity->GetType() == sbENTITY_CIVIL)
    {
        if (!entity->GetComponent(weCOMP_SAC_CIVIL))
            return;
        top = position->GetNodeBoundingBox().max.z;
    }
    else
    {
        if (!entity->GetComponent(weCOMP_SAC_UNIT))
            return;
        auto* display = dynamic_cast<duCoUnit*>(entity->GetComponent(weCOMP_DU_UNIT));
        // Units with a display component use the height of their mesh box; the others fall back on
        // the node's bounding box.
        top = display ? display->GetMeshBoxMax().z : position->GetNodeBoundingBox().max.z;
    }
    auto* damage = dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    float life = 0.0f, stamina = 0.0f;
    const float maxLife = damage ? damage->GetMaxLifePoints() : 0.0f;
    if (maxLife > 0.0f)
    {
        // With a life maximum of 200, 150 life points give 0.75 and 50 stamina points give 0.25.
        // Without a damage state or a maximum, both bars stay empty but the gauge is still drawn.
        life = damage->GetLifePoints() / maxLife;
        // The stamina is shown against the life maximum, as the gauges always did.
        stamina = set ? set->staminaPoints / maxLife : 0.0f;
    }
    else
        kxERROR(kxERR_TRACE, "The Life max is null");
    float reserve = 0.0f;
    int32_t agent = 0;
    // The test on the maximum guards the division; a unit without a reserve shows an empty bar.
    if (set && set->reserve.reserveMax > 0.0f)
    {
        reserve = set->reserve.reservePoints / set->reserve.reserveMax;
        agent = set->reserve.fireAgent;
    }
    mmFrustum frustum;
    camera->GetFrustum(frustum);
    if (!geIsNodeInFrustum(node, frustum))
        return;
    const mmPnt3<float> anchor = node->GetWorldPosition();
    float x = 0.0f, y = 0.0f;
    if (!ProjectAnchor(camera, anchor.x, anchor.y, anchor.z, top + kAnchorRaise, x, y))
        return;
    s_AppendBackground(m_queued, 2, 1.0f, x, y);
    // The background rows meet at y, so -4 and then +4 are the middles of the upper and lower row.
    // This holds for a BAR_HEIGHT of 8; another height needs other offsets.
    y -= 4.0f;
    s_AppendBar(m_queued, life, 2, 1.0f, x, y, m_gameSeconds);
    // Stamina at or above the upper threshold is steady, between the two it blinks slowly, below
    // the lower it blinks fast on another atlas row. The upper one is tested first because such a
    // value would normally pass the lower test as well.
    int32_t staminaStyle = 5;
    if (set && stamina >= set->heatAwareStaminaPercentMax)
        staminaStyle = 3;
    else if (set && stamina >= set->heatAwareStaminaPercentMin)
        staminaStyle = 4;
    // Same row as the life bar and queued after it, so stamina is painted over life and the life
    // bar shows where stamina is shorter or faded.
    s_AppendBar(m_queued, stamina, staminaStyle, 1.0f, x, y, m_gameSeconds);
    y += 8.0f;
    const int32_t reserveStyle = agent == 1 ? 7 : agent == 3 ? 8 : agent == 4 ? 9 : 1;
    s_AppendBar(m_queued, reserve, reserveStyle, 1.0f, x, y, m_gameSeconds);
}

void dwDisplayStatusManager::QueueItemGauge(weEntity* entity, mgCamera* camera)
{
    sbCoSimplePosition* position = PositionOf(entity);
    sgINode* node = position ? position->GetNode() : nullptr;
    auto* damage = dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    if (!node || !entity->GetComponent(weCOMP_SAC_ITEM) || !damage)
        return;
    const float maxLife = damage->GetMaxLifePoints();
    const float ratio = maxLife > 0.0f ? damage->GetLifePoints() / maxLife : 0.0f;
    // The damage state's multiplier sizes background and bar alike, so they stay matched.
    const float scale = damage->GetGaugeSizeMultiplier();
    mmFrustum frustum;
    camera->GetFrustum(frustum);
    if (!geIsNodeInFrustum(node, frustum))
        return;
    const mmPnt3<float> anchor = node->GetWorldPosition();
    float x = 0.0f, y = 0.0f;
    if (!ProjectAnchor(camera, anchor.x, anchor.y, anchor.z, position->GetNodeBoundingBox().max.z + kAnchorRaise, x, y))
        return;
    s_AppendBackground(m_queued, 1, scale, x, y);
    s_AppendBar(m_queued, ratio, 10, scale, x, y, m_gameSeconds);
}

void dwDisplayStatusManager::QueuePointGauge(weEntity* entity, mgCamera* camera, bool smoke)
{
    auto* point = dynamic_cast<sfiCoPoint*>(
        entity->GetComponent(smoke ? weCOMP_SFI_SMOKE_POINT : weCOMP_SFI_HOT_POINT));
    sbCoSimplePosition* position = PositionOf(entity);
    sgINode* node = position ? position->GetNode() : nullptr;
    if (!point || !node)
        return;
    // The sign picks the style and the magnitude the length: -0.25 draws a quarter bar in style 1.
    // A maximum of 0 gives infinity, clamped to a full bar, or NaN for 0 / 0, shown as empty.
    const float ratio = point->GetIntensity() / point->GetIntensityMax();
    float value = std::fabs(ratio);
    if (!(value == value)) // not a number
        value = 0.0f;
    value = std::clamp(value, 0.0f, 1.0f);
    mmFrustum frustum;
    camera->GetFrustum(frustum);
    if (!geIsNodeInFrustum(node, frustum))
        return;
    const mmPnt3<float> anchor = node->GetWorldPosition();
    float x = 0.0f, y = 0.0f;
    if (!ProjectAnchor(camera, anchor.x, anchor.y, anchor.z, kPointRaise, x, y))
        return;
    s_AppendBackground(m_queued, 1, 1.0f, x, y);
    s_AppendBar(m_queued, value, ratio < 0.0f ? 1 : smoke ? 6 : 0, 1.0f, x, y, m_gameSeconds);
}

// Picks the gauge by entity type and holds the null checks the Queue methods rely on. In
// fire-point mode a point also needs its gauge switch and the fire view's matching option; outside
// that mode it is queued unconditionally.
void dwDisplayStatusManager::QueueEntityGauge(weEntity* entity, mgCamera* camera)
{
    if (!entity || !camera)
        return;
    switch (entity->GetType())
    {
    case sbENTITY_ITEM: QueueItemGauge(entity, camera); break;
    case sbENTITY_HOTPOINT:
        if (!firePointMode || (hotPointGauges && ViewShowsHotPoints()))
            QueuePointGauge(entity, camera, false);
        break;
    case sbENTITY_SMOKEPOINT:
        if (!firePointMode || (smokePointGauges && ViewShowsSmokePoints()))
            QueuePointGauge(entity, camera, true);
        break;
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL: QueueUnitGauge(entity, camera); break;
    default: break;
    }
}

void dwDisplayStatusManager::Draw(mgCamera* camera)
{
    if (hidden || !camera)
        return;
    const bool points =
        firePointMode && ((hotPointGauges && ViewShowsHotPoints()) || (smokePointGauges && ViewShowsSmokePoints()));
    const bool activeEmpty = !m_active || m_active->GetEntries().empty();
    // Leaves before touching the camera or the device when no list could yield a gauge.
    if (!points && m_shown.empty() && activeEmpty)
        return;
    // Quads still queued from outside a draw would otherwise appear in this frame.
    m_queued.clear();
    camera->UpdateMatrices(); // the frustum tests below read the camera's matrices
    // The two modes draw from separate lists: this one from the points the fire view reported, the
    // other from the active entities and those added by AddEntity.
    if (firePointMode)
    {
        if (!hotPointGauges && !smokePointGauges)
            return;
        for (weEntity* entity : m_firePoints)
        {
            sbCoSimplePosition* position = PositionOf(entity);
            if (position && position->GetNode())
                QueueEntityGauge(entity, camera);
        }
    }
    else
    {
        if (m_active)
            for (const sacActiveEntity& entry : m_active->GetEntries())
                if (entry.kind == 1 || entry.kind == 2 || entry.kind == 4 || entry.kind == 9)
                    QueueEntityGauge(entry.object, camera);
        for (weEntity* entity : m_shown)
            QueueEntityGauge(entity, camera);
    }
    // Taken before DrawQueued empties the queue. One unit and one item give 5 + 2 = 7 quads from
    // 28 vertices.
    m_lastQuads = uint32_t(m_queued.size() / 4);
    if (!m_queued.empty())
        DrawQueued();
}
