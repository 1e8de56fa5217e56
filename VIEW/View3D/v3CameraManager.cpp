/*
 * Creates the cameras, keeps one of them current and turns player input into operations on it.
 * Init binds the keys, builds the fixed slots, reads their files and selects the development
 * camera; from then on SetCamera does the switching. Update stores a capped frame time and clears
 * the held-key bits, and the key callbacks and edge scrolling scale their amounts by that time, so
 * movement speed does not depend on the frame rate. Input reaches the camera through its virtual
 * operations, and most of these moves also push an interface event. Serialize writes or restores
 * the first four cameras and the current index.
 */
#include "VIEW/View3D/v3CameraManager.h"
#include "SOUND/SoundWorld/snwSound3DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundListener.h"
#include "SOUND/SoundWorld/snwSoundManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weConfigINI.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Indexed by camera slot, so the order must match the slot constants: LoadConfigs pairs entry i
// with slot i, and Reset picks the cinematic entry by CINEMATIC_INDEX. Slot 7 has no entry because
// dynamic cameras are found by scanning the folder.
const char* const FIXED_FILES[v3CameraManager::CAMERA_COUNT] = {
    "Data/Design/Camera/Free.cfg",    "Data/Design/Camera/PlayDev.cfg", "Data/Design/Camera/Play.cfg",
    "Data/Design/Camera/SelectionTarget.cfg", "Data/Design/Camera/Pursuit.cfg", "Data/Design/Camera/Track.cfg",
    "Data/Design/Camera/Cinematic.cfg"};

// Init binds and Release unbinds from this one table, so a name changed here stays consistent in
// both. Each callback carries its own action value, so the order of the rows does not matter.
const struct
{
    const char* name;
    ckKeyMapCallback callback;
} KEY_ACTIONS[v3KEY_ACTION_COUNT] = {
    {"CamLeft", &v3CameraManager::s_OnCamLeft},
    {"CamRight", &v3CameraManager::s_OnCamRight},
    {"CamUp", &v3CameraManager::s_OnCamUp},
    {"CamDown", &v3CameraManager::s_OnCamDown},
    {"CamRotateLeft", &v3CameraManager::s_OnCamRotateLeft},
    {"CamRotateRight", &v3CameraManager::s_OnCamRotateRight},
    {"CamRotateUp", &v3CameraManager::s_OnCamRotateUp},
    {"CamRotateDown", &v3CameraManager::s_OnCamRotateDown},
    {"CamZoomIn", &v3CameraManager::s_OnCamZoomIn},
    {"CamZoomOut", &v3CameraManager::s_OnCamZoomOut},
};
} // namespace

v3CameraManager::v3CameraManager()
{
    s_instance = this;
}

v3CameraManager::~v3CameraManager()
{
    // Runs while the cameras still exist: the explosion hook holds the play camera's address and
    // has to be cleared before the members are destroyed.
    Release();
    if (m_current == GetCamera(PLAY_INDEX))
        s_PlayCameraActive = false;
    // A manager built later replaces the global pointer, so an older one being destroyed must
    // leave it alone.
    if (s_instance == this)
        s_instance = nullptr;
}

void v3CameraManager::CreateCameras()
{
    // Slots 0 to 6 are filled below and slot 7 stays null, since DYNAMIC_INDEX refers to the
    // m_dynamic list instead.
    m_fixed.clear();
    m_fixed.resize(SLOT_COUNT);
    m_fixed[FREE_INDEX] = std::make_unique<v3CamFree>();
    m_fixed[DEV_INDEX] = std::make_unique<v3CamPlayDev>();
    m_fixed[PLAY_INDEX] = std::make_unique<v3CamPlay>();
    m_fixed[SELECTION_INDEX] = std::make_unique<v3CamSelectionTarget>();
    m_fixed[PURSUIT_INDEX] = std::make_unique<v3CamPursuit>();
    m_fixed[TRACK_INDEX] = std::make_unique<v3CamTrack>();
    m_fixed[CINEMATIC_INDEX] = std::make_unique<v3CamCinematic>();
    // The hook is given the play camera's raw address, so that camera has to outlive the
    // registration.
    sacCoExplosion::SetGlobalHook(&v3CamPlay::s_OnExplosion, GetPlayCamera());
    // Passes on a simulation manager that was set before the cameras existed, when SetSimuManager
    // could only store it.
    SetSimuManager(m_simu);
}

