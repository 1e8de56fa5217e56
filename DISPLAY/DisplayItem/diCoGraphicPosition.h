#pragma once
// The drawn position of an entity (component 0xB052, weCOMP_DI_GRAPHIC_POSITION): the timeline through
// which its scene node follows the simulation. The simulation moves the entity in fixed steps; each
// step's pose is queued here as a sample, and the drawn node glides from one queued pose to the next,
// each segment lasting the real time of one step at the current game speed, so that movement looks
// smooth and a small buffer absorbs uneven frames. A first movement after a rest waits until three
// samples are queued.
//
// Display events ride on the same timeline: an event posted while samples are queued fires when the
// drawn node completes the segment of the sample that was last at posting; posted at rest, it fires in
// a later update once the timeline runs; in teleport mode (the simulation places the node itself) it
// fires at once. The animation synchroniser starts animations this way.
//
// Only the drawn node is moved (sbCoSimplePosition::SetGraphicPosition): nothing here writes the
// simulated pose. Main thread only. A resting entity costs two pose reads per update and allocates
// nothing.
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <deque>

struct cglSFrameInfo;
class sbCoSimplePosition;
class weEntity;

// A display event: called with the two pointer-sized arguments given at posting.
using diGraphicEventFunction = void (*)(void* first, void* second);

class diCoGraphicPosition : public weComponent
{
public:
    static constexpr uint8_t VERSION = 1;         // block version written
    static constexpr float AGREE_CM = 0.01f;      // poses closer than this (cm, and radians) agree
    static constexpr float TURN_EPSILON = 0.001f; // radians: a smaller rotation change is not blended

    diCoGraphicPosition() = default;

    // Base Init with id 0xB052; keeps the entity's position component (0xA001, else 0xA000; null when
    // neither), starts from its drawn pose (zero pose without one) and declares
    // "GRAPHICAL_POSITION"."NbEventPending". Always true.
    bool Setup(weEntity* entity, wpPropertySet* props);
    // One frame of drawing: queues the pose of a step that ran, moves the node along the first
    // segment, consumes at most one completed sample and fires the events that became due.
    void Update(const cglSFrameInfo* frame);
    // Queues a display event on the timeline (see the top of this file).
    void PostEvent(diGraphicEventFunction function, void* first, void* second);
    // Last sample time unset (-1), turn blend and frame displacement zero.
    void Reset();
    // Drops every queued sample (teleport mode, leaving the displayed world); events stay queued.
    void ClearSamples() { m_samples.clear(); }
    // BEGIN, version 1, the component's block, END; after reading, the segment starts from the drawn
    // pose. Neither queue is stored. False when the stream ended (or refused a write) first.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Change of the drawn position (cm) made by the last update; zero when it did not move the node.
    const mmPnt3<float>& GetFrameDisplacement() const { return m_frameDisplacement; }
    // The drawn turn of one step about x, y and z (radians), blended from segment to segment.
    const mmPnt3<float>& GetTurnBlend() const { return m_turnBlend; }
    sbCoSimplePosition* GetPositionComponent() const { return m_position; }
    uint32_t GetPendingEvents() const { return m_pendingEvents; }
    size_t GetSampleCount() const { return m_samples.size(); }
    size_t GetEventCount() const { return m_events.size(); }
    float GetLastSampleTime() const { return m_lastSampleTime; } // seconds of real time; -1 when unset
    const sbSPosition& GetFromPose() const { return m_from; }   // start of the segment being drawn
    // Duration (s) of the queued sample's segment (0 from the oldest); 0 when it has none yet or
    // there is no such sample.
    float GetSampleDuration(size_t index) const
    {
        return index < m_samples.size() ? m_samples[index].duration : 0.0f;
    }

private:
    struct Sample
    {
        float duration = 0.0f; // seconds; 0 until the segment is first drawn after a rest
        float start = 0.0f;    // real time the segment started (s); 0 = not started
        uint32_t events = 0;   // events posted while this sample was the last one queued
        sbSPosition pose;
    };
    struct Event
    {
        diGraphicEventFunction function;
        void* first;
        void* second;
    };

    void FlushEvents();
    void ApplyT(const sbSPosition& target, float t); // the drawn pose at t along from -> target
    void ReadDrawn(sbSPosition& out) const;
    void ReadSimulated(sbSPosition& out) const;

    std::deque<Sample> m_samples;
    std::deque<Event> m_events;
    sbSPosition m_from;
    sbCoSimplePosition* m_position = nullptr; // not owned: a component of the same entity
    mmPnt3<float> m_frameDisplacement;
    mmPnt3<float> m_turnBlend;
    mmPnt3<float> m_turnBlendAtStart;
    float m_lastSampleTime = -1.0f;
    float m_stepLength = 0.0f; // seconds: the scheduler's step length, as the last stepped frame gave it
    uint32_t m_pendingEvents = 0;
};
