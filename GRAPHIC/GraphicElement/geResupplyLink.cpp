/*
 * Turns a list of target nodes into a chain of arrow matrices and draws each with one of two
 * meshes. Targets and active flags are parallel lists set separately, and arrows are rebuilt from
 * the nodes' current world positions at every draw. The phase moves only through AdvancePhase,
 * while the culling sphere is computed in SetTargets.
 */
#include "GRAPHIC/GraphicElement/geResupplyLink.h"

#include "KXLIB/SceneGraph/sgActionCulling.h"

#include <algorithm>
#include <cmath>

geResupplyLink::geResupplyLink()
{
    m_activeMesh.Load(ACTIVE_MESH, false);
    m_inactiveMesh.Load(INACTIVE_MESH, false);
    SetCastShadow(false);
    SetReceiveShadow(false);
    SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 0.0f));
}

void geResupplyLink::GetArrows(kxVector<Arrow>& out)
{
    out.clear();
    const mmPnt3<float> raise(0.0f, 0.0f, RAISE);
    // Stops at the shorter list, so a target without a flag gets no arrows.
    for (size_t i = 0; i < m_targets.size() && i < m_active.size(); ++i)
    {
        if (!m_targets[i])
            continue;
        const bool active = m_active[i];
        mmPnt3<float> start = GetWorldPosition() + raise;
        mmPnt3<float> end = m_targets[i]->GetWorldPosition() + raise;
        if (m_reversed)
            std::swap(start, end);
        const mmPnt3<float> delta = end - start;
        // The trim shortens only the far end, since the start point stays put.
        const float length = std::max(0.0f, delta.Length() - m_trim);
        if (length <= 0.0f)
            continue;
        const mmPnt3<float> d = mmNormalize(delta);
        mmMatrix44 matrix;
        // Yaw only: the arrows stay level even when the link climbs, with angle 0 along +y.
        matrix.SetRotationZ(std::atan2(-d.x, d.y));
        mmPnt3<float> pos = start;
        if (active)
            pos = pos + d * (STEP * m_phase);
        // A length of 200 gives arrows at 0, 80 and 160; phase 0.25 shifts all three by 20 without
        // changing their number.
        for (float drawn = 0.0f; drawn < length; drawn += STEP)
        {
            matrix.SetTranslation(pos);
            out.push_back({matrix, active});
            pos = pos + d * STEP;
        }
    }
}

void geResupplyLink::Draw(dispPluginList& context)
{
    sgGraphic::Draw(context);
    if (!s_display)
        return;
    kxVector<Arrow> arrows;
    GetArrows(arrows);
    for (const Arrow& arrow : arrows)
        (arrow.active ? m_activeMesh : m_inactiveMesh).Draw(context, arrow.matrix);
}

void geResupplyLink::SetTargets(const kxVector<sgINode*>& targets)
{
    m_targets = targets;
    mmMatrix44 inverse;
    // Without an inverse the previous sphere is kept.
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
    // Wrapping at 1 is seamless, because a full phase equals one STEP: 0.9 plus 0.3 gives 0.2.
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