bool v3CameraManager::Init(ckKeyMapper* keys, vbaServices* services)
{
    m_keys = keys;
    m_services = services;
    // Keys are bound before a camera exists; KeyAction copes with that by returning when there is
    // no current camera.
    if (m_keys)
        for (const auto& action : KEY_ACTIONS)
            m_keys->BindAction(action.name, action.callback, this);
    // Serialize may already have created the cameras, and creating them again would discard the
    // views it loaded.
    if (m_fixed.empty())
        CreateCameras();
    LoadConfigs();
    // Keep-view has no effect on a first Init, because there is no previous camera to copy from.
    SetCamera(DEV_INDEX, "", true);
    return true;
}

void v3CameraManager::Release()
{
    if (m_keys)
        for (const auto& action : KEY_ACTIONS)
            m_keys->UnbindAction(action.name);
    // The hook is only set by CreateCameras, so with no cameras there is nothing to clear. The
    // cameras themselves are kept.
    if (!m_fixed.empty())
        sacCoExplosion::ClearGlobalHook();
    m_keys = nullptr;
}

void v3CameraManager::LoadConfigs()
{
    // The limit of seven keeps the loop off the null slot 7, and the size test makes it do nothing
    // before the cameras are created.
    for (int32_t i = 0; i < CAMERA_COUNT && i < static_cast<int32_t>(m_fixed.size()); ++i)
    {
        weConfigINI config;
        config.Open(FIXED_FILES[i]); // a missing file is reported; the camera keeps its defaults
        m_fixed[i]->LoadConfig(config);
    }
    LoadDynamicCameras();
}

void v3CameraManager::LoadDynamicCameras(const char* folder)
{
    // The current camera may be one of those about to go.
    for (const auto& camera : m_dynamic)
        if (m_current == camera.get())
        {
            m_current = GetCamera(PLAY_INDEX);
            m_currentIndex = PLAY_INDEX;
            m_currentName = "";
        }
    m_dynamic.clear();
    kxVString files;
    kxListFilesRecursive(files, kxString(folder ? folder : CAMERA_FOLDER), kxString("*.cfg"));
    for (const kxString& file : files)
    {
        kxString title;
        kxGetFileTitle(title, file);
        // Only the first six letters are compared, ignoring case: "Camera01" is skipped, while a
        // shorter title such as "Cam" is compared whole and passes.
        if (kxStrICmp(std::string(title.GetText()).substr(0, 6).c_str(), "camera") == 0)
            continue;
        weConfigINI config;
        if (!config.Open(file.GetText()))
            continue;
        // GetLastValue returns what the lookup just found, so the lookup must come first; the &&
        // guarantees that. The comparison is case-sensitive, so "Dynamic" is not accepted.
        const bool dynamic = config.FindValueInHeritage("CAMERA", "Type") &&
                             std::strcmp(config.GetLastValue().GetText(), "dynamic") == 0;
        if (!dynamic)
            continue;
        auto camera = std::make_unique<v3CamPursuitDynamic>();
        camera->LoadConfig(config);
        // SetSimuManager only reaches cameras already in the list, so one loaded later must be
        // given the stored manager here.
        camera->SetSimuManager(m_simu);
        m_dynamic.push_back(std::move(camera));
    }
}

void v3CameraManager::SetSimuManager(swSimuManager* simu)
{
    m_simu = simu;
    // The cast yields null for a slot not yet created, so calling this before Init just stores the
    // pointer for CreateCameras.
    for (int32_t i : {PLAY_INDEX, PURSUIT_INDEX})
        if (auto* camera = dynamic_cast<v3CamPlay*>(GetCamera(i)))
            camera->SetSimuManager(simu);
    for (const auto& camera : m_dynamic)
        camera->SetSimuManager(simu);
}

v3Camera* v3CameraManager::GetCamera(int32_t index) const
{
    // Index 7 gives null although the vector has eight slots; a dynamic camera can only be reached
    // by name through SetCamera.
    return index >= 0 && index < CAMERA_COUNT && index < static_cast<int32_t>(m_fixed.size()) ? m_fixed[index].get()
                                                                                                : nullptr;
}

v3CamFree* v3CameraManager::GetFreeCamera() const
{
    // The unchecked cast here and in the getters below relies on CreateCameras putting exactly
    // that type in the slot. A null slot stays null.
    return static_cast<v3CamFree*>(GetCamera(FREE_INDEX));
}
v3CamPlayDev* v3CameraManager::GetDevCamera() const
{
    return static_cast<v3CamPlayDev*>(GetCamera(DEV_INDEX));
}
v3CamPlay* v3CameraManager::GetPlayCamera() const
{
    return static_cast<v3CamPlay*>(GetCamera(PLAY_INDEX));
}
v3CamSelectionTarget* v3CameraManager::GetSelectionTargetCamera() const
{
    return static_cast<v3CamSelectionTarget*>(GetCamera(SELECTION_INDEX));
}
v3CamPursuit* v3CameraManager::GetPursuitCamera() const
{
    return static_cast<v3CamPursuit*>(GetCamera(PURSUIT_INDEX));
}
v3CamCinematic* v3CameraManager::GetCinematicCamera() const
{
    return static_cast<v3CamCinematic*>(GetCamera(CINEMATIC_INDEX));
}

