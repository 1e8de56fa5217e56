#pragma once
// The event tracks of one motion, run over the frames an actor covers.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motSeqTrack.h"

#include <memory>

class motSequence
{
public:
    void AddTrack(motSeqTrack* track); // takes it; null is ignored
    void Eval(sgActor* actor, float fromFrame, float toFrame);
    uint32_t GetTrackCount() const { return static_cast<uint32_t>(m_tracks.size()); }
    motSeqTrack* GetTrack(uint32_t i) const { return m_tracks[i].get(); }

private:
    kxVector<std::unique_ptr<motSeqTrack>> m_tracks;
};
