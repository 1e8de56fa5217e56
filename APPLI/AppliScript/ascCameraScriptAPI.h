#pragma once
// The camera natives of the mission scripts: the camera manager's choice of camera, the play
// camera placed over a point or an entity, the current camera sent to way-point entities, its
// inertia, the cinematic view state, and the camera key actions repeated. Entity arguments that
// name no entity are ignored, without a report. Only CAM_GetInertia writes its result.
//
//   CAM_MoveToEntity(s32 entity)                      play camera centred on the entity
//   CAM_SetToWayPoint(s32 entity), CAM_TeleportToWayPoint(s32 entity)   the current camera
//   CAM_CinematicSetToWayPoint(s32 entity, f32 seconds)
//   CAM_MoveToEntityWithOrientation(s32 entity, f32 distance cm, f32 unused)
//   CAM_Teleport(f32 x, f32 y), CAM_FullTeleport(f32 x, f32 y, f32 distance, f32 angle)
//       The four play-camera natives report "CAM_MoveToEntity: This function anly works on cmera
//       play" when another camera is current, and move the play camera all the same.
//   CAM_SetInertia(f32), f32 CAM_GetInertia()         the current camera's
//   CAM_Cinematic(s32 on)                             view state cinematics (4) or play (0)
//   CAM_ModeFree(), CAM_ModePlay(), CAM_ModeCinematic()  cameras 0, 2, 6
//   CameraLeft, CameraRight, CameraUp, CameraDown, CameraRotateDown, CameraRotateUp,
//   CameraRotateRight, CameraRotateLeft (f32 count): the key action once per whole or partial unit
//       of count (2.5: three times; 0 or below: never; at most MAX_KEY_REPEATS times)
//   SetCameraMode(s32 mode)                           modes 0 to 5: cameras 0, 1, 2, 4, 5, 6; others
//                                                     do nothing
//   SetCameraPosition(f32 x6, s32), SetCamera(kxString, f32): no effect
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascCameraScriptAPI : public ascScriptAPIBase
{
public:
    static constexpr int32_t MAX_KEY_REPEATS = 10000; // key steps of one call (100 km of moves)

    void RegisterNatives() override;
};