bool v3CameraManager::SetCamera(int32_t index, const char* name, bool keepView)
{
    if (index < 0 || index >= SLOT_COUNT)
    {
        kxERROR(kxERR_FAILED, "invalid Camera index : %d", index);
        return false;
    }
    v3Camera* camera = nullptr;
    if (index == DYNAMIC_INDEX)
    {
        // The first match wins, so of two dynamic cameras whose names differ only in case, the
        // later one cannot be selected.
        for (const auto& dynamic : m_dynamic)
            if (name && kxStrICmp(dynamic->GetName().GetText(), name) == 0)
            {
                camera = dynamic.get();
                break;
            }
        if (!camera)
        {
            // The camera that is current stays so: every caller expects one.
            kxERROR(kxERR_FAILED, "invalid Camera Name : %s", name ? name : "");
            return false;
        }
    }
    else
        camera = GetCamera(index);
    if (!camera)
        return false; // before Init
    // Saved before the members are overwritten, because the keep-view test below needs both the
    // old index and the old camera.
    const int32_t previousIndex = m_currentIndex;
    v3Camera* previous = m_current;
    // Nothing has changed up to this point, so each failure above leaves the current camera
    // untouched. Selecting the camera that is already current still runs its Leave and Enter.
    if (previous)
        previous->Leave();
    m_current = camera;
    m_currentIndex = index;
    m_currentName = index == DYNAMIC_INDEX ? kxString(name) : kxString("");
    camera->Enter();
    // Done after Enter so that the copied view replaces any view Enter has set.
    if (keepView && camera->KeepView && previous && previous != camera && previousIndex != TRACK_INDEX &&
        previousIndex != DYNAMIC_INDEX)
    {
        // The displayed view is copied, not the destination, so the picture continues from what
        // was on screen even if the old camera was still gliding. SetView sets both engine
        // cameras, so no glide follows.
        const mgCamera* from = previous->GetCamera();
        camera->SetView(from->position, from->target);
    }
    s_PlayCameraActive = index == PLAY_INDEX;
    camera->OnActivated();
    return true;
}

void v3CameraManager::Reset()
{
    if (v3CamCinematic* cinematic = GetCinematicCamera())
    {
        weConfigINI config;
        config.Open(FIXED_FILES[CINEMATIC_INDEX]);
        // The view is reset first and the file read afterwards, so whatever the file sets is
        // applied on top of the reset view.
        cinematic->ResetView();
        cinematic->LoadConfig(config);
    }
    // Includes the cinematic camera, whose Reset therefore runs after its file has been read.
    // Dynamic cameras are not reset here.
    for (int32_t i = 0; i < CAMERA_COUNT; ++i)
        if (v3Camera* camera = GetCamera(i))
            camera->Reset();
}

