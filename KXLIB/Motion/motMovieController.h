#pragma once
// Kind 7: the frame index of a movie texture, running from 0 towards the movie's frame count over
// frameCount / frameRate motion frames and looping. A movie without frames or without a positive rate
// stays on frame 0.
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motKeyTrack.h"

class motMovieRecord;

class motMovieController final : public motController
{
public:
    motMovieController() : motController(motCONTROLLER_MOVIE) {}
    void Fill(const motMovieRecord& record);

    void Eval(bool) override;
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return m_track.GetStartFrame(); }
    float GetEndFrame() const override { return m_track.GetEndFrame(); }
    float GetValue() const override { return static_cast<float>(m_frame); }

    const kxString& GetMovieName() const { return m_movieName; }
    int32_t GetFrameIndex() const { return m_frame; }

private:
    kxString m_movieName;
    motFloatKeyTrack m_track;
    uint32_t m_frameCount = 0;
    int32_t m_frame = 0;
};
