/*
 * Draws a rope as rigid mesh copies laid end to end, either in flight, being pulled back, or at
 * rest between its anchor and its nodes. Throw, SetAnchor, Attach and Retract only set the state;
 * Draw moves the free end towards the anchor through Advance and then picks what to draw from that
 * state. The clock given to s_SetClock is shared by the ropes, so it has to be set before they are
 * drawn.
 */
#include "GRAPHIC/GraphicElement/geRope.h"

#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneGraph/sgActionCulling.h"
#include "KXLIB/math/mmQuaternion.h"

#include <cmath>
#include <numbers>

geRope::geRope()
{
    SetBoundingSphere(mmSphere());
    SetCastShadow(false);
    SetReceiveShadow(false);
}

void geRope::s_SetClock(float frameSeconds, float gameSeconds, bool paused)
{
    // The frame time moves free ends, while the game time drives the sway of the loose end.
    s_frameSeconds = frameSeconds;
    s_gameSeconds = gameSeconds;
    s_paused = paused;
}

void geRope::Throw(sgINode* source, const mmPnt3<float>& anchor)
{
    m_retracting = false;
    // Dropping the second node keeps Draw from adding the stretch to it and the loose end once the
    // throw lands.
    m_second = nullptr;
    m_source = source;
    m_anchor = anchor;
    // The flight starts at the source's position at this moment; later movement of the source
    // shifts only the drawn start of the rope.
    m_freeEnd = source ? source->GetWorldPosition() : mmPnt3<float>();
    SetInView(true);
    m_shown = true;
}

void geRope::SetAnchor(const mmPnt3<float>& point)
{
    m_retracting = false;
    m_anchor = point;
    // With both points equal no distance is left, so the rope is in place without a flight.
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
    // The old anchor must be saved as the free end before the next line overwrites it with the
    // second node's position.
    m_freeEnd = m_anchor;
    m_anchor = m_second->GetWorldPosition();
}

void geRope::SetActive(bool on)
{
    SetInView(on);
    m_shown = on;
    // A retraction cut short here does not resume when the rope is shown again.
    if (!on)
        m_retracting = false;
}

float geRope::GetThrowDuration() const
{
    // Measures the distance still to go, so the result shrinks as Advance moves the free end; the
    // full time is available only before the first step.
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
    // A shown rope skips the sphere test, since its bounding sphere is not updated to follow the
    // stretches drawn.
    if (!rope.m_shown)
        return sgActionCulling::CullGraphic(node, action);
    rope.SetInView(true);
    return true;
}

// ---- drawing ----------------------------------------------------------------------------------------

mmMatrix44 geRope::s_SegmentMatrix(const mmPnt3<float>& from, const mmPnt3<float>& to, const mmPnt3<float>& at)
{
    // The first two points give only the direction; the copy itself is placed at the third.
    const mmPnt3<float> d = mmNormalize(to - from);
    const mmPnt3<float> h = mmNormalize(mmPnt3<float>(d.x, d.y, 0.0f));
    mmPnt3<float> axis;
    mmPnt3<float>::Cross(axis, d, h);
    // The turn takes the model's -z onto a falling stretch; a rising one turns about the opposite
    // axis, else its copies would point back and up instead of along it.
    if (d.z > 0.0f)
        axis = axis * -1.0f;
    mmMatrix44 world;
    world.SetIdentity();
    // A vertical stretch has no horizontal part and a horizontal one no axis: no rotation (the
    // quaternion of a zero axis is not a rotation).
    if (axis.SquaredLength() > 1e-12f)
    {
        const float angle = std::numbers::pi_v<float> / 2.0f - geElevationAngle(from, to);
        mmQuaternion q;
        q.SetRotationAxis(axis, angle);
        q.Normalize();
        world.SetRotationQuaternion(q);
    }
    world.Scale(mmPnt3<float>(SEGMENT_SCALE, SEGMENT_SCALE, SEGMENT_SCALE));
    world.SetTranslation(at);
    return world;
}

