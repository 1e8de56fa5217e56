#include "SIMU/SimuBase/sbDummy.h"

#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"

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

void sbDummy::GetWorldPosition(mmPnt3<float>& out) const
{
    mmMatrix44 m;
    m.SetIdentity();
    if (!m_node)
    {
        out = mmPnt3<float>();
        return;
    }
    const sgINode* entityNode = m_position ? m_position->GetNode() : nullptr;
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
    mmTransformPoint(out, m, m_node->GetLocalPosition());
}
