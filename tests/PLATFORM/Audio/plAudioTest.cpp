/*
 * Tests the audio layer by rendering a 44.1 kHz loopback driver into memory and comparing channel
 * loudness, so nothing depends on a sound card or on real time. The fixture starts the layer and
 * opens the driver before a test, and closes both in reverse order after it. Tests build WAV data
 * in memory, give it to 2D voices, 3D voices or streams, then render a chosen number of frames;
 * sound advances only by those renders. A separate test at the end opens the default device
 * instead.
 */
#include "PLATFORM/Audio/plAudio.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Audio/plAudioWavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
class plAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plAudioStartup();
        m_driver = plAudioOpenLoopbackDriver(44100);
        ASSERT_NE(m_driver, nullptr);
    }
    void TearDown() override
    {
        plAudioCloseDigitalDriver(m_driver);
        plAudioShutdown();
    }
    plAudioProvider* OpenProvider()
    {
        // The cursor starts at 0 and the enumeration advances it, so this yields the first
        // provider; opening it is required before a listener can be had.
        int32_t cursor = 0;
        plAudioProvider* provider = nullptr;
        const char* name = nullptr;
        EXPECT_TRUE(plAudioEnumerate3DProviders(m_driver, &cursor, &provider, &name));
        EXPECT_EQ(plAudioOpen3DProvider(provider), 0);
        return provider;
    }
    // Root mean square of the left and right channels over frames rendered now.
    void Render(int frames, double& left, double& right)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        ASSERT_TRUE(plAudioRenderLoopback(m_driver, out.data(), frames));
        double l = 0, r = 0;
        for (int i = 0; i < frames; ++i)
        {
            // Samples are interleaved, so frame i sits at 2i and 2i + 1. The sums are doubles
            // because a few full-scale squares, about 2^30 each, would already overflow a 32-bit
            // integer.
            l += double(out[i * 2]) * out[i * 2];
            r += double(out[i * 2 + 1]) * out[i * 2 + 1];
        }
        left = std::sqrt(l / frames);
        right = std::sqrt(r / frames);
    }
    plAudioDriver* m_driver = nullptr;
};

TEST_F(plAudioTest, TheProviderListHasOneEntryAndItsListenerKeepsWhatItIsGiven)
{
    int32_t cursor = 0;
    plAudioProvider* provider = nullptr;
    const char* name = nullptr;
    ASSERT_TRUE(plAudioEnumerate3DProviders(m_driver, &cursor, &provider, &name));
    EXPECT_STREQ(name, "Miles Fast 2D Positional Audio");
    // The cursor is now past the single entry, so the same call reports the end of the list.
    EXPECT_FALSE(plAudioEnumerate3DProviders(m_driver, &cursor, &provider, &name));
    EXPECT_EQ(plAudioOpen3DListener(provider), nullptr); // not open yet
    ASSERT_EQ(plAudioOpen3DProvider(provider), 0);
    plAudioListener* listener = plAudioOpen3DListener(provider);
    ASSERT_NE(listener, nullptr);
    const float at[3] = {1, 2, 3}, speed[3] = {0.5f, 0, -1};
    plAudioSetListenerPosition(listener, at);
    plAudioSetListenerVelocity(listener, speed);
    // Moves the position by velocity times the given time: x is 1 + 0.5 * 10 = 6 and z is 3 - 1 *
    // 10 = -7.
    plAudioUpdateListenerPosition(listener, 10);
    float p[3];
    plAudioListenerPosition(listener, p);
    EXPECT_FLOAT_EQ(p[0], 6);
    EXPECT_FLOAT_EQ(p[2], -7);
    plAudioSetMasterLevel(m_driver, 0.5f);
    EXPECT_FLOAT_EQ(plAudioMasterLevel(m_driver), 0.5f);
}

