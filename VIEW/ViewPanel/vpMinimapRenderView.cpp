/*
 * Draws the minimap into one overlay widget and turns presses on it into camera moves, map markers
 * and unit orders. Init finds the widget and makes the drawing resources; InitMission then reads
 * the mission's map settings, hooks the widget's callbacks to this object and loads the textures;
 * Release unhooks them. One affine projection, rebuilt whenever the view size or the level
 * changes, serves the marks, the markers, the camera outline and, scaled to a quarter, the fire
 * texture. MapToWorld is its inverse for clicks. Update advances the markers and the blink and
 * pulse phases, which the draw callback then reads.
 */
#include "VIEW/ViewPanel/vpMinimapRenderView.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgIDrawShaders.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3OrderSink.h"
#include "VIEW/ViewPanel/vpMissionText.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpUnitPanelSupport.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

namespace
{
constexpr mgVertexFormat kColourFormat = 0x20; // x y z rhw, diffuse
constexpr uint32_t kVertexBytes = 20;
constexpr uint32_t kTextureFormat = 10; // 32-bit colour with alpha
// Has the colour bits of kFireBurning with alpha 0, so a filtered mix of a clear and a burning
// texel changes in opacity and keeps its orange.
constexpr uint32_t kFireClear = 0x00FF4000u;  // orange, transparent (bytes B G R A)
constexpr uint32_t kFireBurning = 0xFFFF4000u; // orange, opaque
// The bytes a marker's block takes, for the count check before reading them.
constexpr uint32_t kFocusBytes = 4 + 1 + 4 + 1 + 4 + 4 + 1 + 8 + 8 + 4;

struct Vertex
{
    float x, y, z, rhw;
    mgColor diffuse;
};
// Mark copies whole Vertex arrays into the locked buffer byte for byte, so padding or an added
// member would shift the vertices the device reads.
static_assert(sizeof(Vertex) == kVertexBytes);

// Looked up again at each draw, not kept, so no pointer to a simulation outlives it here. Null
// without a cursor manager; callers must test the result.
swSimuManager* Simulation()
{
    v3CursorManager* cursors = vpPanelAction::s_GetCursorManager();
    return cursors ? cursors->GetContext().simu : nullptr;
}

// Reads the position used for display. On false, for a null entity or one without a position
// component, x and y are left as they were.
bool DisplayPosition(const weEntity* entity, float& x, float& y)
{
    const auto* position = entity ? static_cast<const sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION))
                                  : nullptr;
    if (!position)
        return false;
    sbSPosition pose;
    position->GetGraphicPosition(pose);
    x = pose.position.x;
    y = pose.position.y;
    return true;
}

// Whether the entity's figure is drawn in the 3D view: a drawable scene node neither hidden nor faded
// by its visibility controller to 0.5 or below. An entity without a drawable node counts as shown.
bool FigureShown(const weEntity* entity)
{
    // The entity must not be null here. The node's class is tested before the cast, because a node
    // that is no sgGraphic has no hidden state to ask for.
    const auto* position = static_cast<const sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    const sgINode* node = position ? position->GetNode() : nullptr;
    return !node || !node->IsKindOf(sgCLASS_GRAPHIC) || !static_cast<const sgGraphic*>(node)->IsHidden();
}

// p (row vector, w = 1) times m, then divided by w when w is not 0.
mmPnt3<float> Transform(const mmMatrix44& m, float x, float y, float z)
{
    float out[4];
    for (int j = 0; j < 4; ++j)
        out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
    // The division undoes the perspective when clip space is taken back to view space. A w of 0
    // would give infinities, so the undivided values are returned then.
    if (out[3] != 0.0f)
        return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
    return {out[0], out[1], out[2]};
}
} // namespace

vpMinimapRenderView::vpMinimapRenderView()
    : vbaPanel(ID, "PANEL_MINIMAP_RENDERVIEW")
{
}

// The widget may be gone with its manager by now: Release takes the callbacks back.
vpMinimapRenderView::~vpMinimapRenderView() = default;

// Once the widget is found, further calls change nothing, the camera manager included, until
// Release clears m_widget. Returns true even when the widget or the engine is missing; the drawing
// code tests for both.
bool vpMinimapRenderView::Init(v3CameraManager* cameras)
{
    if (m_widget)
        return true;
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    m_widget = widgets ? widgets->FindWidget(WIDGET) : nullptr;
    m_cameras = cameras;
    // The widget's size must be known before InitMission, which derives the fire texture's size
    // from it.
    if (m_widget)
        SetViewSize(m_widget->GetWidth(), m_widget->GetHeight());
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // The buffer and the shader are kept through Release, so a second Init makes just what is
    // still missing.
    if (engine && engine->GetVBCtrl() && !m_buffer)
    {
        // Six vertices per rectangle, as two separate triangles. The buffer is write-only and
        // dynamic because DrawMarks rewrites it at each draw.
        m_buffer = engine->GetVBCtrl()->CreateVB(BATCH_RECTANGLES * 6, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY,
                                                 kColourFormat, pl3DPT_TRIANGLELIST);
        // Left unlocked here, so that DrawMarks can take its own lock.
        if (m_buffer)
            m_buffer->Unlock();
    }
    // Vertex colour and alpha, blended with the source alpha, no alpha test, no culling: the
    // screen-space drawer's coloured shader is exactly that.
    if (engine && engine->GetDrawShaders() && !m_shader)
        m_shader = engine->GetDrawShaders()->MakeShader(mgIDrawShaders::COLOUR_2D);
    return true;
}

