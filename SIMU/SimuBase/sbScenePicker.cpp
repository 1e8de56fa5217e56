/*
 * Finds what lies under a point, and how high it is, by casting a ray straight down through a
 * scene. Cast runs the shared picking action over the scene; PickDown returns its hit nodes
 * unfiltered, while PickHeight passes them through AcceptsUserData and keeps the highest. SetScene
 * has to come first. The hits live in the shared action, so a later cast, even by another picker,
 * replaces them.
 */
#include "SIMU/SimuBase/sbScenePicker.h"

#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cfloat>

namespace
{
// Kind bits of the graphic elements and the pick-mask bit that accepts each, in deciding order.
constexpr uintptr_t kKinds[6][2] = {
    {sbNODE_KIND_01, sbPICK_KIND_01}, {sbNODE_KIND_08, sbPICK_KIND_08}, {sbNODE_KIND_10, sbPICK_KIND_10},
    {sbNODE_KIND_20, sbPICK_KIND_20}, {sbNODE_KIND_40, sbPICK_KIND_40}, {sbNODE_KIND_80, sbPICK_KIND_80}};
constexpr uintptr_t kKindNever = sbNODE_KIND_NEVER_PICKED;

// Uses only the 3 x 3 part of the matrix: a normal is a direction and must not pick up the
// translation.
mmPnt3<float> Rotate(const mmMatrix44& m, const mmPnt3<float>& v)
{
    return mmPnt3<float>(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                         v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                         v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}
} // namespace

sbScenePicker::sbScenePicker() : m_scene(nullptr)
{
}

sgActionPicking* sbScenePicker::Cast(const mmPnt3<float>& point)
{
    geActionVerticalPicking* action = geActionVerticalPicking::s_Get();
    if (!m_scene || !action)
        return nullptr;
    // The action is shared, so the hits of an earlier ray have to go before this one is traced.
    action->Clear();
    action->SetRay(point, mmPnt3<float>(0.0f, 0.0f, -1.0f));
    sgTraverser traverser;
    traverser.Traverse(*action, *m_scene);
    return action;
}

const kxVector<sgINode*>& sbScenePicker::PickDown(const mmPnt3<float>& point)
{
    const sgActionPicking* action = Cast(point);
    return action ? action->GetHitNodes() : m_empty;
}

bool sbScenePicker::AcceptsUserData(uintptr_t userData, uint32_t mask)
{
    // The user word holds either kind bits or an entity pointer. The threshold tells them apart,
    // and testing it first keeps kind bits from being dereferenced as an entity.
    if (userData < sgUSER_DATA_ENTITY_MIN)
    {
        if (userData & kKindNever)
            return false;
        // The first kind in table order settles it, even if a later one would pass: word 0x09 with
        // mask 0x08 is rejected, because kind 0x01 comes first and asks for mask bit 0x04.
        for (const auto& kind : kKinds)
            if (userData & kind[0])
                return (mask & kind[1]) != 0;
        return false;
    }
    const weEntity* entity = reinterpret_cast<const weEntity*>(userData);
    bool accepted = false;
    if (entity->GetType() == sbENTITY_ITEM)
        accepted = (mask & sbPICK_ITEMS) != 0;
    else if (entity->GetType() == sbENTITY_STATIC_ITEM)
        accepted = (mask & sbPICK_STATIC_ITEMS) != 0;
    if (!accepted)
        return false;
    weComponent* position = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!position)
        position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    // An entity without a position component passes on its type alone.
    return !position || static_cast<const sbCoSimplePosition*>(position)->IsBackground();
}

float sbScenePicker::PickHeight(const mmPnt3<float>& point, mmPnt3<float>& normal, uint32_t mask)
{
    const sgActionPicking* action = Cast(point);
    if (!action || action->GetHitNodes().empty())
        return 0.0f;
    const kxVector<sgINode*>& nodes = action->GetHitNodes();
    const kxVector<mmPnt3<float>>& points = action->GetHitPoints();
    const kxVector<mmPnt3<float>>& normals = action->GetHitNormals();
    // Starting at the lowest float rather than 0 lets ground below zero win.
    float best = -FLT_MAX;
    normal = mmPnt3<float>(0.0f, 0.0f, 1.0f);
    for (size_t i = 0; i < nodes.size() && i < points.size(); ++i)
    {
        sgINode* node = nodes[i];
        if (node->GetClassId() == sgCLASS_GE_BASE || !AcceptsUserData(node->GetUserData(), mask))
            continue;
        const mmMatrix44& world = node->GetWorldMatrix();
        mmPnt3<float> at;
        // Hit points are in the node's own space, so hits of different nodes can be compared by
        // height only after this transform.
        mmTransformPoint(at, world, points[i]);
        // Strictly greater: of two hits at the same height the first one keeps its normal.
        if (at.z > best)
        {
            best = at.z;
            // A triangle's normal is as long as twice its area: handed on as a unit vector.
            const mmPnt3<float> turned = Rotate(world, normals[i]);
            // A triangle without area gives a zero vector, which has no direction to normalize, so
            // straight up is used instead.
            normal = turned.SquaredLength() > 0.0f ? mmNormalize(turned) : mmPnt3<float>(0.0f, 0.0f, 1.0f);
        }
    }
    return best;
}