TEST_F(plAudioTest, ASoundToTheCameraRightIsLouderOnTheRight)
{
    plAudioProvider* provider = OpenProvider();
    plAudioListener* listener = plAudioOpen3DListener(provider);
    // A camera at (10, 20, 5) looking along +X with z up: its right is -Y in the game's frame.
    const float eye[3] = {10, 20, 5}, face[3] = {1, 0, 0}, up[3] = {0, 0, 1};
    plAudioSetListenerPosition(listener, eye);
    // Right is face cross up: (1, 0, 0) x (0, 0, 1) = (0, -1, 0). A mirrored axis in the
    // conversion would swap the two cases below.
    plAudioSetListenerOrientation(listener, face, up);
    // One second of mono sound, ten times what a case renders, so the voice cannot run out while
    // it is measured.
    const std::vector<uint8_t> wav = plTestWav(1, 44100, 16, 44100);
    struct Case
    {
        const char* where;
        float offset[3];
        bool rightLouder;
    } cases[] = {{"5 m right", {0, -5, 0}, true}, {"5 m left", {0, 5, 0}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        plAudioSample* s = plAudioAllocate3DSample(provider);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(plAudioSetSampleFile(s, wav.data(), static_cast<uint32_t>(wav.size())));
        // The offset is added to the eye, so the right-hand case plays at (10, 15, 5); a position
        // taken as relative to the listener would give other results.
        const float at[3] = {eye[0] + c.offset[0], eye[1] + c.offset[1], eye[2] + c.offset[2]};
        plAudioSet3DPosition(s, at);
        plAudioStartSample(s);
        double left = 0, right = 0;
        Render(4410, left, right);
        // Rules out near silence, where a ratio between the channels would say little.
        EXPECT_GT(left + right, 100.0);
        if (c.rightLouder)
            EXPECT_GT(right, left * 1.5);
        else
            EXPECT_GT(left, right * 1.5);
        // The sound has 0.9 s left here; unreleased, it would be mixed into the next case and blur
        // the comparison.
        plAudioReleaseSample(s);
    }
}

TEST_F(plAudioTest, TwoDimensionalPanIsConstantPowerAndLevelsKeepIt)
{
    const std::vector<uint8_t> wav = plTestWav(1, 44100, 16, 44100);
    plAudioSample* s = plAudioAllocateSample(m_driver);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(plAudioSetSampleFile(s, wav.data(), static_cast<uint32_t>(wav.size())));
    plAudioSetSampleLoopCount(s, 0);
    plAudioStartSample(s);
    double left = 0, right = 0, l2 = 0, r2 = 0;
    // Pan runs from 0 at the left through 0.5 in the middle to 1 at the right.
    plAudioSetSampleVolumePan(s, 1.0f, 0.0f);
    Render(4410, left, right);
    EXPECT_GT(left, right * 4);
    plAudioSetSampleVolumePan(s, 1.0f, 0.5f);
    // The first render still holds part of the move from the old pan, so its levels are
    // overwritten by the second, which is the one compared.
    Render(4410, left, right); // changes glide in over the first render
    Render(4410, left, right);
    EXPECT_NEAR(left, right, left * 0.05);
    plAudioSetSampleVolumePan(s, 1.0f, 1.0f);
    Render(4410, l2, r2); // changes glide in over the first render
    Render(4410, l2, r2);
    EXPECT_GT(r2, l2 * 4);
    // Equal levels change the volume and keep the pan.
    plAudioSetSampleVolumeLevels(s, 0.25f, 0.25f);
    float volume = 0, pan = 0;
    plAudioSampleVolumePan(s, &volume, &pan);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    EXPECT_FLOAT_EQ(pan, 1.0f);
    EXPECT_FLOAT_EQ(plAudioGain(s), 0.25f);
    plAudioReleaseSample(s);
}

TEST_F(plAudioTest, VoicesGoThroughPreparedPlayingStoppedAndDone)
{
    const std::vector<uint8_t> wav = plTestWav(2, 22050, 8, 2205); // 0.1 s
    plAudioSample* s = plAudioAllocateSample(m_driver);
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_DONE); // no data
    ASSERT_TRUE(plAudioSetSampleFile(s, wav.data(), static_cast<uint32_t>(wav.size())));
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_PREPARED);
    plAudioStartSample(s);
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_PLAYING);
    plAudioStopSample(s);
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_STOPPED);
    plAudioResumeSample(s);
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_PLAYING);
    double l = 0, r = 0;
    // 8820 output frames are 0.2 s, twice the sound's length, so it ends by itself within this one
    // render.
    Render(44100 / 5, l, r); // longer than the sound
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_DONE);
    // Played twice it lasts twice as long; endless never ends; ending makes it done.
    plAudioSetSampleLoopCount(s, 2);
    plAudioStartSample(s);
    // 6615 frames are 0.15 s: past the first pass of 0.1 s but inside the second. The next 0.1 s
    // brings the total to 0.25 s, beyond the 0.2 s that two passes last.
    Render(44100 / 20 * 3, l, r);
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_PLAYING);
    Render(44100 / 10, l, r);
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_DONE);
    plAudioSetSampleLoopCount(s, 0);
    plAudioStartSample(s);
    // One second is ten passes of the sound, so a loop count of 0 taken as "once" would show up as
    // done.
    Render(44100, l, r);
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_PLAYING);
    plAudioEndSample(s);
    EXPECT_EQ(plAudioSampleStatus(s), plAUDIO_DONE);
    plAudioReleaseSample(s);
}

