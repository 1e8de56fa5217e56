// Key tracks and waveforms: the value at a time in every out-of-range mode and for every wave shape.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Motion/motKeyTrack.h"
#include "KXLIB/Motion/motWaveformController.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Keys at 0 and 1600 ticks (frames 0 and 10) whose value is the tick count / 160.
motFloatKeyTrack Ramp(int32_t mode)
{
    motFloatKeyTrack track;
    track.AddKey({0.0f, 0.0f});
    track.AddKey({1600.0f, 10.0f});
    track.SetMode(mode);
    return track;
}

float At(motFloatKeyTrack& track, float frame)
{
    // None of the values expected through this helper is -99, so an Eval that writes nothing shows
    // up.
    float v = -99.0f;
    track.Eval(&v, frame);
    return v;
}
} // namespace

TEST(motKeyTrackTest, OutOfRangeModesMapTheTimeIntoTheKeys)
{
    struct Case
    {
        int32_t mode;
        float frame;
        float value;
    };
    // The last key is at 1600 ticks. Frame 15 is 2400 ticks, 800 past the end: a loop lands on
    // 800, value 5, and ping-pong runs back to 1600 - 800, also 5. Frame 12 is 320 past, so
    // ping-pong gives 1280, value 8. A reverse loop wraps frame 13 to 3 and then mirrors it to 7.
    // Mode 7 leaves the time alone and extends the line beyond the last key.
    const Case cases[] = {
        {motTRACK_CLAMP, 5.0f, 5.0f},          {motTRACK_CLAMP, 15.0f, 10.0f},
        {motTRACK_LOOP, 15.0f, 5.0f},          {motTRACK_LOOP, 10.0f, 0.0f},
        {motTRACK_PINGPONG, 15.0f, 5.0f},      {motTRACK_PINGPONG, 20.0f, 0.0f},
        {motTRACK_PINGPONG, 12.0f, 8.0f},      {motTRACK_REVERSE_CLAMP, 0.0f, 10.0f},
        {motTRACK_REVERSE_CLAMP, 5.0f, 5.0f},  {motTRACK_REVERSE_CLAMP, 10.0f, 0.0f},
        {motTRACK_REVERSE_CLAMP, 14.0f, 0.0f}, {motTRACK_REVERSE_LOOP, 0.0f, 10.0f},
        {motTRACK_REVERSE_LOOP, 5.0f, 5.0f},   {motTRACK_REVERSE_LOOP, 13.0f, 7.0f},
        {7, 15.0f, 15.0f},                     {7, 12.5f, 12.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " frame " << c.frame);
        motFloatKeyTrack track = Ramp(c.mode);
        EXPECT_NEAR(At(track, c.frame), c.value, 1e-4f);
    }
}

TEST(motKeyTrackTest, AFrameBeforeTheFirstKeyEvaluatesAsTheFirstKeysFrameInEveryMode)
{
    for (int32_t mode : {0, 1, 2, 3, 4, 7})
    {
        SCOPED_TRACE(mode);
        motFloatKeyTrack track;
        track.AddKey({320.0f, 2.0f});
        track.AddKey({960.0f, 6.0f});
        track.AddKey({1600.0f, 10.0f});
        track.SetMode(mode);
        // Frame 2 is the first key's time. The expected value is taken from the track itself
        // because a reversing mode need not give the first key's value there.
        const float atFirst = At(track, 2.0f);
        EXPECT_FLOAT_EQ(At(track, -5.0f), atFirst);
        EXPECT_FLOAT_EQ(At(track, 0.0f), atFirst);
    }
}

