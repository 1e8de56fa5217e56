#pragma once
// Key tracks: a list of timed keys turned into a value at any time. The time asked for (motion frames)
// becomes ticks (160 a frame), is raised to the first key, mapped into the track's range by its
// out-of-range mode, and the two keys around it are found by halving and interpolated.
//
// Out-of-range modes: 0 clamp, 1 loop, 2 ping-pong, 3 reverse clamp, 4 reverse loop, any other value
// no mapping (times past the last key extrapolate along the last two keys).
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "KXLIB/math/mmQuaternion.h"

#include <cmath>
#include <cstdint>

struct motFloatKey
{
    float time; // ticks
    float value;
};
struct motVectorKey
{
    float time; // ticks
    mmPnt3<float> value;
};
struct motQuatKey
{
    float time; // ticks
    mmQuaternion value;
};
// The keys are stored in files exactly as they lie in memory.
static_assert(sizeof(motFloatKey) == 8 && sizeof(motVectorKey) == 16 && sizeof(motQuatKey) == 20,
              "key records are packed floats");

enum : int32_t
{
    motTRACK_CLAMP = 0,
    motTRACK_LOOP = 1,
    motTRACK_PINGPONG = 2,
    motTRACK_REVERSE_CLAMP = 3,
    motTRACK_REVERSE_LOOP = 4,
};

constexpr float motMAX_FLOAT = 3.4028235e38f;
constexpr float motTICKS_PER_FRAME = 160.0f;

// A value of type T at a time in motion frames.
template <class T>
class motTrack
{
public:
    virtual void Eval(T* out, float frame) = 0;
    virtual ~motTrack() = default;
};

template <class T, class Key>
class motKeyTrack : public motTrack<T>
{
public:
    using KeyType = Key;

    void Eval(T* out, float frame) override { EvalMode(out, frame, mode); }
    // Eval with another out-of-range mode; the track is not changed.
    void EvalMode(T* out, float frame, int32_t withMode) const
    {
        const size_t count = keys.size();
        if (count == 0)
            return; // an empty track leaves its output alone
        float t = frame * speed;
        if (!(t > start))
            t = start;
        switch (withMode)
        {
        case motTRACK_CLAMP:
            t = std::fmin(t, end);
            break;
        case motTRACK_LOOP:
            t = end != 0.0f ? std::fmod(t, end) : start;
            break;
        case motTRACK_PINGPONG:
        {
            const float length = end - start;
            if (length > 0.0f)
            {
                float x = std::fmod(t - start, 2.0f * length);
                if (x > length)
                    x = 2.0f * length - x;
                t = start + x;
            }
            else
                t = start;
            break;
        }
        case motTRACK_REVERSE_CLAMP:
            t = end - std::fmin(t, end);
            break;
        case motTRACK_REVERSE_LOOP:
            t = end != 0.0f ? end - std::fmod(t, end) : start;
            break;
        default:
            break;
        }
        if (count == 1)
        {
            *out = keys[0].value; // a static node: its only key
            return;
        }
        // The search reads the packed copy of the key times (a few cache lines for a whole track)
        // while it matches the keys; keys filled by hand are searched in place.
        const bool packed = times.size() == count;
        const float* time = packed ? times.data() : &keys[0].time;
        const size_t stride = packed ? 1 : sizeof(Key) / sizeof(float);
        size_t lo = m_hint, hi = lo + 1;
        // Playback moves forward a little each frame: the pair found last time usually still brackets
        // the time. In keys of rising time that pair is the one the search would find.
        if (!(packed && m_sorted && hi < count && time[lo] < t && t <= time[hi]))
        {
            lo = 0;
            hi = count - 1;
            while (hi - lo != 1)
            {
                const size_t mid = lo + (hi - lo) / 2;
                if (t <= time[mid * stride])
                    hi = mid;
                else
                    lo = mid;
            }
            m_hint = lo;
        }
        const float span = keys[hi].time - keys[lo].time;
        if (span == 0.0f || t == keys[hi].time)
        {
            // A key's own time gives exactly that key (interpolating could round away from it); two
            // keys of one time give the later one.
            *out = keys[hi].value;
            return;
        }
        Interpolate(out, keys[lo], keys[hi], 1.0f - (keys[hi].time - t) / span);
    }

    // The value a fraction u of the way from a to b (u outside 0..1 extrapolates).
    virtual void Interpolate(T* out, const Key& a, const Key& b, float u) const = 0;

    // Appends a key (keys come in time order) and widens the range.
    void AddKey(const Key& key)
    {
        if (!keys.empty() && !(key.time >= keys.back().time))
            m_sorted = false;
        keys.push_back(key);
        times.push_back(key.time);
        if (key.time < start)
            start = key.time;
        if (key.time > end)
            end = key.time;
    }
    void SetMode(int32_t newMode) { mode = newMode; }
    int32_t GetMode() const { return mode; }
    float GetStartFrame() const { return start / speed; }
    float GetEndFrame() const { return end / speed; }
    bool IsEmpty() const { return keys.empty(); }

    kxVector<Key> keys;
    kxVector<float> times; // the keys' times, packed for the search
    float start = motMAX_FLOAT;
    float end = -motMAX_FLOAT;
    float speed = motTICKS_PER_FRAME;
    int32_t mode = motTRACK_LOOP;

private:
    mutable size_t m_hint = 0; // the lower key of the pair found last
    bool m_sorted = true;      // every key added no earlier than the one before
};

class motFloatKeyTrack final : public motKeyTrack<float, motFloatKey>
{
public:
    void Interpolate(float* out, const motFloatKey& a, const motFloatKey& b, float u) const override
    {
        *out = a.value + (b.value - a.value) * u;
    }
};

class motVectorKeyTrack final : public motKeyTrack<mmPnt3<float>, motVectorKey>
{
public:
    void Interpolate(mmPnt3<float>* out, const motVectorKey& a, const motVectorKey& b, float u) const override
    {
        out->x = a.value.x + (b.value.x - a.value.x) * u;
        out->y = a.value.y + (b.value.y - a.value.y) * u;
        out->z = a.value.z + (b.value.z - a.value.z) * u;
    }
};

class motQuatKeyTrack final : public motKeyTrack<mmQuaternion, motQuatKey>
{
public:
    void Interpolate(mmQuaternion* out, const motQuatKey& a, const motQuatKey& b, float u) const override
    {
        out->Blend(a.value, b.value, u);
    }
};