TEST_F(plAudioTest, ThreeDimensionalSamplesKeepTheirParametersAndRateBecomesPitch)
{
    plAudioProvider* provider = OpenProvider();
    const std::vector<uint8_t> wav = plTestWav(2, 22050, 16, 100); // stereo is mixed down
    plAudioSample* s = plAudioAllocate3DSample(provider);
    ASSERT_TRUE(plAudioSetSampleFile(s, wav.data(), static_cast<uint32_t>(wav.size())));
    // The file's own rate is 22050, so this asks for double speed; the getter must return the rate
    // that was set, not the file's.
    plAudioSetSamplePlaybackRate(s, 44100);
    EXPECT_EQ(plAudioSamplePlaybackRate(s), 44100);
    const float at[3] = {1, 2, 3}, speed[3] = {1, 0, 0};
    plAudioSet3DPosition(s, at);
    plAudioSet3DVelocity(s, speed);
    // Velocity times 4 is added to the position: x becomes 1 + 1 * 4 = 5.
    plAudioUpdate3DPosition(s, 4);
    float p[3];
    plAudio3DPosition(s, p);
    EXPECT_FLOAT_EQ(p[0], 5);
    // The maximum comes before the minimum, in the setter and in the getter alike; swapped
    // arguments would compile without a warning.
    plAudioSet3DSampleDistances(s, 50, 2);
    float maximum = 0, minimum = 0;
    plAudio3DSampleDistances(s, &maximum, &minimum);
    EXPECT_FLOAT_EQ(maximum, 50);
    EXPECT_FLOAT_EQ(minimum, 2);
    plAudioSet3DSampleCone(s, 90, 180, 0.25f);
    float inner = 0, outer = 0, level = 0;
    plAudio3DSampleCone(s, &inner, &outer, &level);
    EXPECT_FLOAT_EQ(inner, 90);
    EXPECT_FLOAT_EQ(outer, 180);
    EXPECT_FLOAT_EQ(level, 0.25f);
    plAudioReleaseSample(s);
    plAudioClose3DProvider(provider);
    // The driver is still open, so it is the closed provider alone that makes the allocation
    // return null.
    EXPECT_EQ(plAudioAllocate3DSample(provider), nullptr);
}

TEST_F(plAudioTest, LouderNearUpToTheMinimumAndClampedBeyondTheMaximum)
{
    plAudioProvider* provider = OpenProvider();
    plAudioListener* listener = plAudioOpen3DListener(provider);
    // The listener looks along -Y and the sounds lie on that line, so neither channel is favoured
    // and the summed level depends on distance alone.
    const float eye[3] = {0, 0, 0}, face[3] = {0, -1, 0}, up[3] = {0, 0, 1};
    plAudioSetListenerPosition(listener, eye);
    plAudioSetListenerOrientation(listener, face, up);
    const std::vector<uint8_t> wav = plTestWav(1, 44100, 16, 44100);
    // Uses a fresh voice for each distance, so no level glides over from the one before, and
    // releases it so that it does not sound into the next measurement.
    auto level = [&](float distance) {
        plAudioSample* s = plAudioAllocate3DSample(provider);
        plAudioSetSampleFile(s, wav.data(), static_cast<uint32_t>(wav.size()));
        // Attenuation works between 2 and 8. Distance 1 must therefore sound like 2, and 30 like
        // 8, while 4 lies in the range where the level falls.
        plAudioSet3DSampleDistances(s, 8, 2);
        const float at[3] = {0, -distance, 0}; // straight ahead
        plAudioSet3DPosition(s, at);
        plAudioStartSample(s);
        double l = 0, r = 0;
        Render(4410, l, r);
        plAudioReleaseSample(s);
        return l + r;
    };
    EXPECT_NEAR(level(1), level(2), level(2) * 0.05);
    EXPECT_GT(level(2), level(4) * 1.5);
    EXPECT_NEAR(level(8), level(30), level(8) * 0.05);
}