// An empty view gets inverse sizes of 0, so MapToWorld multiplies by 0 where it would otherwise
// divide by 0. Marker places are not recomputed here; SetLevel does that.
void vpMinimapRenderView::SetViewSize(float width, float height)
{
    m_width = std::max(width, 0.0f);
    m_height = std::max(height, 0.0f);
    m_invWidth = m_width > 0.0f ? 1.0f / m_width : 0.0f;
    m_invHeight = m_height > 0.0f ? 1.0f / m_height : 0.0f;
    UpdateProjection();
}

// The map is a square whose side is the longer world side, with the shorter one centred in it. For
// a world of 40000 by 60000 the side is 60000 and offset x is -10000, so on a map 200 wide x = 0
// lands at u = 33.3 and x = 40000 at u = 166.7.
void vpMinimapRenderView::SetLevel(float sizeX, float sizeY, int32_t orientation)
{
    // An orientation outside 0 to 3 counts as north up, so the switches below need no error case.
    m_orientation = orientation >= 0 && orientation <= 3 ? orientation : 0;
    m_worldX = std::max(sizeX, 0.0f);
    m_worldY = std::max(sizeY, 0.0f);
    if (m_worldY > m_worldX)
    {
        m_offsetX = (m_worldY - m_worldX) * -0.5f;
        m_offsetY = 0.0f;
        m_side = m_worldY;
    }
    else
    {
        m_offsetY = (m_worldX - m_worldY) * -0.5f;
        m_offsetX = 0.0f;
        m_side = m_worldX;
    }
    // A level without size gets an inverse of 0: the projection then sends every point to one
    // place and nothing divides by 0.
    m_invSide = m_side > 0.0f ? 1.0f / m_side : 0.0f;
    UpdateProjection();
    // Markers keep their map position between draws, so a new projection has to be applied to each
    // of them here.
    for (auto& focus : m_focus)
        Place(*focus);
}

void vpMinimapRenderView::UpdateProjection()
{
    // a = (x - offset x) / side runs west to east, b = (y - offset y) / side south to north.
    const float w = m_width * m_invSide, h = m_height * m_invSide;
    // With offset x = -10000 and side 60000, ax is 0.1667: the world's origin lies a sixth of the
    // side in from the square's west edge.
    const float ax = -m_offsetX * m_invSide, by = -m_offsetY * m_invSide; // a and b at the world's origin
    Projection& p = m_toMap;
    switch (m_orientation)
    {
    // The four cases must stay the exact inverses of those in MapToWorld; otherwise a click would
    // land elsewhere than the spot shown under the mouse.
    case 1: // a quarter turn clockwise: north to the right (u = b, v = a)
        p = {0.0f, w, by * m_width, h, 0.0f, ax * m_height};
        break;
    case 2: // half a turn: north down (u = 1 - a, v = b)
        p = {-w, 0.0f, m_width - ax * m_width, 0.0f, h, by * m_height};
        break;
    case 3: // three quarters: north to the left (u = 1 - b, v = 1 - a)
        p = {0.0f, -w, m_width - by * m_width, -h, 0.0f, m_height - ax * m_height};
        break;
    default: // north up (u = a, v = 1 - b)
        p = {w, 0.0f, ax * m_width, 0.0f, -h, m_height - by * m_height};
        break;
    }
}

// The fire texture has a quarter of the map's size in both directions, so all six coefficients
// scale by 0.25: a point at u = 100 falls in texel column 25.
vpMinimapRenderView::Projection vpMinimapRenderView::GetTexelProjection() const
{
    const Projection& p = m_toMap;
    return {p.ux * 0.25f, p.uy * 0.25f, p.u0 * 0.25f, p.vx * 0.25f, p.vy * 0.25f, p.v0 * 0.25f};
}

// The result is relative to the minimap's top left corner; callers add m_originX and m_originY for
// the screen. It is not clamped, so points outside the world give places outside the map.
void vpMinimapRenderView::WorldToMap(float x, float y, float& u, float& v) const
{
    u = m_toMap.ux * x + m_toMap.uy * y + m_toMap.u0;
    v = m_toMap.vx * x + m_toMap.vy * y + m_toMap.v0;
}

void vpMinimapRenderView::MapToWorld(float u, float v, float& x, float& y) const
{
    // Fractions of the map, 0 to 1 for a point within it; the switch turns them back into the west
    // to east and south to north fractions.
    const float s = u * m_invWidth, t = v * m_invHeight;
    float a = 0.0f, b = 0.0f;
    switch (m_orientation)
    {
    case 1: a = t, b = s; break;
    case 2: a = 1.0f - s, b = t; break;
    case 3: a = 1.0f - t, b = 1.0f - s; break;
    default: a = s, b = 1.0f - t; break;
    }
    // The clamp brings clicks in the empty strips beside a world that is not square to its nearest
    // edge. With a side of 60000 and offset x of -10000, u = 0 gives -10000 and so x = 0.
    x = std::clamp(a * m_side + m_offsetX, 0.0f, m_worldX);
    y = std::clamp(b * m_side + m_offsetY, 0.0f, m_worldY);
}

