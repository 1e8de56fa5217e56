/*
 * Turns the stepwise simulated pose into a drawn pose that moves every frame. Update appends the
 * simulated pose to m_samples, works out how far the front segment has run, and ApplyT writes the
 * blend between m_from and that sample's pose to the drawn node. Events wait in one queue, while
 * counts on the samples tell how many become due when each is consumed. Event functions may post
 * or clear, so Update tests m_samples again after a flush before it uses the front sample.
 */
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentCast.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

namespace
{
constexpr float PI = 3.14159265f;

bool Agree(const sbSPosition& a, const sbSPosition& b, float tolerance)
{
    // Each component is compared by itself, and angles as stored, without wrapping: 3.14 and -3.14
    // do not agree although they are nearly the same direction.
    return std::fabs(a.position.x - b.position.x) <= tolerance && std::fabs(a.position.y - b.position.y) <= tolerance &&
           std::fabs(a.position.z - b.position.z) <= tolerance && std::fabs(a.rotation.x - b.rotation.x) <= tolerance &&
           std::fabs(a.rotation.y - b.rotation.y) <= tolerance && std::fabs(a.rotation.z - b.rotation.z) <= tolerance;
}

// Into [-pi, pi]: the shorter way round.
float WrapTurn(float angle)
{
    // One correction is enough for the difference of two angles that each lie in [-pi, pi]. From
    // 3.0 to -3.0 the difference is -6.0, which becomes a turn of about 0.28.
    if (angle > PI)
        angle -= 2.0f * PI;
    else if (angle < -PI)
        angle += 2.0f * PI;
    return angle;
}

// elapsed / duration; 1 when the duration is zero or not finite, or the ratio is not a number.
float Ratio(float elapsed, float duration)
{
    // Written as a negated comparison so that a NaN duration is caught as well. The result is not
    // capped at 1: Update reads 1 or more as a completed segment.
    if (!(duration > 0.0f) || !std::isfinite(duration))
        return 1.0f;
    const float t = elapsed / duration;
    return std::isfinite(t) ? t : 1.0f;
}
} // namespace

bool diCoGraphicPosition::Setup(weEntity* entity, wpPropertySet* props)
{
    weComponent::Init(entity, props, weCOMP_DI_GRAPHIC_POSITION);
    m_position = nullptr;
    if (entity)
    {
        m_position = weComponentCast<sbCoSimplePosition>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
        if (!m_position)
            m_position = weComponentCast<sbCoSimplePosition>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    }
    // Zeroed first because ReadDrawn leaves its argument untouched when there is no position
    // component.
    m_from = sbSPosition();
    ReadDrawn(m_from);
    if (props)
        props->DeclareU32("GRAPHICAL_POSITION", "NbEventPending", &m_pendingEvents, wpFLAG_LABEL | wpFLAG_HIDDEN, "");
    return true;
}

void diCoGraphicPosition::ReadDrawn(sbSPosition& out) const
{
    if (m_position)
        m_position->GetGraphicPosition(out);
}

void diCoGraphicPosition::ReadSimulated(sbSPosition& out) const
{
    if (m_position)
        m_position->GetPosition(out);
}

void diCoGraphicPosition::Reset()
{
    m_lastSampleTime = -1.0f;
    m_turnBlend = mmPnt3<float>();
    m_frameDisplacement = mmPnt3<float>();
}

// Fires, in posting order, as many events from the front of the queue as m_pendingEvents says are
// due. The count drops before the call, so a nested flush cannot fire the same event twice, and an
// event that becomes due during a call is fired by this same loop.
void diCoGraphicPosition::FlushEvents()
{
    // Taken off the queue before the call: an event may post further events, or clear the samples.
    while (m_pendingEvents > 0 && !m_events.empty())
    {
        const Event event = m_events.front();
        m_events.pop_front();
        --m_pendingEvents;
        if (event.function)
            event.function(event.first, event.second);
    }
}

void diCoGraphicPosition::PostEvent(diGraphicEventFunction function, void* first, void* second)
{
    m_events.push_back(Event{function, first, second});
    // With two samples queued, an event is counted on the second and becomes due once that one is
    // consumed.
    if (m_samples.empty())
        ++m_pendingEvents;
    else
        ++m_samples.back().events;
    // Without a position component Update returns early and would not fire the event, so it is
    // flushed here.
    if (m_position && !m_position->GetTeleportMode())
        return; // fired when the drawn node completes the segment, or by a later update
    FlushEvents();
}

void diCoGraphicPosition::ApplyT(const sbSPosition& target, float t)
{
    if (!m_position)
        return;
    sbSPosition drawn;
    m_position->GetGraphicPosition(drawn);
    const mmPnt3<float> old = drawn.position;
    // Blended from the segment's fixed start, not from the last drawn position, so rounding does
    // not build up over frames. From x 100 to 110, t 0.25 gives 102.5.
    drawn.position.x = m_from.position.x + t * (target.position.x - m_from.position.x);
    drawn.position.y = m_from.position.y + t * (target.position.y - m_from.position.y);
    drawn.position.z = m_from.position.z + t * (target.position.z - m_from.position.z);
    m_frameDisplacement = drawn.position - old;

    const mmPnt3<float> turn(WrapTurn(target.rotation.x - m_from.rotation.x),
                             WrapTurn(target.rotation.y - m_from.rotation.y),
                             WrapTurn(target.rotation.z - m_from.rotation.z));
    m_turnBlend = m_turnBlendAtStart + (turn - m_turnBlendAtStart) * t;

    // When the drawn angles already match the target, the conversion to quaternions and back is
    // skipped. At t = 1 the target angles are copied unchanged, so the finished pose passes the
    // rest test in Update.
    if (std::fabs(target.rotation.x - drawn.rotation.x) > TURN_EPSILON ||
        std::fabs(target.rotation.y - drawn.rotation.y) > TURN_EPSILON ||
        std::fabs(target.rotation.z - drawn.rotation.z) > TURN_EPSILON)
    {
        if (t != 1.0f)
        {
            // Along the shorter arc between the two orientations (Blend negates the second quaternion
            // when they lie more than half a turn apart).
            const mmQuaternion a = geAnglesToQuaternion(m_from.rotation.x, m_from.rotation.y, m_from.rotation.z);
            const mmQuaternion b = geAnglesToQuaternion(target.rotation.x, target.rotation.y, target.rotation.z);
            mmQuaternion q;
            q.Blend(a, b, t);
            q.Normalize();
            drawn.rotation = geQuaternionToAngles(q);
        }
        else
            drawn.rotation = target.rotation;
    }
    // The pose repeats x, y and the heading in fields of their own, which must match the blended
    // values.
    drawn.x = drawn.position.x;
    drawn.y = drawn.position.y;
    drawn.heading = drawn.rotation.z;
    m_position->SetGraphicPosition(drawn);
}

