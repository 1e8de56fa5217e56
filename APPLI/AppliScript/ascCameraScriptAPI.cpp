/*
 * Natives that let scripts steer the view. They reach the cameras through the camera manager's
 * single instance, and do nothing when it or the wanted camera is missing. Some act on the play or
 * the cinematic camera whichever is current, others on the current one, so a change of mode
 * decides what the latter move. The cinematic state alone takes another road: it is pushed as an
 * event on the interface's stack. RegisterNatives binds the script names to these functions, with
 * one template serving the eight key actions.
 */
#include "APPLI/AppliScript/ascCameraScriptAPI.h"

#include "KXLIB/script/mscWrapValue.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"

#include <algorithm>
#include <cmath>

namespace
{
// The argument number i counts from 0 and slot -1 is the result, so argument 0 lies at -2 and
// argument 3 at -5.
int32_t S32Arg(void** top, int32_t i)
{
    return mscArg<int32_t>(top, -2 - i);
}
float F32Arg(void** top, int32_t i)
{
    return mscArg<float>(top, -2 - i);
}
// Scripts hold UIDs as signed numbers; the cast keeps the bits, so -1 becomes 4294967295.
uint32_t UidArg(void** top, int32_t i)
{
    return static_cast<uint32_t>(S32Arg(top, i));
}

v3CameraManager* Cameras()
{
    return v3CameraManager::s_GetInstance();
}

// The play camera, after the report when it is not the current one.
v3CamPlay* PlayCamera()
{
    // The report does not end the call: the play camera is handed back even when another one is
    // current. Callers still test for null, which stands for a missing manager or camera.
    v3CameraManager* cameras = Cameras();
    if (!cameras)
        return nullptr;
    if (cameras->GetCurrentIndex() != v3CameraManager::PLAY_INDEX)
        ascReportNative("CAM_MoveToEntity: This function anly works on cmera play");
    return cameras->GetPlayCamera();
}

v3Camera* Current()
{
    v3CameraManager* cameras = Cameras();
    return cameras ? cameras->GetCurrentCamera() : nullptr;
}

// Stands behind natives that scripts may call without effect; neither arguments nor result slot
// are touched.
void Empty(void**) {}

void MoveToEntity(void** top)
{
    if (v3CamPlay* camera = PlayCamera())
        camera->MoveToEntity(UidArg(top, 0));
}

void SetToWayPoint(void** top)
{
    if (v3Camera* camera = Current())
        camera->GoToEntity(UidArg(top, 0));
}

void CinematicSetToWayPoint(void** top)
{
    // Addresses the cinematic camera itself, current or not, and without the report that the
    // play-camera natives make.
    v3CameraManager* cameras = Cameras();
    if (v3CamCinematic* camera = cameras ? cameras->GetCinematicCamera() : nullptr)
        camera->SetToWayPoint(UidArg(top, 0), F32Arg(top, 1));
}

void TeleportToWayPoint(void** top)
{
    if (v3Camera* camera = Current())
        camera->TeleportToEntity(UidArg(top, 0));
}

void MoveToEntityWithOrientation(void** top)
{
    if (v3CamPlay* camera = PlayCamera())
        camera->MoveToEntityWithOrientation(UidArg(top, 0), F32Arg(top, 1)); // the third value is not used
}

void Teleport(void** top)
{
    if (v3CamPlay* camera = PlayCamera())
        camera->MoveToPoint(F32Arg(top, 0), F32Arg(top, 1));
}

void FullTeleport(void** top)
{
    if (v3CamPlay* camera = PlayCamera())
        camera->MoveToPointOriented(F32Arg(top, 0), F32Arg(top, 1), F32Arg(top, 2), F32Arg(top, 3));
}

void SetInertia(void** top)
{
    if (v3Camera* camera = Current())
        camera->Inertia = F32Arg(top, 0);
}

void GetInertia(void** top)
{
    v3Camera* camera = Current();
    // The result is written even without a camera, as 0, so that the script does not read an old
    // value from the slot.
    mscArg<float>(top, -1) = camera ? camera->Inertia : 0.0f;
}

void Cinematic(void** top)
{
    vbaServices* services = vbaServices::s_GetInstance();
    // Any value but 0 asks for the cinematic state. The change is pushed as an event here, not
    // made by this call.
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
        events->PushChangeState(S32Arg(top, 0) != 0 ? vbaSTATE_CINEMATICS : vbaSTATE_PLAY, nullptr, 0);
}

// The index is not checked here: callers pass constants or an entry of the table in SetCameraMode.
void Choose(int32_t index)
{
    if (v3CameraManager* cameras = Cameras())
        cameras->SetCamera(index, "", true);
}

void ModeFree(void**)
{
    Choose(0);
}
void ModePlay(void**)
{
    Choose(v3CameraManager::PLAY_INDEX);
}
void ModeCinematic(void**)
{
    Choose(v3CameraManager::CINEMATIC_INDEX);
}

// The key action once per unit of the count, a partial unit included. Counted in whole steps, at
// most MAX_KEY_REPEATS: a float count of 2^24 or more would never go down by 1.
template <void (*Action)(uint32_t, void*)>
void Repeat(void** top)
{
    v3CameraManager* cameras = Cameras();
    const float count = F32Arg(top, 0);
    // Written as a negated comparison so that a NaN count is refused too; count <= 0 would let it
    // through.
    if (!cameras || !(count > 0.0f))
        return;
    // 2.5 gives 3 steps, 0.1 gives 1 and 20000 gives 10000. The limit is applied before the cast
    // below, which keeps a huge float from overflowing the integer.
    const float steps = std::ceil(std::min(count, static_cast<float>(ascCameraScriptAPI::MAX_KEY_REPEATS)));
    for (int32_t i = 0; i < static_cast<int32_t>(steps); ++i)
        Action(0, cameras);
}

void SetCameraMode(void** top)
{
    // Mode 6 would name a ninth slot: like any unknown mode it does nothing.
    static const int32_t indices[] = {0, 1, 2, 4, 5, 6};
    const int32_t mode = S32Arg(top, 0);
    // The range test covers negative modes and those past the table. Mode 3 gives camera 4: camera
    // 3 cannot be chosen through this native.
    if (mode >= 0 && mode < static_cast<int32_t>(sizeof indices / sizeof indices[0]))
        Choose(indices[mode]);
}
} // namespace