void vpMinimapRenderView::InitMission()
{
    const kxString name = vpMissionString("MISSION", "Minimap");
    // A mission that names no picture has no minimap: the function ends before any callback is
    // hooked, and Draw finds nothing to show.
    m_missionMap = !name.IsEmpty();
    if (!m_missionMap)
        return;
    // A picture name stays below the overlay textures' folder.
    const char* text = name.GetText();
    // The name goes into a file path below, so parent steps, a leading separator and a drive colon
    // are refused before it is used.
    if (std::strstr(text, "..") || text[0] == '/' || text[0] == '\\' || std::strchr(text, ':'))
    {
        kxERROR(kxERR_FAILED, "Minimap : invalid minimap name \"%s\"", text);
        m_missionMap = false;
        return;
    }
    // Cells of 100 cm.
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    const float sizeX = settings ? static_cast<float>(settings->gridSizeX) * 100.0f : 0.0f;
    const float sizeY = settings ? static_cast<float>(settings->gridSizeY) * 100.0f : 0.0f;
    // Has to come before the test of m_side below, which is what it computes.
    SetLevel(sizeX, sizeY, settings ? static_cast<int32_t>(settings->minimapOrientation) : 0);
    if (m_side <= 0.0f)
    {
        kxERROR(kxERR_FAILED, "Minimap : the mission has no grid size, no minimap is shown");
        m_missionMap = false;
        return;
    }
    if (m_widget)
    {
        // The callbacks must exist before they are filled in. Both handlers are static and get
        // back to this object through drawCustomUser, the value Release compares before it
        // unhooks.
        m_widget->CreateCallbacks();
        m_widget->GetCallbacks()->onButtonDown = &s_OnButtonDown;
        m_widget->GetCallbacks()->onDrawCustomUser = &s_OnDraw;
        m_widget->GetCallbacks()->drawCustomUser = reinterpret_cast<intptr_t>(this);
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    if (!textures)
        return;
    // Drops the textures of an earlier mission and marks the fire layer unfilled, so the next draw
    // writes the new texture whatever the last points were.
    ClearTextures();
    // The size scale of 1 holds for these textures alone: PopSettings puts the former settings
    // back, so no return may come between the two.
    textures->PushSettings();
    textures->SetSizeScale(1.0f);
    char path[512];
    std::snprintf(path, sizeof(path), "Data\\Overlay\\Textures\\%s.tga", name.GetText());
    m_background = textures->Create2(kxString(path), kxString("@ 255 255 255 255"), 1, false);
    // Matches GetTexelProjection: a map 200 wide gets 50 texels. The minimum of 1 keeps a tiny or
    // empty widget from asking for a texture without size.
    const uint32_t fireW = std::max(1u, static_cast<uint32_t>(m_width) / 4);
    const uint32_t fireH = std::max(1u, static_cast<uint32_t>(m_height) / 4);
    m_fireLayer = textures->CreateDynamicUnique(fireW, fireH, kTextureFormat, 1, false);
    m_instantTexture = textures->Create1(kxString(INSTANT_TEXTURE), 1, false);
    m_objectiveTexture = textures->Create1(kxString(OBJECTIVE_TEXTURE), 1, false);
    textures->PopSettings();
}

void vpMinimapRenderView::ClearTextures()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    for (auto* texture : {&m_background, &m_fireLayer, &m_instantTexture, &m_objectiveTexture})
    {
        // The controller is told while the pointer is still held; reset then gives up this
        // object's own reference, with or without an engine.
        if (textures && *texture)
            textures->Remove(texture->get());
        texture->reset();
    }
    m_fireLayerFilled = false;
}

void vpMinimapRenderView::Release()
{
    if (m_missionMap)
        ClearTextures();
    m_missionMap = false;
    RemoveAllFocus();
    // Unhooks only while the widget still carries this object, so that callbacks since given to
    // another user stay in place.
    if (m_widget && m_widget->GetCallbacks() &&
        m_widget->GetCallbacks()->drawCustomUser == reinterpret_cast<intptr_t>(this))
    {
        m_widget->GetCallbacks()->onDrawCustomUser = nullptr;
        m_widget->GetCallbacks()->drawCustomUser = 0;
        m_widget->GetCallbacks()->onButtonDown = nullptr;
    }
    m_widget = nullptr; // found again by the next Init
}

void vpMinimapRenderView::Update(const cglSFrameInfo* frame)
{
    const float dt = frame ? frame->dt : 0.0f;
    const float t = frame ? frame->realTime : 0.0f;
    // A cycle of one second: marks of damaged entities show their darker colour in its first half.
    // The remainder keeps the timer small, so it loses no precision in a long game.
    m_blinkTimer = std::fmod(m_blinkTimer + dt, 1.0f);
    m_blinkPhase = m_blinkTimer < 0.5f;
    // A sine of the real time moved into 0 to 1, one swing a second; DrawFireLayer turns it into
    // opacity.
    m_pulse = (std::sin(2.0f * std::numbers::pi_v<float> * t) + 1.0f) * 0.5f;
    for (size_t i = 0; i < m_focus.size();)
    {
        vpMinimapFocus& focus = *m_focus[i];
        focus.elapsed += dt;
        // Only temporary markers run out by time; an objective's marker ages too, but just for its
        // animation.
        if (focus.temporary && focus.elapsed > focus.lifetime)
            focus.expired = true;
        if (!focus.expired)
        {
            ++i;
            continue;
        }
        // The last marker fills the gap and i stays, so the loop handles that marker next and each
        // one ages exactly once per call. The order of the list is not kept.
        m_focus[i] = std::move(m_focus.back());
        m_focus.pop_back();
    }
}

// Markers.

void vpMinimapRenderView::Place(vpMinimapFocus& focus) const
{
    WorldToMap(focus.x, focus.y, focus.mapX, focus.mapY);
}

// The new marker goes to the end of the list, which AddPingFocus relies on. Its map position is
// computed at once, as DrawMarkers does no projection itself.
uint32_t vpMinimapRenderView::Add(float x, float y, bool temporary, float lifetime)
{
    auto focus = std::make_unique<vpMinimapFocus>();
    focus->id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1; // 0 stays "no marker"
    focus->temporary = temporary;
    focus->lifetime = lifetime;
    focus->x = x;
    focus->y = y;
    Place(*focus);
    m_focus.push_back(std::move(focus));
    return m_focus.back()->id;
}