TEST_F(plAudioTest, WavFilesOtherThanPcm8Or16BitMonoOrStereoAreRefusedWithAReport)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"16-bit stereo", plTestWav(2, 44100, 16, 10), true},
        {"8-bit mono", plTestWav(1, 11025, 8, 10), true},
        {"24 bits", plTestWav(1, 44100, 24, 10), false},
        {"3 channels", plTestWav(3, 44100, 16, 10), false},
        {"float format", plTestWav(1, 44100, 16, 10, 3), false},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"cut in the header", plTestWav(1, 44100, 16, 10), false},
    };
    // The index is that of the last entry, so a case added before it must shift this number. At 30
    // bytes the file stops inside the format chunk, which follows the 12-byte RIFF header.
    cases[6].bytes.resize(30);
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture({kxERR_FAILED});
        plAudioWavInfo info;
        EXPECT_EQ(plAudioReadWavInfo(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &info, "x.wav"),
                  c.accepted);
        // The capture is made anew for each case, so the count is this file's alone: one report
        // for a refusal, none for an accepted file.
        EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), c.accepted ? 0u : 1u);
        if (!c.accepted)
        {
            // rfind from position 0 can match only at the very start, so this checks that the
            // report begins with the file's name.
            EXPECT_EQ(capture.Texts(kxERR_FAILED)[0].rfind("x.wav: ", 0), 0u);
        }
    }
    plAudioWavInfo info;
    const std::vector<uint8_t> wav = plTestWav(2, 44100, 16, 10);
    // The name serves the reports, and a good file is read without one.
    ASSERT_TRUE(plAudioReadWavInfo(wav.data(), static_cast<uint32_t>(wav.size()), &info, nullptr));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, 44100);
    EXPECT_EQ(info.bits, 16);
    // 10 frames of 2 channels at 2 bytes each are 40 bytes; the header is not counted.
    EXPECT_EQ(info.dataBytes, 40u);
}

TEST_F(plAudioTest, FilesAreReadBelowTheDataRootOnly)
{
    const std::vector<uint8_t> wav = plTestWav(1, 44100, 16, 10);
    std::filesystem::create_directories("Data/Sound");
    plTestWriteFile("Data/Sound/Beep.wav", wav);
    // Backslashes and different case must still find the file written above, also where the file
    // system itself tells case apart.
    EXPECT_EQ(plAudioFileSize("DATA\\Sound\\BEEP.WAV"), static_cast<int32_t>(wav.size()));
    std::vector<uint8_t> read(wav.size());
    EXPECT_TRUE(plAudioFileRead("Data/Sound/Beep.wav", read.data(), static_cast<uint32_t>(read.size())));
    EXPECT_EQ(read, wav);
    EXPECT_FALSE(plAudioFileRead("Data/Sound/Beep.wav", read.data(), 4)); // too small a buffer
    EXPECT_EQ(plAudioFileSize("Data/Sound/Missing.wav"), -1);
    // One path climbs out at once, one goes down a folder and up two, and one is absolute. All
    // give the same -1 as a missing file, but with a report as well.
    for (const char* outside : {"../Beep.wav", "Data/../../Beep.wav", "/etc/passwd"})
    {
        SCOPED_TRACE(outside);
        kxErrorCapture capture({kxERR_FILE});
        EXPECT_EQ(plAudioFileSize(outside), -1);
        EXPECT_EQ(plAudioOpenStream(m_driver, outside), nullptr);
        EXPECT_FALSE(capture.Reports().empty());
    }
}

