#include "GRAPHIC/GraphicElement/geRope.h"

#include "KXLIB/SceneGraph/sgActionCulling.h"

geRope::geRope()
{
    SetBoundingSphere(mmSphere());
}

void geRope::Throw(sgINode* source, const mmPnt3<float>& anchor)
{
    m_retracting = false;
    m_second = nullptr;
    m_source = source;
    m_anchor = anchor;
    m_freeEnd = source ? source->GetWorldPosition() : mmPnt3<float>();
    SetInView(true);
    m_shown = true;
}

void geRope::SetAnchor(const mmPnt3<float>& point)
{
    m_retracting = false;
    m_anchor = point;
    m_freeEnd = point;
}

void geRope::Attach(sgINode* source, sgINode* second)
{
    m_source = source;
    m_second = second;
    m_retracting = false;
    SetInView(true);
    m_shown = true;
}

void geRope::Retract()
{
    if (!m_second)
        return;
    m_retracting = true;
    m_freeEnd = m_anchor;
    m_anchor = m_second->GetWorldPosition();
}

void geRope::SetActive(bool on)
{
    SetInView(on);
    m_shown = on;
    if (!on)
        m_retracting = false;
}

float geRope::GetThrowDuration() const
{
    return (m_anchor - m_freeEnd).Length() / THROW_SPEED;
}

float geRope::GetRetractDuration() const
{
    return (m_anchor - m_freeEnd).Length() / RETRACT_SPEED;
}

void geRope::Advance(float seconds)
{
    if (IsAtRest())
    {
        m_retracting = false; // arrived
        return;
    }
    const float speed = m_retracting ? RETRACT_SPEED : THROW_SPEED;
    const mmPnt3<float> d = mmNormalize(m_anchor - m_freeEnd);
    const mmPnt3<float> step(d.x * seconds * speed, d.y * seconds * speed, d.z * seconds * speed);
    const mmPnt3<float> next(m_freeEnd.x + step.x, m_freeEnd.y + step.y, m_freeEnd.z + step.z);
    // A step that reaches or would pass the anchor lands exactly on it.
    if (mmPnt3<float>::Dot(next - m_anchor, step) >= 0.0f)
    {
        m_freeEnd = m_anchor;
        m_retracting = false;
    }
    else
        m_freeEnd = next;
}

bool geRope::ActionCulling(sgINode& node, sgIActionDepthFirst& action)
{
    auto& rope = static_cast<geRope&>(node);
    if (!rope.m_shown)
        return sgActionCulling::CullGraphic(node, action);
    rope.SetInView(true);
    return true;
}