uint32_t vpMinimapRenderView::AddInstantFocus(float x, float y, float lifetime)
{
    return Add(x, y, true, lifetime);
}

uint32_t vpMinimapRenderView::AddPingFocus(float x, float y, float lifetime)
{
    const uint32_t id = Add(x, y, true, lifetime);
    // Valid because Add has just appended this marker and nothing came between.
    vpMinimapFocus& focus = *m_focus.back();
    focus.tinted = true;
    for (mgColor& colour : focus.colours)
        colour = mgColor(0, 0, 255, 255);
    return id;
}

uint32_t vpMinimapRenderView::AddObjectiveFocus(float x, float y)
{
    // Not temporary, so the lifetime is unused and the marker stays until it is removed by id or
    // with all the others.
    return Add(x, y, false, 0.0f);
}

void vpMinimapRenderView::UpdateFocusPos(uint32_t id, float x, float y)
{
    for (auto& focus : m_focus)
        if (focus->id == id)
        {
            focus->x = x;
            focus->y = y;
            // The cached map position must follow the world position, or the marker would be drawn
            // at its old place. An unknown id changes nothing.
            Place(*focus);
            return;
        }
}

void vpMinimapRenderView::RemoveFocus(uint32_t id)
{
    for (auto& focus : m_focus)
        if (focus->id == id)
        {
            // Moving the last marker here frees the removed one. The return has to follow, since
            // the loop's iterators do not survive pop_back.
            focus = std::move(m_focus.back());
            m_focus.pop_back();
            return;
        }
}

void vpMinimapRenderView::RemoveAllFocus()
{
    m_focus.clear();
}

// The list keeps ownership. The marker itself does not move when the list grows or is reordered,
// so the pointer holds until that marker is removed. Null for an unknown id.
const vpMinimapFocus* vpMinimapRenderView::FindFocus(uint32_t id) const
{
    for (const auto& focus : m_focus)
        if (focus->id == id)
            return focus.get();
    return nullptr;
}

// One path for loading and saving: each Move call reads or writes according to the stream's
// direction, so the order of the calls is the format. On false while loading, the markers read so
// far stay in the list.
bool vpMinimapRenderView::Serialize(kxStreamIO& stream, uint32_t)
{
    const bool reading = stream.GetDirection() == 1;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    uint32_t count = GetFocusCount();
    if (!stream.Move(count))
        return false;
    if (reading)
    {
        RemoveAllFocus();
        // Checks the stored count against what the stream can still give, so that a damaged count
        // fails here and does not start a long run of allocations.
        if (!stream.CanRead(kFocusBytes, count, "minimap markers"))
            return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        std::unique_ptr<vpMinimapFocus> loaded;
        // Loading fills a new marker that joins the list only after its whole record was read;
        // saving goes straight to the existing one.
        vpMinimapFocus* focus = reading ? (loaded = std::make_unique<vpMinimapFocus>()).get() : m_focus[i].get();
        uint8_t focusStored = FOCUS_VERSION;
        if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, FOCUS_VERSION, &focusStored) ||
            !stream.Move(focus->id) || !stream.MoveBool(focus->temporary) || !stream.Move(focus->lifetime) ||
            !stream.Move(focus->elapsed) || !stream.MoveBool(focus->expired) || !stream.Move(focus->mapX) ||
            !stream.Move(focus->mapY) || !stream.Move(focus->x) || !stream.Move(focus->y) ||
            !wbSerializeTag(stream, wbTAG_END))
            return false;
        // With m_nextId at 1 and loaded ids 3 and 7, the next new marker gets 8. An id of
        // UINT32_MAX is left out, since adding 1 would wrap to 0, the value for no marker.
        if (reading)
        {
            // New markers take ids past every loaded one, so that no two markers share an id.
            if (focus->id >= m_nextId && focus->id != UINT32_MAX)
                m_nextId = focus->id + 1;
            m_focus.push_back(std::move(loaded));
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}

// Input.

bool vpMinimapRenderView::OnClick(int32_t button, float mouseX, float mouseY)
{
    float x = 0.0f, y = 0.0f;
    // The mouse is in screen coordinates, so the map's corner is taken off first. The world point
    // is clamped, so an order always aims inside the level.
    MapToWorld(mouseX - m_originX, mouseY - m_originY, x, y);
    v3OrderSink* orders = vpUnitPanel::Orders(vpPanelAction::s_GetCursorManager());
    if (button == 0)
    {
        const vbaServices* services = vbaServices::s_GetInstance();
        // Button 0 with shift places a marker through the order sink; without shift it moves the
        // camera, and then only if the play camera is the current one.
        if (services && services->GetInput().shift)
        {
            if (orders)
                orders->AddMapFocus(mmPnt2<float>(x, y));
        }
        else if (m_cameras && m_cameras->GetCurrentIndex() == v3CameraManager::PLAY_INDEX)
        {
            // The index alone does not prove the type, hence the checked cast before the move.
            if (auto* play = dynamic_cast<v3CamPlay*>(m_cameras->GetCurrentCamera()))
                play->MoveToPoint(x, y);
        }
    }
    else if (button == 1)
    {
        // Button 1 sends the selected units to the point, at height 0; nothing happens with an
        // empty selection or without an order sink.
        const kxVector<uint32_t> selection = vpUnitPanel::Selection();
        if (!selection.empty() && orders)
            orders->CmdMoveTo(selection, mmPnt3<float>(x, y, 0.0f), 0);
    }
    // True also when nothing was done, so the caller sees a press on the minimap as handled.
    return true;
}

