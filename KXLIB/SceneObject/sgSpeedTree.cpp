/*
 * Ties a scene node to one tree instance: the constructor fetches the tree and copies its bounds,
 * and Draw places the tree in the world before queuing it with the controller.
 */
#include "KXLIB/SceneObject/sgSpeedTree.h"

#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/SpeedTree/stTree.h"

#include <algorithm>

sgSpeedTree::sgSpeedTree(stCtrl* controller, const kxString& treePath, float size, int32_t seed)
    : m_controller(controller)
{
    if (m_controller)
        m_tree = m_controller->GetTree(treePath, size, seed);
    // Without a controller or a tree the node keeps the bounds it already had, and Draw returns
    // early.
    if (m_tree)
    {
        SetBoundingSphere(m_tree->GetBoundingSphere());
        SetBoundingBox(m_tree->GetBoundingBox());
    }
}

sgSpeedTree::~sgSpeedTree() = default;

void sgSpeedTree::Draw(dispPluginList& context)
{
    if ((context.m_passId != 1 && context.m_passId != 8) || !IsInView() || !m_tree || !m_controller)
        return;
    const mmPnt3<float> p = GetWorldPosition();
    const float position[3] = {p.x, p.y, p.z};
    // Set at each queued draw, so the tree follows a node that has moved.
    m_tree->SetPosition(position);
    m_controller->AddTree(m_tree.get());
}

bool sgSpeedTree::CullHidden()
{
    if (!m_controller || !m_controller->GetHideTrees())
        return false;
    SetInView(false);
    return true;
}

void sgSpeedTree::SetBurn(float burn)
{
    if (m_tree)
        m_tree->SetBurn(std::clamp(burn, 0.0f, 1.0f));
}
