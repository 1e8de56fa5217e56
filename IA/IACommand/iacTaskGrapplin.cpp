#include "IA/IACommand/iacTaskGrapplin.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geRope.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitScout.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

void iacTaskGrapplin::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t uid = 0;
    args.ReadUID(uid);
    args.ReadInt(m_step);
    args.ReadPoint(m_point);
    ReadBlocking(args);
    weEntity* entity = s_FindEntity(uid);
    auto* unit = entity ? dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
    m_scout = unit ? unit->GetScoutPart() : nullptr;
    m_position =
        entity ? dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    auto* commun =
        entity ? dynamic_cast<sbCoCommunEntity*>(entity->GetComponent(weCOMP_SB_COMMUN_ENTITY)) : nullptr;
    if (commun)
    {
        kxVector<sbDummy*> dummies;
        commun->FindDummies(kxString("corde"), dummies);
        for (sbDummy* dummy : dummies)
        {
            if (!m_hand && dummy->GetNodeName().EqualsNoCase("dum_corde1"))
                m_hand = dummy;
            else if (!m_hook && dummy->GetNodeName().EqualsNoCase("dum_corde2"))
                m_hook = dummy;
        }
    }
    if (args.HasFailed() || !m_scout || !m_scout->GetRope() || !m_position || !m_hand || !m_hook ||
        !m_hand->GetNode() || !m_hook->GetNode())
    {
        SetError(ERROR_FAILED, "iacTaskGrapplin::Create - failed");
        Stop();
    }
}

mmPnt3<float> iacTaskGrapplin::DummyPoint(int which) const
{
    const sbDummy* dummy = which == sacUnitScout::DUMMY_HAND ? m_hand : m_hook;
    mmPnt3<float> offset;
    // A model bound after the part was made has its offsets; otherwise the dummy's rest pose now.
    if (!m_scout->GetRestOffset(static_cast<sacUnitScout::RopeDummy>(which), offset))
        offset = sacUnitScout::s_RestOffset(dummy->GetNode(), m_position->GetNode());
    sbSPosition pose;
    m_position->GetPosition(pose);
    mmMatrix44 poseMatrix;
    sbCoSimplePosition::s_BuildNodeMatrix(poseMatrix, pose.position, pose.rotation);
    mmPnt3<float> out;
    mmTransformPoint(out, poseMatrix, offset);
    return out;
}

namespace
{
float Distance(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

void iacTaskGrapplin::Start()
{
    iacTask::Start();
    geRope* rope = m_scout->GetRope();
    switch (m_step)
    {
    case STEP_THROW:
        // Timed from the simulated pose, not from the drawn rope (GetThrowDuration reads the hook's
        // scene node, which the animation moves): the climb then takes the same steps on every peer
        // and with or without a display.
        rope->Throw(m_hook->GetNode(), m_point);
        m_remaining = Distance(m_point, DummyPoint(sacUnitScout::DUMMY_HOOK)) / geRope::THROW_SPEED;
        break;
    case STEP_ANCHOR:
        rope->SetAnchor(m_point);
        rope->Attach(m_hook->GetNode(), m_hand->GetNode());
        break;
    case STEP_RETRACT:
    {
        // From where the rope rests now: Retract moves the rope's own target to the hand.
        const mmPnt3<float> anchor = rope->GetAnchor();
        rope->Retract();
        m_remaining = Distance(anchor, DummyPoint(sacUnitScout::DUMMY_HAND)) / geRope::RETRACT_SPEED;
        break;
    }
    case STEP_HIDE:
        rope->SetActive(false);
        Stop();
        break;
    default: // an unknown step has nothing to do
        Stop();
        break;
    }
}

void iacTaskGrapplin::Process(const cglSFrameInfo* step)
{
    if (IsFinished()) return;
    if (m_step == STEP_THROW || m_step == STEP_RETRACT)
    {
        m_remaining -= step ? step->dt : 0.0f;
        if (!(m_remaining > 0.0f)) Stop();
    }
    else if (m_step == STEP_HIDE)
        Stop();
}