bool vpMinimapRenderView::s_OnButtonDown(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state)
{
    auto* self = widget && widget->GetCallbacks()
                     ? reinterpret_cast<vpMinimapRenderView*>(widget->GetCallbacks()->drawCustomUser)
                     : nullptr;
    if (self)
    {
        // Refreshed for the press itself, so it is measured from where the widget is now and not
        // from where it was last drawn.
        self->m_originX = widget->GetScreenX();
        self->m_originY = widget->GetScreenY();
        self->OnClick(static_cast<int32_t>(action), static_cast<float>(state.x), static_cast<float>(state.y));
    }
    return true;
}

// Drawing.

void vpMinimapRenderView::s_OnDraw(moWidget*, intptr_t user)
{
    if (auto* self = reinterpret_cast<vpMinimapRenderView*>(user))
        self->Draw();
}

// Clears the layer, then sets the one texel under each point. It touches no member, so the same
// arguments give the same picture, which lets DrawFireLayer skip the call when they have not
// changed. The pitch is in texels and may exceed the width.
void vpMinimapRenderView::s_FillFireLayer(uint32_t* texels, uint32_t pitchTexels, uint32_t width, uint32_t height,
                                          const float* points, uint32_t pointCount, const Projection& p)
{
    // Four texels or four points at a time, in the compiler's generic vectors (SSE on x86, NEON on ARM,
    // plain code elsewhere): one path on every machine, in the vector built-ins both GCC and clang take.
    using Float4 = float __attribute__((vector_size(16)));
    using Int4 = int32_t __attribute__((vector_size(16)));
    const Int4 clear = {int32_t(kFireClear), int32_t(kFireClear), int32_t(kFireClear), int32_t(kFireClear)};
    for (uint32_t row = 0; row < height; ++row)
    {
        uint32_t* line = texels + size_t(row) * pitchTexels;
        uint32_t column = 0;
        // Copied with memcpy because a row need not start on a 16-byte boundary.
        for (; column + 4 <= width; column += 4)
            std::memcpy(line + column, &clear, sizeof clear);
        for (; column < width; ++column)
            line[column] = kFireClear;
    }
    // Texel offsets are computed in int32: a layer is a few hundred texels a side and no device makes one of
    // 2^30 texels a side or 2^31 in all, so these bounds never cut a texel off.
    constexpr uint32_t kMaxSide = 1u << 30;
    // A point's offset is row * pitch + column. Rows that could take it past INT32_MAX are left
    // out of the bounds test below; the maximum of 1 avoids dividing by 0.
    const uint32_t maxRows = std::min(height, uint32_t(INT32_MAX / std::max(pitchTexels, 1u)));
    const auto w = static_cast<float>(std::min(width, kMaxSide)), h = static_cast<float>(std::min(maxRows, kMaxSide));
    const auto splat = [](float f) { return Float4{f, f, f, f}; };
    const Float4 ux = splat(p.ux), uy = splat(p.uy), u0 = splat(p.u0), vx = splat(p.vx), vy = splat(p.vy),
                 v0 = splat(p.v0), zero = splat(0.0f), right = splat(w), bottom = splat(h);
    const auto pitch = static_cast<int32_t>(std::min(pitchTexels, uint32_t(INT32_MAX)));
    const Int4 pitches = {pitch, pitch, pitch, pitch}, outside = {-1, -1, -1, -1};
    // Eight floats: four (x, y) points.
    const auto fillFour = [&](const float* pairs) {
        Float4 a, b;
        std::memcpy(&a, pairs, sizeof a);
        std::memcpy(&b, pairs + 4, sizeof b);
        // Sorts the pairs by axis: x0 y0 x1 y1 and x2 y2 x3 y3 become x0 x1 x2 x3 and y0 y1 y2 y3.
        const Float4 x = __builtin_shufflevector(a, b, 0, 2, 4, 6), y = __builtin_shufflevector(a, b, 1, 3, 5, 7);
        // The formula of WorldToMap for four points at once, in texels.
        const Float4 u = ux * x + uy * y + u0, v = vx * x + vy * y + v0;
        // NaN fails every test.
        const Int4 inside = (u >= zero) & (v >= zero) & (u < right) & (v < bottom);
        // Only points inside are converted, so no conversion overflows; the others get offset -1.
        const Int4 columns = __builtin_convertvector(inside ? u : zero, Int4);
        const Int4 rows = __builtin_convertvector(inside ? v : zero, Int4);
        // With a pitch of 64, a point in row 3 and column 5 gets offset 3 * 64 + 5 = 197.
        const Int4 offsets = inside ? rows * pitches + columns : outside;
        // Offsets are scattered, so each lane is stored by itself. Two points in the same texel
        // write the same value, so their order does not matter.
        const auto write = [&](int k) {
            if (offsets[k] >= 0)
                texels[offsets[k]] = kFireBurning;
        };
        write(0);
        write(1);
        write(2);
        write(3);
    };
    uint32_t i = 0;
    // Ten points make two full groups here and leave two for the padded group below.
    for (; i + 4 <= pointCount; i += 4)
        fillFour(points + size_t(i) * 2);
    if (i < pointCount)
    {
        // The last one to three points, padded with NaN points that land nowhere.
        float last[8];
        // Filling first and copying after leaves NaN in the unused pairs; reading on past the last
        // point would leave the array.
        std::fill_n(last, 8, std::numeric_limits<float>::quiet_NaN());
        std::copy_n(points + size_t(i) * 2, size_t(pointCount - i) * 2, last);
        fillFour(last);
    }
}

