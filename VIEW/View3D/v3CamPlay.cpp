#include "VIEW/View3D/v3CamPlay.h"

#include "SIMU/SimuBase/sbSPosition.h"

#include <cmath>

bool v3CamPlay::MoveToEntity(uint32_t uid)
{
    sbSPosition pose;
    if (!s_GetEntityPose(uid, pose))
        return false;
    m_position = pose.position;
    m_rotation = pose.rotation;
    m_target = {pose.position.x, pose.position.y, 0.0f};
    return true;
}

void v3CamPlay::MoveToEntity(uint32_t uid, float distance, float)
{
    sbSPosition pose;
    if (s_GetEntityPose(uid, pose))
        FullTeleport(pose.position.x, pose.position.y, distance, pose.rotation.z);
}

void v3CamPlay::CenterOnEntity(uint32_t uid)
{
    sbSPosition pose;
    if (s_GetEntityPose(uid, pose))
        Teleport(pose.position.x, pose.position.y);
}

void v3CamPlay::Teleport(float x, float y)
{
    const mmPnt3<float> offset{m_position.x - m_target.x, m_position.y - m_target.y, m_position.z - m_target.z};
    m_target = {x, y, 0.0f};
    m_position = {x + offset.x, y + offset.y, offset.z};
}

void v3CamPlay::FullTeleport(float x, float y, float distance, float angle)
{
    const float dx = m_position.x - m_target.x;
    const float dy = m_position.y - m_target.y;
    const float dz = m_position.z - m_target.z;
    const float flat = std::sqrt(dx * dx + dy * dy);
    const float pitch = flat > 0.0f && dz > 0.0f ? std::atan2(dz, flat) : 0.785398163f;
    const float across = distance * std::cos(pitch);
    m_target = {x, y, 0.0f};
    m_position = {x - std::cos(angle) * across, y - std::sin(angle) * across, distance * std::sin(pitch)};
    m_rotation.z = angle;
}

void v3CamPlay::KeyStep(v3EKeyAction action)
{
    const mmPnt3<float> before = m_position;
    v3Camera::KeyStep(action);
    m_target.x += m_position.x - before.x;
    m_target.y += m_position.y - before.y;
}

mgCamera* v3CamPlay::GetRenderCamera()
{
    constexpr float degree = 0.017453292f;
    const float heading = m_rotation.z;
    const float pitch = RENDER_PITCH_DEG * degree;
    const mmPnt3<float> direction{std::cos(heading) * std::cos(pitch), std::sin(heading) * std::cos(pitch),
                                  -std::sin(pitch)};
    m_render.position = m_position;
    m_render.target = m_position + direction * 1000.0f;
    m_render.up = mmPnt3<float>(0.0f, 0.0f, 1.0f);
    m_render.fov = RENDER_FOV_DEG * degree;
    m_render.nearDist = RENDER_NEAR;
    m_render.farDist = RENDER_FAR;
    return &m_render;
}