TEST(motKeyTrackTest, ALoopWrapsIntoTheGapBeforeALateFirstKeyAndExtrapolatesAlongTheFirstTwoKeys)
{
    // Keys at frames 2, 6 and 10: the loop divides by the last key's time alone, so a time past the
    // end comes back below the first key, where the first two keys (value = frame) are extended.
    motFloatKeyTrack track;
    track.AddKey({320.0f, 2.0f});
    track.AddKey({960.0f, 6.0f});
    // The value drops back to 2 here, so the last segment falls and cannot be confused with the
    // rising line of the first two keys.
    track.AddKey({1600.0f, 2.0f});
    track.SetMode(motTRACK_LOOP);
    // Frame 11: 2 + (160 - 320) / 160 = 1 on the extended line. Frame 19 is 3040 ticks and wraps
    // to 1440, three quarters of the way from 6 down to 2, which is 3.
    const struct
    {
        float frame;
        float value;
    } cases[] = {
        {11.0f, 1.0f},  // 1760 ticks wrap to 160, half-way into the gap
        {10.5f, 0.5f},  // wraps to 80
        {20.0f, 0.0f},  // wraps to 0, the bottom of the gap
        {12.0f, 2.0f},  // wraps onto the first key
        {19.0f, 3.0f},  // wraps to frame 9, between the last two keys
        {0.0f, 2.0f},   // before the first key: raised to it, not wrapped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame);
        EXPECT_NEAR(At(track, c.frame), c.value, 1e-5f);
    }
}

TEST(motKeyTrackTest, KeyTimesGiveExactlyTheirKeys)
{
    motFloatKeyTrack track;
    // The values go up and down, so a neighbouring key's value cannot pass for the right one.
    const float values[] = {0.1f, 7.3f, -2.9f, 4.4f, 1e-3f};
    for (int i = 0; i < 5; ++i)
        track.AddKey({160.0f * 3 * i, values[i]});
    track.SetMode(7);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(At(track, 3.0f * i), values[i]) << "key " << i;
    EXPECT_FLOAT_EQ(track.GetStartFrame(), 0.0f);
    // The last key is at 160 * 3 * 4 = 1920 ticks, which is frame 12.
    EXPECT_FLOAT_EQ(track.GetEndFrame(), 12.0f);
}

TEST(motKeyTrackTest, DegenerateTracksStillWriteAValue)
{
    motFloatKeyTrack empty;
    float out = 42.0f;
    empty.Eval(&out, 3.0f);
    EXPECT_EQ(out, 42.0f) << "an empty track leaves its output alone";
    // Without keys the range is inverted, with start above end; code that reads these two fields
    // must expect that.
    EXPECT_EQ(empty.start, motMAX_FLOAT);
    EXPECT_EQ(empty.end, -motMAX_FLOAT);

    struct Case
    {
        const char* what;
        std::vector<motFloatKey> keys;
        int32_t mode;
        float frame;
        float value;
    };
    // Two keys of one time leave a segment of zero length, and the later key's value wins. In the
    // last three rows the last key's time is 0, so there is no length to wrap by: both looping
    // modes settle on the first key's value, 1, even with that key at -160 ticks, while ping-pong
    // settles on the last key's, 2.
    const Case cases[] = {
        {"one key (a static bone)", {{480.0f, 3.0f}}, motTRACK_LOOP, 7.0f, 3.0f},
        {"one key clamped", {{480.0f, 3.0f}}, motTRACK_CLAMP, 0.0f, 3.0f},
        {"two keys of one time", {{800.0f, 3.0f}, {800.0f, 4.0f}}, motTRACK_CLAMP, 9.0f, 4.0f},
        {"every key at 0, loop", {{-160.0f, 1.0f}, {-80.0f, 2.0f}, {0.0f, 3.0f}}, motTRACK_LOOP, 4.0f, 1.0f},
        {"every key at 0, ping-pong", {{0.0f, 1.0f}, {0.0f, 2.0f}}, motTRACK_PINGPONG, 4.0f, 2.0f},
        {"every key at 0, reverse loop", {{-160.0f, 1.0f}, {0.0f, 3.0f}}, motTRACK_REVERSE_LOOP, 4.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        motFloatKeyTrack track;
        for (const motFloatKey& k : c.keys)
            track.AddKey(k);
        track.SetMode(c.mode);
        EXPECT_FLOAT_EQ(At(track, c.frame), c.value);
    }
}

TEST(motKeyTrackTest, VectorsInterpolateByComponentAndRotationsTakeTheShorterArc)
{
    motVectorKeyTrack moves;
    moves.AddKey({0.0f, {0.0f, 10.0f, -4.0f}});
    moves.AddKey({160.0f, {2.0f, 20.0f, 4.0f}});
    mmPnt3<float> p;
    // A quarter of the way: 0 + 0.25 * 2 = 0.5, 10 + 0.25 * 10 = 12.5 and -4 + 0.25 * 8 = -2.
    moves.Eval(&p, 0.25f);
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.y, 12.5f);
    EXPECT_FLOAT_EQ(p.z, -2.0f);

    // A quarter turn about z, stored with the opposite sign: the same rotation, a negative dot product.
    const float h = std::sqrt(0.5f);
    motQuatKeyTrack turns;
    turns.AddKey({0.0f, mmQuaternion()});
    // The dot product with the first key is -h, about -0.707. Blending the two without turning one
    // sign round would take the long way.
    turns.AddKey({160.0f, mmQuaternion(0.0f, 0.0f, -h, -h)});
    mmQuaternion q;
    turns.Eval(&q, 0.5f);
    // Halfway along the shorter arc: an eighth of a turn.
    const float s = std::sin(3.1415927f / 8.0f), c = std::cos(3.1415927f / 8.0f);
    // This is the dot product with the expected rotation. Its absolute value is used because q and
    // -q are the same rotation, so either sign is accepted.
    EXPECT_NEAR(std::fabs(q.z * s + q.w * c), 1.0f, 1e-5f);
}