void geRope::DrawCopy(dispPluginList& context, const mmMatrix44& world)
{
    m_copies.push_back(world);
    m_mesh.Draw(context, world);
}

void geRope::DrawSegments(dispPluginList& context, const mmPnt3<float>& from, const mmPnt3<float>& to)
{
    const float length = (to - from).Length();
    if (!(length >= SEGMENT_LENGTH)) // shorter than a copy (or not a number): nothing
        return;
    const mmPnt3<float> d = mmNormalize(to - from);
    const mmMatrix44 oriented = s_SegmentMatrix(from, to, from);
    // Rounds down, leaving the remainder bare: a stretch of 2.5 segment lengths gets two copies,
    // at 0 and 1.
    const int32_t count = int32_t(std::floor(length / SEGMENT_LENGTH));
    for (int32_t i = 0; i < count; ++i)
    {
        // All copies of a straight stretch share one orientation, so only the translation changes.
        mmMatrix44 world = oriented;
        world.SetTranslation(from + d * (SEGMENT_LENGTH * float(i)));
        DrawCopy(context, world);
    }
}

void geRope::DrawWave(dispPluginList& context, const mmPnt3<float>& from, const mmPnt3<float>& direction,
                      float length, float time)
{
    if (!(length > 0.0f))
        return;
    int32_t count = 0;
    float travelled = 0.0f;
    mmPnt3<float> previous = from;
    for (;;)
    {
        ++count;
        travelled += SEGMENT_LENGTH;
        // Each point is measured from the straight line rather than from the previous swayed
        // point, so offsets do not add up.
        mmPnt3<float> point = from + direction * (SEGMENT_LENGTH * float(count));
        const float offset = std::sin(travelled * waveNb - time * wavePulse) * waveAmpl;
        point.x += offset;
        point.y += offset;
        // Starting each copy at the previous swayed point keeps the chain joined, and the first
        // starts exactly at the fixed end.
        DrawCopy(context, s_SegmentMatrix(previous, point, previous));
        // Tested after drawing, so the count rounds up: 2.5 segment lengths give three copies, and
        // a positive length at least one.
        if (travelled >= length)
            break;
        previous = point;
    }
}

void geRope::Draw(dispPluginList& context)
{
    // Limiting the work to one pass also keeps the free end from advancing again in the other
    // passes of a frame.
    if (context.m_passId != 1)
        return;
    sgGraphic::Draw(context);
    m_copies.clear();
    if (!m_meshTried && mgEngineDx::s_GetEngine())
    {
        // Set before loading, so a failed load is not repeated at every draw.
        m_meshTried = true;
        m_mesh.Load(MESH_PATH, true);
    }

    if (m_retracting)
    {
        if (!s_paused)
            Advance(s_frameSeconds);
        // The free end runs from the anchor it left into the second node's position (the new anchor).
        DrawSegments(context, m_anchor, m_freeEnd);
        return;
    }
    if (!IsAtRest())
    {
        if (!s_paused)
            Advance(s_frameSeconds);
        if (m_source)
            DrawSegments(context, m_source->GetWorldPosition(), m_freeEnd);
        return;
    }
    if (!m_source)
        return;
    const mmPnt3<float> source = m_source->GetWorldPosition();
    DrawSegments(context, m_anchor, source);
    if (!m_second)
        return;
    const mmPnt3<float> second = m_second->GetWorldPosition();
    DrawSegments(context, source, second);
    // While paused the loose end holds its pose for time zero instead of freezing where it was.
    const float t = s_paused ? 0.0f : s_gameSeconds;
    // The large downward part keeps the swing within about 1.4 degrees of vertical; at time zero
    // the direction is (1, 0, -60) before normalizing.
    const mmPnt3<float> direction = mmNormalize(mmPnt3<float>(std::cos(3.5f * t), std::sin(4.5f * t), -60.0f));
    DrawWave(context, second, direction, LOOSE_END_LENGTH, t);
}
