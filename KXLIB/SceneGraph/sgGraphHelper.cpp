#include "KXLIB/SceneGraph/sgGraphHelper.h"

#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActorLCHandler.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgTimer.h"

sgGraphHelper::sgGraphHelper(sgGraphEngine* engine) : m_engine(engine), m_timer(new sgTimer)
{
    RegisterSequenceHandler(new sgActorLCHandler);
    if (!sgTimer::s_GetGlobal())
        sgTimer::s_SetGlobal(m_timer);
}

sgGraphHelper::~sgGraphHelper()
{
    if (sgTimer::s_GetGlobal() == m_timer)
        sgTimer::s_SetGlobal(nullptr);
    delete m_timer;
}

bool sgGraphHelper::RegisterSequenceHandler(motSeqEventHandler* handler)
{
    motSeqManager* manager = motSeqManager::s_Get();
    if (!manager)
    {
        delete handler;
        return false;
    }
    manager->Register(handler);
    return true;
}

void sgGraphHelper::Broadcast(const shdModifyPlugin& record)
{
    if (!m_engine)
        return;
    kxVector<sgINode*> meshes;
    m_engine->PickByClassID(sgCLASS_MESH, &meshes, nullptr);
    for (sgINode* mesh : meshes)
        static_cast<sgGraphic*>(mesh)->SetShaderParameter(record);
}

void sgGraphHelper::SetPerfViewEnable(bool on)
{
    Broadcast(shdValuePlugin(6, on ? 1u : 0u));
}

void sgGraphHelper::SetPerfViewLimitBatchSize(int32_t triangles)
{
    Broadcast(shdValuePlugin(7, static_cast<uint32_t>(triangles)));
}

void sgGraphHelper::SetPerfViewOptimalTexture(bool on)
{
    Broadcast(shdValuePlugin(9, on ? 1u : 0u));
}

void sgGraphHelper::SetPerfViewDeltaTexture(bool on)
{
    Broadcast(shdValuePlugin(10, on ? 1u : 0u));
}
