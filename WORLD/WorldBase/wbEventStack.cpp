/*
 * Delivers events in two stages: Push calls the immediate listeners, then queues what they did not
 * consume for consumers that poll with their own bit. GetNext records each read in the event's
 * seen mask, and Purge compares that mask with the allocated bits to decide what to delete. Update
 * purges before ageing, so only surviving events grow older.
 */
#include "WORLD/WorldBase/wbEventStack.h"

wbEventStack::wbEventStack()
    : m_consumerMask(0)
{
    m_listeners.reserve(LISTENER_ROOM);
}

wbEventStack::~wbEventStack()
{
    for (wbEvent* event : m_queue)
        delete event;
}

void wbEventStack::Serialize(kxStreamIO& /*stream*/, uint32_t /*version*/)
{
}

void wbEventStack::Push(wbEvent* event)
{
    if (!event)
        return;
    // A listener may add or remove listeners, or push events of its own, while it is called: the
    // round walks a copy of the list.
    if (!m_listeners.empty())
    {
        const kxVector<wbEventObserver> listeners(m_listeners);
        for (const wbEventObserver& listener : listeners)
            if (listener.callback)
                listener.callback(event, listener.user);
    }
    // Tested only after the whole round: a listener that consumes the event does not hide it from
    // the later ones.
    if (event->consumed)
        delete event;
    else
        m_queue.push_back(event);
}

uint32_t wbEventStack::AllocConsumer()
{
    for (uint32_t i = 0; i < 32; ++i)
    {
        const uint32_t bit = 1u << i;
        if (!(m_consumerMask & bit))
        {
            m_consumerMask |= bit;
            return bit;
        }
    }
    return 0;
}

bool wbEventStack::FreeConsumer(uint32_t bit)
{
    m_consumerMask &= ~bit;
    for (wbEvent* event : m_queue)
        event->seenMask &= ~bit;
    return true;
}

size_t wbEventStack::StartIndex(const wbEvent* after) const
{
    if (!after)
        return 0;
    // The pointer is compared but not followed, because a purge may have deleted the event.
    for (size_t i = 0; i < m_queue.size(); ++i)
        if (m_queue[i] == after)
            return i + 1;
    return 0; // purged meanwhile: from the oldest again
}

wbEvent* wbEventStack::GetNext(uint32_t bit, const wbEvent* after)
{
    for (size_t i = StartIndex(after); i < m_queue.size(); ++i)
    {
        wbEvent* event = m_queue[i];
        // Skipping seen events also keeps a restart from the oldest from handing out the same
        // event twice.
        if (!(event->seenMask & bit))
        {
            event->seenMask |= bit;
            return event;
        }
    }
    return nullptr;
}

wbEvent* wbEventStack::PeekNext(uint32_t bit, const wbEvent* after) const
{
    for (size_t i = StartIndex(after); i < m_queue.size(); ++i)
        if (!(m_queue[i]->seenMask & bit))
            return m_queue[i];
    return nullptr;
}

void wbEventStack::Purge()
{
    // Survivors slide down in place; kept cannot pass i, so no unread entry is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < m_queue.size(); ++i)
    {
        wbEvent* event = m_queue[i];
        // With consumer bits 1 and 2 the mask is 3: an event read by the first alone gives 1 and
        // stays, one read by both gives 3 and goes.
        if ((event->seenMask & m_consumerMask) == m_consumerMask)
            delete event;
        else
            m_queue[kept++] = event;
    }
    m_queue.resize(kept);
}

void wbEventStack::Update()
{
    Purge();
    for (wbEvent* event : m_queue)
        ++event->age;
}

void wbEventStack::AddListener(const wbEventObserver& listener)
{
    m_listeners.push_back(listener);
}

bool wbEventStack::RemoveListener(const wbEventObserver& listener)
{
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
    {
        if (it->callback == listener.callback && it->user == listener.user)
        {
            m_listeners.erase(it);
            return true;
        }
    }
    return false;
}