void ascCameraScriptAPI::RegisterNatives()
{
    DeclareNative("CAM_MoveToEntity", "s32", {"s32"}, &MoveToEntity);
    DeclareNative("CAM_SetToWayPoint", "s32", {"s32"}, &SetToWayPoint);
    DeclareNative("CAM_CinematicSetToWayPoint", "s32", {"s32", "f32"}, &CinematicSetToWayPoint);
    DeclareNative("CAM_TeleportToWayPoint", "s32", {"s32"}, &TeleportToWayPoint);
    DeclareNative("CAM_MoveToEntityWithOrientation", "s32", {"s32", "f32", "f32"}, &MoveToEntityWithOrientation);
    DeclareNative("CAM_Teleport", "s32", {"f32", "f32"}, &Teleport);
    DeclareNative("CAM_FullTeleport", "s32", {"f32", "f32", "f32", "f32"}, &FullTeleport);
    DeclareNative("CAM_SetInertia", "s32", {"f32"}, &SetInertia);
    DeclareNative("CAM_GetInertia", "f32", {}, &GetInertia);
    DeclareNative("CAM_Cinematic", "s32", {"s32"}, &Cinematic);
    DeclareNative("CAM_ModeFree", "s32", {}, &ModeFree);
    DeclareNative("CAM_ModePlay", "s32", {}, &ModePlay);
    DeclareNative("CAM_ModeCinematic", "s32", {}, &ModeCinematic);
    // Each key native is its own instance of Repeat, with the manager's handler fixed as template
    // argument, since a native has no place for extra data.
    DeclareNative("CameraLeft", "s32", {"f32"}, &Repeat<&v3CameraManager::s_OnCamLeft>);
    DeclareNative("CameraRight", "s32", {"f32"}, &Repeat<&v3CameraManager::s_OnCamRight>);
    DeclareNative("CameraUp", "s32", {"f32"}, &Repeat<&v3CameraManager::s_OnCamUp>);
    DeclareNative("CameraDown", "s32", {"f32"}, &Repeat<&v3CameraManager::s_OnCamDown>);
    DeclareNative("CameraRotateDown", "s32", {"f32"}, &Repeat<&v3CameraManager::s_OnCamRotateDown>);
    DeclareNative("CameraRotateUp", "s32", {"f32"}, &Repeat<&v3CameraManager::s_OnCamRotateUp>);
    DeclareNative("CameraRotateRight", "s32", {"f32"}, &Repeat<&v3CameraManager::s_OnCamRotateRight>);
    DeclareNative("CameraRotateLeft", "s32", {"f32"}, &Repeat<&v3CameraManager::s_OnCamRotateLeft>);
    DeclareNative("SetCameraMode", "s32", {"s32"}, &SetCameraMode);
    DeclareNative("SetCameraPosition", "s32", {"f32", "f32", "f32", "f32", "f32", "f32", "s32"}, &Empty);
    DeclareNative("SetCamera", "s32", {"kxString", "f32"}, &Empty);
}
