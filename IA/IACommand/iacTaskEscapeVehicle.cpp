#include "IA/IACommand/iacTaskEscapeVehicle.h"

#include "IA/IAPath/iapCoNavigator.h"
#include "SIMU/SimuPath/spCoPath.h"

void iacTaskEscapeVehicle::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    m_context = context;
    if (!ResolveActor(args, "iacTaskEscapeVehicle::Create - failed"))
        return;
    float x = 0.0f, y = 0.0f, heading = 0.0f;
    args.ReadReal(x);
    args.ReadReal(y);
    args.ReadReal(heading);
    ReadBlocking(args);
    m_destination.x = x;
    m_destination.y = y;
    m_destination.position = mmPnt3<float>(x, y, 0.0f);
    m_destination.heading = heading;
    m_destination.rotation.z = heading;
}

void iacTaskEscapeVehicle::Start()
{
    iacTask::Start();
    if (spCoPath* path = m_navigator->GetPath())
        path->SetApproachDistance(300.0f);
    m_navigator->GoTo(m_destination, false);
}

void iacTaskEscapeVehicle::Process(const cglSFrameInfo* /*step*/)
{
    if (IsRunning())
        ProcessMove(false);
}
