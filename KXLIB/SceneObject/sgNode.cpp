#include "KXLIB/SceneObject/sgNode.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Motion/motController.h"

#include <algorithm>

sgNode::sgNode() : m_userData(0), m_parent(nullptr), m_nodeFlags(0), m_worldDirty(1), m_motionEnabled(1)
{
    m_local.SetIdentity();
    m_world.SetIdentity();
}

sgNode::~sgNode()
{
    if (m_parent)
        m_parent->RemoveChild(this);
    for (std::unique_ptr<sgINode>& child : m_children)
    {
        // Out of the list first: the child's own detach then finds nothing to remove.
        std::unique_ptr<sgINode> doomed = std::move(child);
        doomed.reset();
    }
}

void sgNode::SetLocalMatrix(const mmMatrix44& matrix)
{
    m_local = matrix;
    Invalidate();
}

void sgNode::SetWorldMatrix(const mmMatrix44& matrix, bool updateLocal)
{
    m_world = matrix;
    if (updateLocal && !m_parent)
        m_local = matrix;
    else if (updateLocal)
    {
        mmMatrix44 inverse;
        if (!inverse.SetInverse(m_parent->GetWorldMatrix()))
            inverse.SetIdentity();
        m_local.SetProduct(inverse, matrix); // matrix applies first, then the inverse parent
    }
    // Under a dirty parent the node stays dirty: its next update takes the parent's new matrix.
    m_worldDirty = m_parent && m_parent->IsWorldDirty() ? 1 : 0;
}

const mmMatrix44& sgNode::GetWorldMatrix()
{
    UpdateWorldMatrix();
    return m_world;
}

mmPnt3<float> sgNode::GetWorldPosition()
{
    mmPnt3<float> position;
    GetWorldMatrix().GetTranslation(position);
    return position;
}

void sgNode::SetLocalPosition(const mmPnt3<float>& position)
{
    m_local.SetTranslation(position);
    Invalidate();
}

mmPnt3<float> sgNode::GetLocalPosition() const
{
    mmPnt3<float> position;
    m_local.GetTranslation(position);
    return position;
}

bool sgNode::IsWorldDirty() const
{
    // A node is never clean below a dirty ancestor: invalidation marks the whole subtree, a node is
    // cleaned only after its parent, and a world matrix set under a dirty parent leaves it dirty. So
    // the own flag answers for the ancestors too, without walking up to the root each time.
    return m_worldDirty != 0;
}

void sgNode::UpdateWorldMatrix()
{
    if (!IsWorldDirty())
        return;
    m_worldDirty = 0;
    if (m_parent)
        m_world.SetProduct(m_parent->GetWorldMatrix(), m_local); // local applies first
    else
        m_world = m_local;
}

bool sgNode::Invalidate()
{
    if (m_worldDirty)
        return false;
    m_worldDirty = 1;
    InvalidateChildren();
    return true;
}

int32_t sgNode::InvalidateChildren()
{
    int32_t count = 0;
    for (const std::unique_ptr<sgINode>& child : m_children)
        if (child && child->Invalidate())
            ++count;
    return count;
}

void sgNode::SetParent(sgINode* parent)
{
    if (m_parent)
        m_parent->RemoveChild(this);
    if (parent)
        parent->AddChild(this);
    m_parent = parent;
    Invalidate();
}

void sgNode::RemoveChild(sgINode* child)
{
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [child](const std::unique_ptr<sgINode>& own) { return own.get() == child; });
    if (it == m_children.end())
        return;
    (void)it->release(); // it leaves this node alive: its new parent, or whoever detached it, holds it now
    m_children.erase(it);
}

void sgNode::SetController(const std::shared_ptr<motController>& controller)
{
    if (controller && controller->GetKind() == motCONTROLLER_TRANSFORM)
        m_controller = controller;
}

void sgNode::EvalController()
{
    if (!m_controller || !m_motionEnabled)
        return;
    mmMatrix44 transform;
    m_controller->EvalTransform(transform);
    SetLocalMatrix(transform);
}

bool sgNode::Serialize(kxStreamIO& stream)
{
    // Names are short; a longer count in a stream is damage, and the name is then left as it was.
    constexpr uint32_t kMaxNameBytes = 0x10000;
    (void)stream.MoveText(m_name, kMaxNameBytes, "sgNode name");
    (void)stream.Move(m_nodeFlags);
    (void)m_local.Serialize(stream);
    (void)m_world.Serialize(stream);
    return true;
}
