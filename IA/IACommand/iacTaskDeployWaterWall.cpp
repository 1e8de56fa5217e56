/*
 * Passes a water wall order and its point to a unit's canon in one call from Start. Create finds
 * the canon with the same lookup as the canon deployment task, so the same units are accepted.
 */
#include "IA/IACommand/iacTaskDeployWaterWall.h"

#include "IA/IACommand/iacTaskDeployCanon.h"
#include "SIMU/SimuActor/sacUnitCanon.h"

void iacTaskDeployWaterWall::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t uid = 0;
    args.ReadUID(uid);
    args.ReadInt(m_activate);
    args.ReadPoint(m_point);
    ReadBlocking(args);
    m_canon = iacTaskDeployCanon::s_FindCanon(uid);
    if (args.HasFailed() || !m_canon)
    {
        SetError(ERROR_FAILED, "iacTaskDeployWaterWall::Create - failed");
        Stop();
    }
}

void iacTaskDeployWaterWall::Start()
{
    iacTask::Start();
    if (m_canon)
        (void)m_canon->SetWaterWall(m_activate != 0, m_point);
    Stop();
}