void v3CameraManager::Update(const cglSFrameInfo& frame)
{
    // A frame of 0.016 s is kept as it is, while a stall of 0.5 s counts as 0.2 s, so a held key
    // cannot throw the camera far away after a long frame.
    m_frameTime = frame.dt > 0.0f ? std::fmin(frame.dt, MAX_FRAME_TIME) : 0.0f; // NaN and negatives: 0
    // Clearing the bits lets each held key act again, once, before the next update.
    m_held = 0;
    if (!m_current)
        return;
    // The selection-target camera follows the interface selection unless the left button is held.
    vbaServices* services = m_services ? m_services : vbaServices::s_GetInstance();
    if (v3CamSelectionTarget* target = GetSelectionTargetCamera(); target && services && m_current == target)
    {
        // Handed over before the camera's own update, so that update already works with this
        // frame's selection and button state.
        const kxVector<uint32_t>& selection = services->GetSelectionList();
        target->SetSelection(std::vector<uint32_t>(selection.begin(), selection.end()));
        target->SetLeftButtonHeld(services->GetInput().left);
    }
    m_current->Update(frame);
    // The sound module's 3D listener follows the displayed view (nothing in silent mode).
    snwSoundManager* sound = snwSoundManager::s_Get();
    snwSound3DObjectManager* sounds3D = sound ? sound->Get3DManager() : nullptr;
    if (snwSoundListener* listener = sounds3D ? sounds3D->GetListener() : nullptr)
    {
        // Read after the camera's update, so the listener gets this frame's view and not the last
        // one.
        const mgCamera& view = *m_current->GetCamera();
        listener->Update(view.position, view.target, view.up, m_currentIndex == CINEMATIC_INDEX);
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    moWidgetManager* widgets = moWidgetManager::s_Get();
    // Runs after the camera's update. The base moves change only the destination, so an edge
    // scroll shows from the next update on.
    if (engine && widgets && !engine->IsWindowed() && m_edgeScrolling)
    {
        int32_t width = 0, height = 0;
        engine->GetScreenSize(&width, &height);
        const T_MO_INPUT_STATE& input = widgets->GetInputState();
        EdgeScroll(input.x, input.y, width, height);
    }
}

bool v3CameraManager::EdgeScroll(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!m_current || x < 0 || x > width || y < 0 || y > height)
        return false;
    const float m = static_cast<float>(m_current->EdgeScrollMargin);
    // The margin is the divisor below, so zero or a negative value turns edge scrolling off for
    // this camera.
    if (!(m > 0.0f))
        return false;
    // The speed is cut to whole cm/s, so 600.9 acts as 600 and anything below 1 as 0.
    const float s = std::isfinite(m_current->EdgeScrollSpeed) ? std::trunc(m_current->EdgeScrollSpeed) : 0.0f;
    const float t = m_frameTime;
    // The amount grows linearly with depth into the margin. With width 1920, margin 20, speed 600
    // and a 0.016 s frame, x = 1915 is 15 pixels deep and gives 15 x 600 x 0.016 / 20 = 7.2 to the
    // right; x = 1920 gives the full 9.6, and x = 1900 gives no move.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The sideways test first: in a corner only the sideways move happens.
    if (fx > w - m)
        m_current->MoveSide(-(fx - w + m) * s * t / m);
    else if (fx < m)
        m_current->MoveSide((m - fx) * s * t / m);
    else if (fy > h - m)
        m_current->MoveForward(-(fy - h + m) * s * t / m);
    else if (fy < m)
        m_current->MoveForward((m - fy) * s * t / m);
    else
        return false;
    PushEvent(EVENT_CAMERA_MOVE);
    return true;
}

void v3CameraManager::UpdateMouse(const T_MO_INPUT_STATE& input)
{
    if (!m_current)
        return;
    if (input.wheel != 0)
    {
        // One notch of 120 gives a zoom of 24. The frame time is left out because the wheel delta
        // is already a finished amount, not a rate.
        m_current->Zoom(static_cast<float>(input.wheel) * WHEEL_FACTOR);
        PushEvent(EVENT_CAMERA_ZOOM);
    }
    if (input.down[1])
    {
        if (input.dx != 0)
        {
            m_current->RotateH(static_cast<float>(input.dx));
            PushEvent(EVENT_CAMERA_ROTATE);
        }
        // Tilting pushes no event, the same as the tilt keys in KeyAction.
        if (input.dy != 0)
            m_current->RotateV(static_cast<float>(input.dy));
    }
}

void v3CameraManager::PushEvent(int32_t type)
{
    // Without services or an event stack the event is dropped; the camera has already moved by
    // then.
    vbaServices* services = m_services ? m_services : vbaServices::s_GetInstance();
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
        events->PushEvent(type, 0);
}