void vpMinimapRenderView::Draw()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
    if (!m_widget || !draw || !HasMinimap())
        return;
    // Kept for the drawing steps below, which work in screen coordinates, and for OnClick.
    m_originX = m_widget->GetScreenX();
    m_originY = m_widget->GetScreenY();
    const float z = m_widget->GetDepth();
    if (m_background)
        draw->DrawTextureRegion({0.0f, 0.0f, m_width + 1.0f, m_height + 1.0f},
                                {m_originX, m_originY, m_width + 1.0f, m_height + 1.0f}, z, m_background.get(), nullptr);

    // Everything below is clipped to the minimap.
    const mgViewport saved = engine->GetViewport();
    mgViewport clip = saved;
    // The viewport's corner is unsigned, so a widget partly off the screen is cut at 0 before the
    // conversion. At origin -20 with width 200, left is 0 and right is 181, which gives a clip 181
    // wide.
    const float left = std::max(m_originX, 0.0f), top = std::max(m_originY, 0.0f);
    clip.X = static_cast<uint32_t>(left);
    clip.Y = static_cast<uint32_t>(top);
    const float right = std::min(m_originX + m_width + 1.0f, static_cast<float>(saved.X + saved.Width));
    const float bottom = std::min(m_originY + m_height + 1.0f, static_cast<float>(saved.Y + saved.Height));
    // Nothing of the map is on the screen. Leaving here is possible because the viewport has not
    // been changed yet.
    if (right <= left || bottom <= top)
        return;
    clip.Width = static_cast<uint32_t>(right - left);
    clip.Height = static_cast<uint32_t>(bottom - top);
    clip.MinZ = 0.0f;
    clip.MaxZ = 1.0f;
    engine->SetViewport(clip);
    // The order is the stacking: fire lies under the camera outline, then come units and
    // civilians, then markers, and supply items on top.
    DrawFireLayer();
    DrawCameraView();
    DrawMarks();
    DrawMarkers();
    DrawSupplyItems();
    // Whatever is drawn after the minimap needs the full viewport again, so no step above may
    // leave the function once the clip is set.
    engine->SetViewport(saved);
}

void vpMinimapRenderView::DrawFireLayer()
{
    if (!m_fireLayer)
        return;
    // Emptied but not freed, as the list is gathered anew at each draw: x and y in turn, two
    // floats per point.
    m_firePoints.clear();
    const swSimuManager* simu = Simulation();
    if (const sfiFireManager* fire = simu ? simu->GetFireManager() : nullptr)
        for (sfiCoPoint* point : fire->GetActiveHotPoints())
        {
            if (!point->IsHot() || static_cast<const sfiCoHotPoint*>(point)->IsSleeping())
                continue;
            mmPnt3<float> p;
            if (!point->GetPointPosition(p))
                continue;
            m_firePoints.push_back(p.x);
            m_firePoints.push_back(p.y);
        }
    const Projection projection = GetTexelProjection();
    // Locking and writing the texture is the costly part, so it happens only for a new texture,
    // other points or another projection; otherwise the last contents are drawn again.
    if (!m_fireLayerFilled || m_firePoints != m_filledPoints || projection != m_filledProjection)
    {
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        // After a failed lock the layer is not drawn this time. The remembered points and
        // projection stay as they were, so the next draw tries again.
        if (!m_fireLayer->LockSurface(0, bits, pitch, desc))
            return;
        // The pitch comes in bytes and is divided by the 4 bytes of a texel.
        s_FillFireLayer(static_cast<uint32_t*>(bits), pitch / 4, desc.width, desc.height, m_firePoints.data(),
                        static_cast<uint32_t>(m_firePoints.size() / 2), projection);
        m_fireLayer->UnlockSurface();
        m_filledPoints = m_firePoints;
        m_filledProjection = projection;
        m_fireLayerFilled = true;
    }
    // The opacity swings from 128 to 255: a pulse of 0 gives 128, 0.5 gives 128 + 63 = 191 and 1
    // gives 255. The fire never fades out entirely.
    const auto alpha = static_cast<uint8_t>(128 - static_cast<int32_t>(m_pulse * -127.0f));
    const mgColor corners[4] = {{255, 255, 255, alpha}, {255, 255, 255, alpha}, {255, 255, 255, alpha},
                                {255, 255, 255, alpha}};
    mgEngineDx::s_GetEngine()->GetDraw2D()->DrawTexture({m_originX, m_originY, m_width + 1.0f, m_height + 1.0f},
                                                        m_widget->GetDepth(), m_fireLayer.get(), false, corners);
}

