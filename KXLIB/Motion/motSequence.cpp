// Motion sequences, their tracks, the handlers' base and the handler registry.
#include "KXLIB/Motion/motSequence.h"

#include "KXLIB/Motion/motSeqEventKey.h"
#include "KXLIB/Motion/motSeqManager.h"

#include <algorithm>

namespace
{
// Not owned: s_Set only stores the pointer, and s_Get answers null until it has been called.
motSeqManager* s_manager = nullptr;
}

bool motSameName(const kxString& a, const kxString& b)
{
    if (a.GetLength() != b.GetLength())
        return false;
    return a.GetLength() == 0 || a.EqualsNoCase(b.GetText());
}

motSeqTrack* motSeqEventHandler::CreateTrack()
{
    return new motSeqTrack(this);
}

motSeqTrack::~motSeqTrack() = default;

uint32_t motSeqTrack::AddKey(motSeqEventKey* key)
{
    if (!key)
        return GetKeyCount();
    const float time = key->time;
    // upper_bound places the key behind those of equal time: a new 2 among 1, 2, 2, 3 goes in
    // before the 3. The time must be final by now, as Eval's search relies on the order.
    const auto at = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                                     [](float t, const std::unique_ptr<motSeqEventKey>& k) { return t < k->time; });
    m_keys.insert(at, std::unique_ptr<motSeqEventKey>(key));
    return GetKeyCount();
}

void motSeqTrack::Eval(sgActor* actor, float from, float to)
{
    m_scratch.clear();
    // The window is half-open, (from, to]: a key on the time where one frame ends and the next begins
    // belongs to the frame that reaches it, never to both.
    const auto first = std::upper_bound(m_keys.begin(), m_keys.end(), from,
                                        [](float t, const std::unique_ptr<motSeqEventKey>& k) { return t < k->time; });
    // Keys at 0, 5 and 10 with a window from 0 to 5 give only the key at 5; from -1 they give 0
    // and 5. A window that runs backwards gives none.
    for (auto it = first; it != m_keys.end() && (*it)->time <= to; ++it)
        m_scratch.push_back(it->get());
    if (m_scratch.empty())
        return;
    // The handler gets the track's reused scratch list, which the next Eval overwrites. IsEnabled
    // is not consulted here.
    if (const auto handler = m_handler.lock())
        (*handler)->OnEvents(actor, m_scratch);
}

void motSequence::AddTrack(motSeqTrack* track)
{
    // Null is ignored, so the result of motSeqManager::CreateTrack can be passed straight in.
    if (track)
        m_tracks.emplace_back(track);
}

void motSequence::Eval(sgActor* actor, float fromFrame, float toFrame)
{
    for (const auto& track : m_tracks)
        track->Eval(actor, fromFrame, toFrame);
}

void motSeqManager::Register(motSeqEventHandler* handler)
{
    if (!handler)
        return;
    m_handlers.emplace_back(handler);
    // The latest handler of this name is the one switched on and off, while Find answers the first
    // registered.
    if (handler->GetName().EqualsNoCase(LINK_CONSTRAINT))
        m_linkConstraint = handler;
}

motSeqEventHandler* motSeqManager::Find(const kxString& name) const
{
    for (const auto& handler : m_handlers)
        if (motSameName(handler->GetName(), name))
            return handler.get();
    return nullptr;
}

motSeqTrack* motSeqManager::CreateTrack(const kxString& name)
{
    motSeqEventHandler* handler = Find(name);
    return handler ? handler->CreateTrack() : nullptr;
}

motSeqEventKey* motSeqManager::CreateKey(const kxString& name, float time, const void* record)
{
    motSeqEventHandler* handler = Find(name);
    if (!handler)
        return nullptr;
    motSeqEventKey* key = handler->CreateKey(record);
    // Set after the handler has made the key, replacing a time it may have given, and before
    // motSeqTrack::AddKey sorts by it.
    if (key)
        key->time = time;
    return key;
}

void motSeqManager::EnableLinkConstraints()
{
    if (m_linkConstraint)
        m_linkConstraint->SetEnabled(true);
}

void motSeqManager::DisableLinkConstraints()
{
    if (m_linkConstraint)
        m_linkConstraint->SetEnabled(false);
}

void motSeqManager::s_Set(motSeqManager* manager)
{
    s_manager = manager;
}

motSeqManager* motSeqManager::s_Get()
{
    return s_manager;
}