void v3CameraManager::KeyAction(v3EKeyAction action)
{
    ++m_keyCalls[action];
    // Indexed by action. The two tilt actions have no bit, so they act on every callback, while
    // the others act once per update.
    static const uint32_t heldBits[v3KEY_ACTION_COUNT] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0, 0, 0x40, 0x80};
    const uint32_t bit = heldBits[action];
    if (bit)
    {
        if (m_held & bit)
            return; // a key-down and its repeats move once per update
        m_held |= bit;
    }
    // Panning leaves the pursuit camera for the play camera, which takes over the pursuit view if
    // its KeepView is set. The comparison relies on the four move actions coming first in the
    // enum.
    if (action <= v3KEY_DOWN && m_currentIndex == PURSUIT_INDEX)
        SetCamera(PLAY_INDEX, "", true);
    // Read after the possible switch, so the same key press already moves the play camera.
    v3Camera* camera = m_current;
    // Only key actions are stopped here; the wheel, the drag and edge scrolling still reach a
    // locked camera, which decides for itself.
    if (!camera || camera->locked)
        return;
    // At 0.016 s a move key gives 1500 x 0.016 = 24, and at the 0.2 s cap it gives 300, before the
    // camera applies its own factor.
    const float t = m_frameTime;
    switch (action)
    {
    case v3KEY_LEFT:
        camera->MoveSide(MOVE_FACTOR * t);
        return PushEvent(EVENT_CAMERA_MOVE);
    case v3KEY_RIGHT:
        camera->MoveSide(-MOVE_FACTOR * t);
        return PushEvent(EVENT_CAMERA_MOVE);
    case v3KEY_UP:
        camera->MoveForward(MOVE_FACTOR * t);
        return PushEvent(EVENT_CAMERA_MOVE);
    case v3KEY_DOWN:
        camera->MoveForward(-MOVE_FACTOR * t);
        return PushEvent(EVENT_CAMERA_MOVE);
    case v3KEY_ROTATE_LEFT:
        camera->RotateH(ROTATE_FACTOR * t);
        return PushEvent(EVENT_CAMERA_ROTATE);
    case v3KEY_ROTATE_RIGHT:
        camera->RotateH(-ROTATE_FACTOR * t);
        return PushEvent(EVENT_CAMERA_ROTATE);
    case v3KEY_ROTATE_UP:
        return camera->RotateV(ROTATE_FACTOR * t);
    case v3KEY_ROTATE_DOWN:
        return camera->RotateV(-ROTATE_FACTOR * t);
    case v3KEY_ZOOM_IN:
        camera->Zoom(ZOOM_FACTOR * t);
        return PushEvent(EVENT_CAMERA_ZOOM);
    case v3KEY_ZOOM_OUT:
        camera->Zoom(-ZOOM_FACTOR * t);
        return PushEvent(EVENT_CAMERA_ZOOM);
    default:
        return;
    }
}

// Defines a static callback that turns the user pointer given to BindAction, the manager, back
// into a member call with a fixed action.
#define V3_KEY_CALLBACK(name, action)                                                                              \
    void v3CameraManager::name(uint32_t, void* manager)                                                            \
    {                                                                                                              \
        if (manager)                                                                                               \
            static_cast<v3CameraManager*>(manager)->KeyAction(action);                                             \
    }
V3_KEY_CALLBACK(s_OnCamLeft, v3KEY_LEFT)
V3_KEY_CALLBACK(s_OnCamRight, v3KEY_RIGHT)
V3_KEY_CALLBACK(s_OnCamUp, v3KEY_UP)
V3_KEY_CALLBACK(s_OnCamDown, v3KEY_DOWN)
V3_KEY_CALLBACK(s_OnCamRotateLeft, v3KEY_ROTATE_LEFT)
V3_KEY_CALLBACK(s_OnCamRotateRight, v3KEY_ROTATE_RIGHT)
V3_KEY_CALLBACK(s_OnCamRotateUp, v3KEY_ROTATE_UP)
V3_KEY_CALLBACK(s_OnCamRotateDown, v3KEY_ROTATE_DOWN)
V3_KEY_CALLBACK(s_OnCamZoomIn, v3KEY_ZOOM_IN)
V3_KEY_CALLBACK(s_OnCamZoomOut, v3KEY_ZOOM_OUT)
#undef V3_KEY_CALLBACK

bool v3CameraManager::Serialize(kxStreamIO& stream, uint32_t)
{
    // The version from the block itself, not the caller's argument, decides the layout and is
    // passed on to each camera.
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, BLOCK_VERSION, &version))
        return false;
    // A load can come before Init, and the getters below would then return null.
    if (m_fixed.empty())
        CreateCameras();
    // This order, play, free, development, is part of the save format and differs from the slot
    // order.
    if (!GetPlayCamera()->Serialize(stream, version) || !GetFreeCamera()->Serialize(stream, version) ||
        !GetDevCamera()->Serialize(stream, version))
        return false;
    // Older blocks have no selection-target data, so reading it would consume the bytes of the
    // index.
    if (version >= 2 && !GetSelectionTargetCamera()->Serialize(stream, version))
        return false;
    // Pursuit, index 4, is written as 2. When reading, this value is only a placeholder that Move
    // overwrites.
    int32_t index = m_currentIndex >= 0 && m_currentIndex <= SELECTION_INDEX ? m_currentIndex : PLAY_INDEX;
    if (!stream.Move(index))
        return false;
    // Reading only. Keep-view is off because copying the previous camera's view would overwrite
    // the one just loaded. An index SetCamera rejects leaves the current camera in place and the
    // load continues.
    if (stream.GetDirection() == 1)
        SetCamera(index, "", false);
    return wbSerializeTag(stream, wbTAG_END);
}
