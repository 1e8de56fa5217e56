/*
 * Gives the world position and heading of a scene node belonging to an entity, and queues
 * callbacks that wait on it. Both queries build on BuildParentMatrix, which uses the entity's
 * simulated pose rather than the matrix its node is drawn with. Waiting calls run one per request,
 * oldest first.
 */
#include "SIMU/SimuBase/sbDummy.h"

#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"

#include <cmath>

sbDummy::sbDummy(sgINode* node, const kxString& nodeName, const kxString& logicalName, int32_t index,
                 sbCoSimplePosition* position)
    : m_reserved(0)
    , m_node(node)
    , m_owner(0)
    , m_data1(0)
    , m_data2(0)
    , m_nodeName(nodeName)
    , m_logicalName(logicalName)
    , m_index(index)
    , m_position(position)
{
    (void)m_reserved;
}

void sbDummy::s_GetLogicalName(kxString& out, const kxString& nodeName)
{
    const int32_t underscore = nodeName.FindChar('_');
    if (underscore < 0)
    {
        out = nodeName;
        return;
    }
    // "X_Door12" becomes "Door" and "X_12" becomes empty, while "Door12", without an underscore,
    // was returned whole above.
    out.AssignRange(nodeName, underscore + 1, nodeName.GetLength());
    int32_t length = out.GetLength();
    while (length > 0 && out[length - 1] >= '0' && out[length - 1] <= '9')
        --length;
    out.Truncate(length);
}

void sbDummy::AddWaitingCall(WaitingFunction function, int32_t argument)
{
    if (function)
        m_waiting.push_back(WaitingCall{argument, function});
}

void sbDummy::RemoveWaitingCalls(int32_t argument)
{
    // Running backwards, an erase shifts only entries already checked, so none is skipped.
    for (size_t i = m_waiting.size(); i-- > 0;)
        if (m_waiting[i].argument == argument)
            m_waiting.erase(m_waiting.begin() + static_cast<std::ptrdiff_t>(i));
}

bool sbDummy::RunOldestWaitingCall()
{
    if (m_waiting.empty())
        return false;
    const WaitingCall call = m_waiting.front();
    m_waiting.erase(m_waiting.begin()); // before the call: it may queue or reserve again
    call.function(this, call.argument);
    return true;
}

void sbDummy::BuildParentMatrix(mmMatrix44& m) const
{
    m.SetIdentity();
    const sgINode* entityNode = m_position ? m_position->GetNode() : nullptr;
    // Needs a non-null m_node, which both callers check. The walk stops below the entity's node
    // because the pose matrix replaces that node's own; without a position component it runs to
    // the root.
    for (sgINode* node = m_node->GetParent(); node && node != entityNode; node = node->GetParent())
        m.SetProduct(node->GetLocalMatrix(), m); // m = m · local: the nearer ancestor applies first
    if (m_position)
    {
        sbSPosition pose;
        m_position->GetPosition(pose);
        mmMatrix44 poseMatrix;
        sbCoSimplePosition::s_BuildNodeMatrix(poseMatrix, pose.position, pose.rotation);
        m.SetProduct(poseMatrix, m);
    }
}

void sbDummy::GetWorldPosition(mmPnt3<float>& out) const
{
    if (!m_node)
    {
        out = mmPnt3<float>();
        return;
    }
    mmMatrix44 m;
    BuildParentMatrix(m);
    mmTransformPoint(out, m, m_node->GetLocalPosition());
}

float sbDummy::GetWorldHeading() const
{
    if (!m_node)
        return 0.0f;
    mmMatrix44 parents;
    BuildParentMatrix(parents);
    mmMatrix44 world;
    world.SetProduct(parents, m_node->GetLocalMatrix()); // the node's own turn first
    mmPnt3<float> origin, ahead;
    mmTransformPoint(origin, world, mmPnt3<float>(0.0f, 0.0f, 0.0f));
    mmTransformPoint(ahead, world, mmPnt3<float>(0.0f, -1.0f, 0.0f));
    const float dx = ahead.x - origin.x, dy = ahead.y - origin.y;
    if (dx == 0.0f && dy == 0.0f) // the node's -y axis stands upright: no heading to read
        return 0.0f;
    // Heading 0 faces -y: a step of (0, -1) gives atan2(0, 1) = 0, and (1, 0) gives pi/2. Results
    // lie in [-pi, pi], not reduced to [0, 2 pi).
    return std::atan2(dx, -dy);
}