TEST_F(plAudioTest, StreamsPlayAFileThroughRefilledBuffersAndRewind)
{
    // 8 s of 16-bit stereo at 44.1 kHz is 1411200 bytes, more than the stream's whole queue (1 MiB).
    plTestWriteFile("Music.wav", plTestWav(2, 44100, 16, 8 * 44100));
    plAudioStream* s = plAudioOpenStream(m_driver, "Music.wav");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(plAudioStreamStatus(s), plAUDIO_PREPARED);
    plAudioSetStreamLoopCount(s, 1);
    plAudioStartStream(s);
    EXPECT_EQ(plAudioStreamStatus(s), plAUDIO_PLAYING);
    double l = 0, r = 0;
    int frame = 0;
    // 8 s are 480 blocks of 735 frames. The limit of 600, or 10 s, makes a stream that never ends
    // fail the check below instead of hanging the test.
    for (; frame < 600 && plAudioStreamStatus(s) != plAUDIO_DONE; ++frame)
    {
        Render(735, l, r); // 1/60 s
        // Refilling comes after rendering, once the render has used up some of the queue. The 1
        // MiB queue holds about 5.9 s, so without this call the music would stop before the check
        // at 7 s.
        plAudioServiceStreams();
        if (frame == 420) // 7 s in, past the first queue: refilled, still sounding
        {
            EXPECT_EQ(plAudioStreamStatus(s), plAUDIO_PLAYING);
            EXPECT_GT(l + r, 100.0);
        }
    }
    EXPECT_EQ(plAudioStreamStatus(s), plAUDIO_DONE);
    // Ten blocks short of the full 480 are allowed, about 0.17 s.
    EXPECT_GE(frame, 470) << "the stream ended before its 8 s were played";
    // Paused and put back to the start, it plays again from the beginning.
    plAudioPauseStream(s, true);
    plAudioSetStreamPosition(s, 0);
    EXPECT_EQ(plAudioStreamStatus(s), plAUDIO_STOPPED);
    plAudioPauseStream(s, false);
    Render(735, l, r);
    EXPECT_GT(l + r, 100.0);
    EXPECT_EQ(plAudioStreamStatus(s), plAUDIO_PLAYING);
    plAudioCloseStream(s);
}

// Streams are refilled once a frame: music must play on, without a gap, through a frame that takes
// seconds (a page's first showing building its textures), here 4 s with no refill at all.
TEST_F(plAudioTest, AStreamPlaysOnThroughAFrameOfSeconds)
{
    // 8 s at this rate are 705600 bytes, so the whole piece fits into the 1 MiB queue.
    plTestWriteFile("Piece.wav", plTestWav(2, 22050, 16, 8 * 22050));
    plAudioStream* s = plAudioOpenStream(m_driver, "Piece.wav");
    ASSERT_NE(s, nullptr);
    plAudioStartStream(s);
    double l = 0, r = 0;
    // plAudioServiceStreams is deliberately not called in this loop: what was queued by the start
    // has to last the full 80 * 50 ms = 4 s.
    for (int block = 0; block < 80; ++block) // 50 ms each
    {
        Render(2205, l, r);
        // Checking block by block catches a short gap that one loudness figure over 4 s would
        // hide.
        ASSERT_GT(l + r, 100.0) << "the music fell silent " << block * 50 << " ms into a long frame";
    }
    plAudioCloseStream(s);
}

TEST_F(plAudioTest, AStreamPlaysThePcmItsCallerGives)
{
    plAudioStream* s = plAudioOpenPCMStream(m_driver, 1, 44100, 16);
    ASSERT_NE(s, nullptr);
    // Three channels are refused for raw PCM just as they are for WAV files.
    EXPECT_EQ(plAudioOpenPCMStream(m_driver, 3, 44100, 16), nullptr);
    const std::vector<uint8_t> wav = plTestWav(1, 44100, 16, 4410);
    // Skips the 44 header bytes, which would otherwise be played as samples. 4410 mono frames of 2
    // bytes are 8820 bytes, and the return value is the number of bytes taken.
    EXPECT_EQ(plAudioQueueStreamPCM(s, wav.data() + 44, 8820), 8820u);
    plAudioStartStream(s);
    double l = 0, r = 0;
    // Fewer than the 4410 frames queued, so the measurement has no silent tail.
    Render(2000, l, r);
    EXPECT_GT(l + r, 100.0);
    plAudioCloseStream(s);
}
} // namespace

namespace
{
// The default device (the null output under ALSOFT_DRIVERS=null) gives the channel table its voices.
TEST(plAudioDriverTest, TheDefaultDeviceGivesAtLeastSixtyFourVoices)
{
    plAudioStartup();
    plAudioDriver* driver = plAudioOpenDigitalDriver();
    ASSERT_NE(driver, nullptr);
    std::vector<plAudioSample*> voices;
    // The voices are all held at once; releasing one inside the loop would let a smaller pool
    // pass.
    for (int i = 0; i < 64; ++i)
        voices.push_back(plAudioAllocateSample(driver));
    for (plAudioSample* voice : voices)
        EXPECT_NE(voice, nullptr);
    EXPECT_EQ(plAudioRenderLoopback(driver, nullptr, 0), false); // not a loopback device
    plAudioShutdown(); // releases what is still open
}
} // namespace
