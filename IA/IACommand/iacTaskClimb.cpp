/*
 * Moves an actor's position component step by step towards a target point. Create looks the
 * component up once and keeps the pointer, Process advances it and decides on arrival, and Stop
 * turns an end without arrival into an error.
 */
#include "IA/IACommand/iacTaskClimb.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

void iacTaskClimb::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t actor = 0;
    int32_t up = 0, vertical = 0;
    args.ReadUID(actor);
    args.ReadReal(m_target.x);
    args.ReadReal(m_target.y);
    args.ReadReal(m_target.z);
    args.ReadReal(m_speed);
    args.ReadInt(up);
    args.ReadInt(vertical);
    ReadBlocking(args);
    // Exactly 1 sets a flag; any other non-zero value reads as false.
    m_up = up == 1;
    m_vertical = vertical == 1;
    if (weEntity* entity = s_FindEntity(actor))
        m_position = static_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!m_position)
        SetError(ERROR_FAILED, nullptr);
}

void iacTaskClimb::Process(const cglSFrameInfo* step)
{
    if (!IsRunning() || !step)
        return;
    sbSPosition pose;
    m_position->GetPosition(pose);
    const mmPnt3<float> p = pose.position;
    mmPnt3<float> d(0.0f, 0.0f, m_up ? 1.0f : -1.0f);
    if (!m_vertical)
    {
        const float dx = m_target.x - p.x, dy = m_target.y - p.y, dz = m_target.z - p.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // An actor already on the target has no direction; the zero vector avoids a division by
        // zero, and the test below then counts as arrival.
        d = length > 0.0f ? mmPnt3<float>(dx / length, dy / length, dz / length) : mmPnt3<float>(0.0f, 0.0f, 0.0f);
    }
    const float move = m_speed * step->dt;
    const mmPnt3<float> s(d.x * move, d.y * move, d.z * move);
    // What is left after this step, measured along the step: positive while the target lies beyond.
    const float beyond = (m_target.x - s.x - p.x) * s.x + (m_target.y - s.y - p.y) * s.y + (m_target.z - s.z - p.z) * s.z;
    // From z 0 to z 100 with a move of 30, the product is (100 - 30) * 30 = 2100 and the climb
    // goes on; from z 90 it is (100 - 30 - 90) * 30 = -600, so the actor is put at 100.
    const bool arrives = !(beyond > 0.0f);
    pose.position = arrives ? m_target : mmPnt3<float>(p.x + s.x, p.y + s.y, p.z + s.z);
    pose.x = pose.position.x;
    pose.y = pose.position.y;
    m_position->Move(pose, false);
    if (arrives)
    {
        // Must be set before Stop, which reads it to tell an arrival from an interruption.
        m_reached = true;
        Stop();
    }
}

void iacTaskClimb::Stop()
{
    iacTask::Stop();
    if (!m_reached)
        SetError(ERROR_FAILED, nullptr);
}