TEST(motWaveformTest, ShapesOffsetsAndWaysOfJoining)
{
    struct Case
    {
        const char* what;
        motWaveform wave;
        float time;
        float value;
    };
    // Fields not set here keep the defaults of motWaveform, so each wave below differs in just the
    // setting under test. The squares without a duty rely on a default that has switched to low by
    // time 0.5.
    auto W = [](uint32_t shape, float amplitude) {
        motWaveform w;
        w.shape = shape;
        w.amplitude = amplitude;
        w.period = 1.0f;
        return w;
    };
    motWaveform square = W(motWaveform::SQUARE, 2.0f);
    // The duty is a percentage of the cycle: at 25 the square is +2 at time 0.1 and -2 at 0.3.
    square.duty = 25.0f;
    motWaveform sinePhase = W(motWaveform::SINE, 3.0f);
    // The phase counts in cycles, so 0.25 starts the sine at its peak, 3.
    sinePhase.phase = 0.25f;
    motWaveform falling = W(motWaveform::SAWTOOTH, 1.0f);
    // A sawtooth of amplitude 1 climbs from -1 to +1 over a cycle. At 0.75 it stands at 0.5, which
    // inverting turns into -0.5.
    falling.invert = 1;
    motWaveform lifted = W(motWaveform::SINE, 2.0f);
    // Offset mode 1 adds the amplitude, mode 2 takes it away, and mode 3 adds the offset field:
    // the triangle's top of 1 becomes 1.5.
    lifted.offsetMode = 1;
    motWaveform lowered = W(motWaveform::SINE, 2.0f);
    lowered.offsetMode = 2;
    motWaveform shifted = W(motWaveform::TRIANGLE, 1.0f);
    shifted.offsetMode = 3;
    shifted.offset = 0.5f;
    motWaveform negated = W(motWaveform::SAWTOOTH, 1.0f);
    negated.negate = 1;
    // The joining starts from a running value of 0, so even the first wave is combined with
    // something: 0 * 2 is 0, the maximum of 0 and -2 is 0, and the minimum of 0 and 2 is 0. An
    // unknown way leaves the 0 alone.
    motWaveform multiply = W(motWaveform::SQUARE, 2.0f);
    multiply.combine = motWaveform::COMBINE_MULTIPLY;
    motWaveform maximum = W(motWaveform::SQUARE, 2.0f);
    maximum.combine = motWaveform::COMBINE_MAX;
    motWaveform minimum = W(motWaveform::SQUARE, 2.0f);
    minimum.combine = motWaveform::COMBINE_MIN;
    motWaveform unknown = W(motWaveform::SQUARE, 2.0f);
    unknown.combine = 9;
    motWaveform slow = W(motWaveform::SAWTOOTH, 1.0f);
    // Time 3 in a period of 4 is 0.75 of a cycle, where the sawtooth is at 0.5.
    slow.period = 4.0f;
    motWaveform still = W(motWaveform::SINE, 1.0f);
    still.period = 0.0f;
    // Whole cycles drop out of a positive time: 1.9 counts as 0.9 and 2.2 as 0.2. A negative time
    // is not wrapped up into the cycle: -0.3 taken as 0.7 would give -2, but the row expects +2.
    const Case cases[] = {
        {"square, first quarter", square, 0.1f, 2.0f},
        {"square, after the quarter", square, 0.3f, -2.0f},
        {"square, end of cycle", square, 1.9f, -2.0f},
        {"square, next cycle", square, 2.2f, 2.0f},
        {"square at a negative time", square, -0.3f, 2.0f},
        {"square at a negative time, deeper", square, -0.9f, 2.0f},
        {"sine with phase 0.25 starts at +A", sinePhase, 0.0f, 3.0f},
        {"inverted sawtooth starts high", falling, 0.0f, 1.0f},
        {"inverted sawtooth falls", falling, 0.75f, -0.5f},
        {"offset 1 lifts the top to 2A", lifted, 0.25f, 4.0f},
        {"offset 1 lifts the bottom to 0", lifted, 0.75f, 0.0f},
        {"offset 2 lowers the top to 0", lowered, 0.25f, 0.0f},
        {"offset 2 lowers the bottom to -2A", lowered, 0.75f, -4.0f},
        {"triangle plus an offset, half way", shifted, 0.5f, 1.5f},
        {"triangle plus an offset, start", shifted, 0.0f, -0.5f},
        {"negated sawtooth", negated, 0.25f, 0.5f},
        {"half sine, start", W(motWaveform::HALF_SINE, 1.0f), 0.0f, -1.0f},
        {"half sine, top", W(motWaveform::HALF_SINE, 1.0f), 0.5f, 1.0f},
        {"triangle, quarter", W(motWaveform::TRIANGLE, 1.0f), 0.25f, 0.0f},
        {"a first wave that multiplies", multiply, 0.1f, 0.0f},
        {"a first wave that takes the maximum of -2", maximum, 0.5f, 0.0f},
        {"a first wave that takes the maximum of 2", maximum, 0.1f, 2.0f},
        {"a first wave that takes the minimum of 2", minimum, 0.1f, 0.0f},
        {"an unknown way of joining", unknown, 0.1f, 0.0f},
        {"a period of 4", slow, 3.0f, 0.5f},
        {"a period of 0 stays at the cycle's start", still, 0.3f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        motWaveformSet set;
        set.waves.push_back(c.wave);
        motWaveformController controller(set);
        float v = -99.0f;
        controller.Eval(&v, c.time);
        EXPECT_NEAR(v, c.value, 1e-5f);
    }
}

TEST(motWaveformTest, WavesAddInOrderAndUnknownShapesAreReported)
{
    motWaveformSet set;
    motWaveform a;
    a.shape = motWaveform::SQUARE;
    a.amplitude = 1.0f;
    set.waves.push_back(a); // +1 in the first half
    // Order matters: 0 + 1 = 1 and then 1 * 3 = 3. With the two waves swapped the result would be
    // 0 * 3 + 1 = 1.
    motWaveform b = a;
    b.combine = motWaveform::COMBINE_MULTIPLY;
    b.amplitude = 3.0f;
    set.waves.push_back(b); // x 3
    motWaveformController joined(set);
    float v = 0.0f;
    joined.Eval(&v, 0.25f);
    EXPECT_FLOAT_EQ(v, 3.0f);

    // Set up before the Eval below, so that its reports are caught and can be counted.
    kxErrorCapture capture{kxERR_ASSERT};
    motWaveformSet bad;
    motWaveform odd;
    odd.shape = 7;
    odd.amplitude = 5.0f;
    bad.waves.push_back(odd);
    motWaveform oddOffset;
    oddOffset.shape = motWaveform::SQUARE;
    oddOffset.offsetMode = 9;
    bad.waves.push_back(oddOffset);
    motWaveformController controller(bad);
    // v still holds 3 from the first half, so a result of 1 also shows that Eval starts afresh and
    // does not add to its output.
    controller.Eval(&v, 0.1f);
    EXPECT_FLOAT_EQ(v, 1.0f) << "the unknown shape gives 0; the unknown offset mode changes nothing";
    // One report for the shape and one for the offset mode; the second wave is still evaluated
    // after the first has been reported.
    ASSERT_EQ(capture.Texts(kxERR_ASSERT).size(), 2u);
    EXPECT_EQ(capture.Reports()[0].file, "KXLIB\\Motion\\motWaveformController");
}

TEST(motWaveformTest, AWaveIsStoredIn38BytesAndReadsBack)
{
    motWaveformSet set;
    motWaveform w;
    w.period = 2.5f;
    w.duty = 30.0f;
    w.amplitude = 0.7f;
    w.phase = 0.1f;
    w.shape = motWaveform::TRIANGLE;
    w.offsetMode = 3;
    w.offset = -1.0f;
    w.combine = motWaveform::COMBINE_MIN;
    w.invert = 1;
    w.negate = 1;
    set.waves.push_back(w);
    // A second wave follows, so a wrong stored length for the first would upset the reading of
    // what comes after it.
    set.waves.push_back(motWaveform());
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(set.Serialize(out));
    // 84 bytes in all. A field added to or dropped from the stored form, or padding written with
    // it, changes this number and breaks existing files.
    ASSERT_EQ(out.GetSize(), 4u + 4u + 2u * 38u);

    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    in.SetDirection(kxSTREAM_READ);
    motWaveformSet back;
    EXPECT_TRUE(back.Serialize(in));
    ASSERT_EQ(back.waves.size(), 2u);
    const motWaveform& r = back.waves[0];
    // Exact comparison is right here: values are stored and read back with no arithmetic between.
    EXPECT_EQ(r.period, 2.5f);
    EXPECT_EQ(r.shape, motWaveform::TRIANGLE);
    EXPECT_EQ(r.offset, -1.0f);
    EXPECT_EQ(r.combine, motWaveform::COMBINE_MIN);
    EXPECT_EQ(r.invert, 1);
    EXPECT_EQ(r.negate, 1);
}

TEST(motKeyTrackTest, EvaluatingInAnyOrderGivesWhatAFreshTrackGives)
{
    // Keys of rising time with a repeated time, and keys out of order (a damaged channel).
    const std::vector<motFloatKey> rising = {{0, 0}, {160, 3}, {480, -2}, {480, 5}, {800, 1}, {1600, 8}};
    const std::vector<motFloatKey> shuffled = {{0, 0}, {800, 3}, {320, -2}, {1600, 5}, {960, 1}};
    // The frames run forward, jump back and pass both ends, so a place remembered from the last
    // call is often the wrong one. Frame 3 is reached once from 2.9 and once from 12.5.
    const float frames[] = {0.5f, 1.0f, 2.9f, 3.0f, 3.1f, 7.0f, 9.99f, 10.0f, 4.0f, 0.0f, -2.0f, 12.5f, 3.0f, 1.5f};
    for (const auto* keys : {&rising, &shuffled})
        for (int32_t mode : {0, 1, 2, 7})
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (keys == &rising ? " rising" : " shuffled"));
            motFloatKeyTrack played;
            for (const motFloatKey& k : *keys)
                played.AddKey(k);
            played.SetMode(mode);
            for (float frame : frames)
            {
                float a = -99.0f, b = -99.0f;
                played.Eval(&a, frame);
                // A new track has no earlier call behind it, so its answer serves as the
                // reference.
                motFloatKeyTrack once;
                for (const motFloatKey& k : *keys)
                    once.AddKey(k);
                once.SetMode(mode);
                once.Eval(&b, frame);
                // Compared exactly, as both tracks should pick the same keys and do the same
                // arithmetic; a tolerance could hide a wrong segment.
                EXPECT_EQ(a, b) << "frame " << frame;
            }
        }
}
