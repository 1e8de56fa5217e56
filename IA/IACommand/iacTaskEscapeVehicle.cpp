#include "IA/IACommand/iacTaskEscapeVehicle.h"

#include "IA/IACommand/iacNavigator.h"
#include "SIMU/SimuPath/spCoPath.h"

void iacTaskEscapeVehicle::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    CreateMove(context, args, "iacTaskEscapeVehicle::Create - failed");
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
