#include "GRAPHIC/GraphicElement/geResupplyLink.h"

#include "KXLIB/SceneGraph/sgActionCulling.h"

#include <cmath>

geResupplyLink::geResupplyLink() = default;

void geResupplyLink::SetTargets(const kxVector<sgINode*>& targets)
{
    m_targets = targets;
    mmMatrix44 inverse;
    const bool invertible = inverse.SetInverse(GetWorldMatrix());
    mmSphere sphere = GetBoundingSphere();
    for (sgINode* target : m_targets)
    {
        if (!target || !invertible)
            continue;
        const mmMatrix44& world = target->GetWorldMatrix();
        mmPnt3<float> local;
        mmTransformPoint(local, inverse, mmPnt3<float>(world.m[3][0], world.m[3][1], world.m[3][2]));
        sphere = mmSphere(local * 0.5f, 0.5f * std::sqrt(local.SquaredLength()));
    }
    SetBoundingSphere(sphere);
    Invalidate();
}

void geResupplyLink::AdvancePhase(const float& elapsed)
{
    m_phase = std::fmod(m_phase + elapsed, 1.0f);
}

bool geResupplyLink::ActionCulling(sgINode& node, sgIActionDepthFirst& action)
{
    auto& link = static_cast<geResupplyLink&>(node);
    if (link.m_targets.empty())
    {
        link.SetInView(true);
        return true;
    }
    return sgActionCulling::CullGraphic(node, action);
}
