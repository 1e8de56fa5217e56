#pragma once
// The keys of one event channel of a motion, in time order (keys of one time keep the order they were
// added in), and the handler they go to. Tracks live on the default heap.
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motSeqEventKey.h"

#include <cstdint>
#include <memory>

#include "KXLIB/Motion/motSeqEventHandler.h"

class sgActor;

class motSeqTrack : public kxHeapObject<kxHEAP_DEFAULT>
{
public:
    // The track refers to the handler without owning it; once the handler is destroyed (with its
    // sequence manager) the track hands its keys to nobody.
    explicit motSeqTrack(motSeqEventHandler* handler)
        : m_handler(handler ? handler->GetLink() : motSeqEventHandler::Link())
    {
    }
    ~motSeqTrack();
    motSeqTrack(const motSeqTrack&) = delete;
    motSeqTrack& operator=(const motSeqTrack&) = delete;

    // Takes the key; the new key count.
    uint32_t AddKey(motSeqEventKey* key);
    // Hands the handler every key with from < time <= to, while it lives. A run from a motion's
    // start passes a from below every key time, so that keys on frame 0 are included.
    void Eval(sgActor* actor, float from, float to);

    // Null once the handler is gone.
    motSeqEventHandler* GetHandler() const
    {
        const auto handler = m_handler.lock();
        return handler ? *handler : nullptr;
    }
    uint32_t GetKeyCount() const { return static_cast<uint32_t>(m_keys.size()); }
    const motSeqEventKey* GetKey(uint32_t i) const { return m_keys[i].get(); }

private:
    kxVector<std::unique_ptr<motSeqEventKey>> m_keys; // in time order
    motSeqEventHandler::Link m_handler;
    kxVector<motSeqEventKey*> m_scratch;
};