void vpMinimapRenderView::DrawCameraView()
{
    v3Camera* current = m_cameras ? m_cameras->GetCurrentCamera() : nullptr;
    if (!current)
        return;
    const mgCamera* camera = current->GetCamera();
    mmMatrix44 inverseProjection, inverseView;
    // Without both inverses the screen's corners cannot be taken back to the world, so no outline
    // is drawn.
    if (!inverseProjection.SetInverse(camera->projection) || !inverseView.SetInverse(camera->view))
        return;
    mmPnt2<float> ground[5];
    const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        // Each screen corner becomes a line through the world: its points at depth 0 and depth 1
        // go back through the projection, then through the view.
        const mmPnt3<float> nearView = Transform(inverseProjection, corners[i][0], corners[i][1], 0.0f);
        const mmPnt3<float> farView = Transform(inverseProjection, corners[i][0], corners[i][1], 1.0f);
        const mmPnt3<float> nearPoint = Transform(inverseView, nearView.x, nearView.y, nearView.z);
        const mmPnt3<float> farPoint = Transform(inverseView, farView.x, farView.y, farView.z);
        const float dz = nearPoint.z - farPoint.z;
        // The share of the way from the near to the far point at which the height is 0. From
        // height 1000 to -3000 it is 1000 / 4000 = 0.25, so x runs from 0 to 2000 if the far point
        // is at 8000. A level line never meets the ground and gets a huge share instead of a
        // division by 0.
        const float t = dz != 0.0f ? nearPoint.z / dz : 1e20f;
        const float x = nearPoint.x + (farPoint.x - nearPoint.x) * t;
        const float y = nearPoint.y + (farPoint.y - nearPoint.y) * t;
        float u = 0.0f, v = 0.0f;
        WorldToMap(x, y, u, v);
        ground[i] = {m_originX + u, m_originY + v};
    }
    // The first corner again, to close the outline.
    ground[4] = ground[0];
    mgEngineDx::s_GetEngine()->GetDraw2D()->DrawPolyline(ground, 5, m_widget->GetDepth(), mgColor(255, 255, 0, 255));
}

// Adds one rectangle to the batch; the arguments are its centre and half its sides. Needs the lock
// DrawMarks took: without one, m_write is null and the mark is dropped.
void vpMinimapRenderView::Mark(float x, float y, float halfW, float halfH, const mgColor& colour)
{
    if (!m_write)
        return;
    const float z = m_widget->GetDepth();
    // Rounded outwards to whole pixels. A centre of 50.3 with a half width of 2 covers 48 to 53,
    // one of exactly 50 covers 48 to 52.
    const float x0 = std::floor(x - halfW), y0 = std::floor(y - halfH);
    const float x1 = std::ceil(x + halfW), y1 = std::ceil(y + halfH);
    const Vertex v[6] = {{x0, y0, z, 1.0f, colour}, {x1, y0, z, 1.0f, colour}, {x0, y1, z, 1.0f, colour},
                         {x0, y1, z, 1.0f, colour}, {x1, y0, z, 1.0f, colour}, {x1, y1, z, 1.0f, colour}};
    std::memcpy(m_write, v, sizeof(v));
    m_write += sizeof(v);
    // A full batch is drawn at once, and the buffer is locked again with its old contents
    // discarded, so the number of marks has no limit. Flush has set the count back to 0.
    if (++m_markCount == BATCH_RECTANGLES)
    {
        Flush();
        m_write = static_cast<uint8_t*>(m_buffer->Lock(0, BATCH_RECTANGLES * 6, pl3DLOCK_DISCARD));
    }
}

void vpMinimapRenderView::Flush()
{
    if (!m_buffer || !m_write)
        return;
    // Unlocked even without marks, since the lock was taken before it was known whether there
    // would be any.
    m_buffer->Unlock();
    m_write = nullptr;
    if (m_markCount == 0)
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (m_shader && engine->GetDrawShaders())
        engine->GetDrawShaders()->RunPass(*m_shader);
    m_buffer->SetStreamSource(0);
    if (pl3DDevice* device = engine->GetDevice())
        device->SetFVF(m_buffer->GetFVF());
    // Two triangles per rectangle, matching the six vertices Mark writes.
    m_buffer->DrawPrimitive(0, m_markCount * 2);
    m_markCount = 0;
}

