#pragma once
// A queue of events with two kinds of listeners. Immediate listeners are called when an event is
// pushed and may consume it (it is then deleted at once). Consumers read the queued events later,
// each at its own pace: every consumer owns one bit of the consumer mask, each event remembers in its
// seen mask which consumers have read it, and Purge deletes the events that every current consumer
// has read. The simulation keeps one stack for its events, the interface another.
//
// A consumer reads with a loop of GetNext(bit, previous result), starting from null, until it
// returns null, and handles each event once. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldBase/wbEvent.h"
#include "WORLD/WorldBase/wbEventObserver.h"

#include <cstdint>

class kxStreamIO;

class wbEventStack
{
public:
    static constexpr uint32_t LISTENER_ROOM = 30; // immediate listeners reserved for at construction

    wbEventStack(); // no consumer, no event, no listener
    virtual ~wbEventStack(); // deletes every queued event
    wbEventStack(const wbEventStack&) = delete;
    wbEventStack& operator=(const wbEventStack&) = delete;

    virtual void Serialize(kxStreamIO& stream, uint32_t version); // stacks are not saved: nothing

    // Takes ownership of the event: every immediate listener is called with it in order (listeners
    // may add or remove listeners meanwhile; the round uses the list as it was); unless one set its
    // consumed flag it is appended to the queue, else it is deleted. Null is ignored.
    void Push(wbEvent* event);

    // The lowest bit not yet in the consumer mask, now added to it; 0 when all 32 bits are taken.
    uint32_t AllocConsumer();
    // Removes the bits from the consumer mask and from the seen mask of every queued event, so that
    // events read only by that consumer become purgeable and a later consumer given the same bit
    // sees every queued event. Always true.
    bool FreeConsumer(uint32_t bit);

    // The first queued event after `after` (from the oldest when after is null or no longer queued)
    // whose seen mask lacks the bit, now marked with it; null when there is none. Bit 0 marks nothing.
    wbEvent* GetNext(uint32_t bit, const wbEvent* after);
    // The same without marking; with bit 0, the next queued event whatever its mask.
    wbEvent* PeekNext(uint32_t bit, const wbEvent* after) const;

    // Deletes every queued event whose seen mask holds every bit of the consumer mask (all of them
    // when there is no consumer), keeping the order of the others.
    void Purge();
    // Purge, then every remaining event ages by one. The owner calls it once per tick.
    void Update();

    void AddListener(const wbEventObserver& listener); // appended; the same pair twice is called twice
    bool RemoveListener(const wbEventObserver& listener); // the first equal pair; false when absent

    uint32_t GetConsumerMask() const { return m_consumerMask; }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_queue.size()); } // queued events
    wbEvent* Get(uint32_t i) const { return i < m_queue.size() ? m_queue[i] : nullptr; } // oldest first
    uint32_t GetListenerCount() const { return static_cast<uint32_t>(m_listeners.size()); }

private:
    // Index of the queued event after which a search starts: 0 when after is null or not queued.
    size_t StartIndex(const wbEvent* after) const;

    uint32_t m_consumerMask;
    kxVector<wbEvent*> m_queue; // owned, oldest first
    kxVector<wbEventObserver> m_listeners;
};
