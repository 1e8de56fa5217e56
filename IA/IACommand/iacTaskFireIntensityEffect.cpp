/*
 * Moves a hot or smoke point's intensity towards a limit, one step at a time. Create reads the
 * arguments and only checks that the point exists; Process looks it up again, adds the step's
 * change, then tests the stop flags.
 */
#include "IA/IACommand/iacTaskFireIntensityEffect.h"

#include "KXLIB/Core/kxStreamIO.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuFire/sfiCoPoint.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

sfiCoPoint* iacTaskFireIntensityEffect::s_FindPoint(uint32_t uid)
{
    weEntity* entity = s_FindEntity(uid);
    if (!entity)
        return nullptr;
    weComponent* c = entity->GetComponent(weCOMP_SFI_HOT_POINT);
    if (!c)
        c = entity->GetComponent(weCOMP_SFI_SMOKE_POINT);
    return dynamic_cast<sfiCoPoint*>(c);
}

void iacTaskFireIntensityEffect::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadUID(m_point);
    args.ReadReal(m_rate);
    args.ReadInt(m_stopFlags);
    args.ReadReal(m_limit);
    args.ReadReal(m_duration);
    ReadBlocking(args);
    if (args.HasFailed() || !s_FindPoint(m_point))
        SetError(ERROR_FAILED, "iacTaskFireIntensityEffect::Create - failed");
}

void iacTaskFireIntensityEffect::Process(const cglSFrameInfo* step)
{
    if (!m_running)
        return;
    sfiCoPoint* point = s_FindPoint(m_point);
    if (!point || !point->IsEnabled())
    {
        Stop();
        return;
    }
    const float dt = step ? step->dt : 0.0f;
    const float intensity = point->GetIntensity();
    float next = intensity + m_rate * dt;
    // The rate's sign decides which side of the limit counts as reached: at rate 10, dt 0.5 and
    // limit 100, 97 would become 102, is cut to 100, and 3 is added.
    const bool reached = m_rate > 0.0f ? next >= m_limit : next <= m_limit;
    if (reached)
        next = m_limit;
    point->AddIntensity(next - intensity);
    if ((m_stopFlags & 1) && reached)
    {
        Stop();
        return;
    }
    // Counted after the change, so the step that passes the duration still has its full effect.
    m_elapsed += dt;
    if ((m_stopFlags & 2) && m_elapsed >= m_duration)
        Stop();
}

bool iacTaskFireIntensityEffect::SerializeOwnState(kxStreamIO& stream)
{
    // The order is the stream's layout; the first failed Move skips the rest.
    return stream.Move(m_rate) && stream.Move(m_stopFlags) && stream.Move(m_limit) && stream.Move(m_duration) &&
           stream.Move(m_elapsed);
}