void vpMinimapRenderView::DrawMarks()
{
    swSimuManager* simu = Simulation();
    const sacActorManager* actors = simu ? simu->GetActorManager() : nullptr;
    if (!actors || !m_buffer)
        return;
    // Starts an empty batch. From the lock on, the function must reach Flush at its end, so the
    // loop skips actors with continue and never returns.
    m_markCount = 0;
    m_write = static_cast<uint8_t*>(m_buffer->Lock(0, BATCH_RECTANGLES * 6, pl3DLOCK_DISCARD));
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    const int32_t localPlayer = settings ? settings->localPlayer : 0;
    const mgColor black(0, 0, 0, 255);
    for (const sacCoSimuActor* actor : actors->GetSimulatedActors())
    {
        const weEntity* entity = actor ? actor->GetEntity() : nullptr;
        // Entities out of the level (the units of a fire station still on its way, those a script hid)
        // wait at the world's origin: they have no place on the map.
        if (!entity || simu->GetHiddenEntities().IsHidden(entity->GetUID()))
            continue;
        float x = 0.0f, y = 0.0f;
        if (!DisplayPosition(entity, x, y))
            continue;
        float u = 0.0f, v = 0.0f;
        WorldToMap(x, y, u, v);
        u += m_originX;
        v += m_originY;
        const sacCoDamageState* damage = vpUnitPanel::DamageOf(entity);
        // Damage taken in the current tick shows the darker colour during the first half of each
        // blink second.
        const bool blinking = damage && damage->GetDamagedThisTick() != 0 && m_blinkPhase;
        if (const sacCoUnit* unit = vpUnitPanel::UnitOf(entity))
        {
            // Units are left out when they are fakes, dead, riding in something or below one life
            // point.
            if (unit->IsFakeUnit() || actor->GetVitalState() == sacVITAL_DEAD)
                continue;
            const sacUnitCapacitiesSet* set = vpUnitPanel::UnitSetOf(entity);
            if (set && set->IsEmbarked())
                continue;
            if (damage && damage->GetLifePoints() < 1.0f)
                continue;
            // The local player's units are opaque, other players' paler and half transparent. A
            // unit with commands waiting has another colour than an idle one.
            const bool own = unit->GetOwner() == localPlayer;
            const iacCoCommandStack* stack = vpUnitPanel::CommandsOf(entity);
            const bool busy = stack && !stack->IsEmpty();
            mgColor colour;
            if (blinking)
                colour = busy ? (own ? mgColor(128, 64, 0, 255) : mgColor(191, 159, 127, 127))
                              : (own ? mgColor(0, 128, 0, 255) : mgColor(127, 191, 127, 127));
            else
                colour = busy ? (own ? mgColor(255, 192, 0, 255) : mgColor(255, 223, 127, 127))
                              : (own ? mgColor(0, 255, 0, 255) : mgColor(127, 255, 127, 127));
            if (entity->GetType() == sbENTITY_FIREVEHICLE)
            {
                sbSPosition pose;
                if (const auto* position =
                        static_cast<const sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)))
                    position->GetGraphicPosition(pose);
                const float heading = pose.heading;
                // Rounds the heading to the nearest quarter turn, and an odd number lays the mark
                // across. A heading of 1.2 gives (1.2 + 0.785) / 1.571 = 1.26, so 1 and across;
                // 3.0 gives 2.41, so 2 and upright.
                const auto quarter = static_cast<int64_t>((heading + std::numbers::pi_v<float> / 4.0f) /
                                                          (std::numbers::pi_v<float> / 2.0f));
                const bool across = (quarter & 1) != 0;
                // The black mark goes first as a border. Both half sizes are whole numbers, so
                // both rectangles round alike and the border is one pixel on each side.
                Mark(u, v, across ? 4.0f : 2.0f, across ? 2.0f : 4.0f, black);
                Mark(u, v, across ? 3.0f : 1.0f, across ? 1.0f : 3.0f, colour);
            }
            else if (entity->GetType() == sbENTITY_FIREMAN)
            {
                Mark(u, v, 2.0f, 2.0f, black);
                Mark(u, v, 1.0f, 1.0f, colour);
            }
            continue;
        }
        const auto* civil = static_cast<const sacCoCivil*>(entity->GetComponent(weCOMP_SAC_CIVIL));
        if (!civil)
            continue;
        const int32_t state = civil->GetVitalState();
        // Civilians appear only while shocked or fainted, not aboard anything, and visible in the
        // 3D view, so the map gives away no victim the player cannot see there.
        if (state == sacVITAL_DEAD || (state != sacVITAL_SHOCKED && state != sacVITAL_FAINTED) || civil->IsEmbarked() ||
            !FigureShown(entity))
            continue;
        Mark(u, v, 2.0f, 2.0f, black);
        Mark(u, v, 1.0f, 1.0f, blinking ? mgColor(128, 128, 128, 255) : mgColor(255, 255, 255, 255));
    }
    // Draws the last, partly filled batch and gives the buffer's lock back.
    Flush();
}

void vpMinimapRenderView::DrawMarkers()
{
    mgDraw2D* draw = mgEngineDx::s_GetEngine()->GetDraw2D();
    const float z = m_widget->GetDepth();
    for (const auto& focus : m_focus)
    {
        const float e = std::fmod(focus->elapsed, MARKER_PERIOD);
        float s = 0.0f;
        // A temporary marker grows from 0 to 32 pixels, fast at first, then starts over: half way
        // through the period it is 32 * sin(45 degrees) = 22.6. An objective's marker just
        // breathes between 26 and 30.
        if (focus->temporary)
            s = 32.0f * std::sin(e * (std::numbers::pi_v<float> / 2.0f) / MARKER_PERIOD);
        else
            s = 28.0f + 2.0f * std::sin(e * 2.0f * std::numbers::pi_v<float> / MARKER_PERIOD);
        mgTextureDx* texture = focus->temporary ? m_instantTexture.get() : m_objectiveTexture.get();
        // A temporary marker that has not aged yet has size 0 and is skipped.
        if (!texture || s <= 0.0f)
            continue;
        // Half the size is taken off so that the marker grows around its point. Without colours
        // the texture is drawn untinted.
        draw->DrawTexture({m_originX + focus->mapX - s * 0.5f, m_originY + focus->mapY - s * 0.5f, s, s}, z, texture,
                          false, focus->temporary && focus->tinted ? focus->colours : nullptr);
    }
}

void vpMinimapRenderView::DrawSupplyItems()
{
    swSimuManager* simu = Simulation();
    const sacActorManager* actors = simu ? simu->GetActorManager() : nullptr;
    if (!actors)
        return;
    mgDraw2D* draw = mgEngineDx::s_GetEngine()->GetDraw2D();
    const float z = m_widget->GetDepth();
    const mgColor clear(0, 0, 0, 0);
    for (const sacCoItem* item : actors->GetSupplyItems())
    {
        float x = 0.0f, y = 0.0f;
        if (!item || !DisplayPosition(item->GetEntity(), x, y))
            continue;
        float u = 0.0f, v = 0.0f;
        WorldToMap(x, y, u, v);
        // Whole pixels keep the one-pixel frames sharp while an item moves.
        u = std::floor(u + m_originX);
        v = std::floor(v + m_originY);
        // A frame of 5 by 5 pixels around one of 3 by 3, both centred on the item's pixel. The
        // inside is transparent, so the map shows through the middle.
        draw->DrawFramedRect(mgDraw2D::Rect{u - 2.0f, v - 2.0f, 5.0f, 5.0f}, z, clear, mgColor(0, 0, 0, 255));
        draw->DrawFramedRect(mgDraw2D::Rect{u - 1.0f, v - 1.0f, 3.0f, 3.0f}, z, clear, mgColor(0, 64, 255, 255));
    }
}