void diCoGraphicPosition::Update(const cglSFrameInfo* frame)
{
    m_frameDisplacement = mmPnt3<float>();
    if (!frame || !m_position)
    {
        if (m_samples.empty())
            m_lastSampleTime = -1.0f;
        return;
    }
    const float now = frame->realTime;
    // Kept from the last stepped frame, because a first segment may be started in a frame without
    // a step.
    if (frame->step > 0.0f)
        m_stepLength = frame->step;

    sbSPosition simulated, drawn;
    ReadSimulated(simulated);
    ReadDrawn(drawn);
    // At rest the sample time is unset, so the next sample gets duration 0, the mark of a first
    // movement. Pending events let even a resting entity go on: one stepped update queues its
    // unchanged pose, and the next finds a duplicate, which ends the wait and fires them.
    if (m_position->GetTeleportMode() || (m_samples.empty() && Agree(simulated, drawn, AGREE_CM)))
    {
        m_lastSampleTime = -1.0f;
        m_turnBlend = mmPnt3<float>();
        m_frameDisplacement = mmPnt3<float>();
        if (m_pendingEvents == 0)
            return;
    }

    if (m_lastSampleTime == -1.0f)
        m_lastSampleTime = now;
    bool duplicate = false;
    if (frame->step != 0.0f)
    {
        if (!m_samples.empty() && Agree(m_samples.back().pose, simulated, AGREE_CM))
            duplicate = true;
        else
        {
            Sample sample;
            sample.duration = now - m_lastSampleTime;
            sample.pose = simulated;
            m_samples.push_back(sample);
        }
        // Moved on for duplicates too, so time spent standing still does not lengthen the next
        // segment.
        m_lastSampleTime = now;
    }
    if (frame->clockPaused)
        m_lastSampleTime += frame->dt; // the paused time belongs to no segment

    if (m_samples.empty())
    {
        m_lastSampleTime = -1.0f;
        return;
    }
    // The first movement after a rest waits for three samples.
    if (!duplicate && m_samples.front().duration == 0.0f && m_samples.size() <= 2)
        return;

    FlushEvents();
    if (m_samples.empty())
    {
        m_lastSampleTime = -1.0f;
        return;
    }

    float t;
    {
        Sample& first = m_samples.front();
        if (first.duration == 0.0f)
        {
            // One step's real time at the current game speed.
            first.duration = frame->clockScale > 0.0f ? m_stepLength / frame->clockScale : 0.0f;
            ReadDrawn(m_from); // now: the events just fired may have moved the node
            m_turnBlendAtStart = m_turnBlend;
        }
        if (first.start == 0.0f)
        {
            first.start = now;
            t = 0.0f;
        }
        else
        {
            const float elapsed = now - first.start;
            t = Ratio(elapsed, first.duration);
            if (t >= 1.0f)
            {
                // The segment is complete: at most one sample is consumed per update.
                const Sample done = first;
                // The last sample is drawn at its exact end before its events fire.
                // m_lastSampleTime stays set, so a new pose in the very next update continues with
                // a normal duration and no new wait.
                if (m_samples.size() == 1)
                {
                    m_pendingEvents += done.events;
                    ApplyT(done.pose, 1.0f);
                    m_from = done.pose;
                    m_turnBlendAtStart = m_turnBlend;
                    m_samples.pop_front();
                    FlushEvents();
                    return;
                }
                // Time past the end counts toward the next segment, which keeps the speed even.
                // With 0.06 s elapsed of 0.05, the next segment starts 0.01 s ago and, if it also
                // lasts 0.05 s, is drawn at t = 0.2.
                const float overshoot = elapsed - done.duration;
                m_from = done.pose;
                m_turnBlendAtStart = m_turnBlend;
                m_pendingEvents += done.events;
                m_samples.pop_front(); // before the events fire: they may post or clear
                FlushEvents();
                if (m_samples.empty())
                {
                    m_lastSampleTime = -1.0f;
                    return;
                }
                Sample& next = m_samples.front();
                next.start = now - overshoot;
                t = Ratio(overshoot, next.duration);
            }
        }
    }
    if (!std::isfinite(t))
        t = 1.0f;
    const sbSPosition target = m_samples.front().pose;
    ApplyT(target, t);
    FlushEvents();
    // If an event cleared the queue, the next movement counts as the first after a rest.
    if (m_samples.empty())
        m_lastSampleTime = -1.0f;
}

bool diCoGraphicPosition::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    const bool ok = wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
                    weComponent::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        m_from = sbSPosition();
        ReadDrawn(m_from);
    }
    return ok;
}
