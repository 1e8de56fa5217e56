/*
 * Builds motion data in memory, turns it into bytes and reads it back. motTestLine makes a
 * one-node motion, and motTestEveryRecord starts from it and fills the record lists. motTestBytes
 * writes through the data's own Serialize and feeds motTestWrite, while motTestBytesAt lays the
 * lists out by hand for a chosen version. motTestRead takes such bytes back to data.
 */
#pragma once
// Test helper: motion files made in code. A line motion moves its root bone "Bip01" evenly from one
// point to another over a number of frames, with a key at every frame.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/math/mmPnt3.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline motMotionData motTestLine(uint32_t frames, const mmPnt3<float>& from, const mmPnt3<float>& to,
                                 const char* node = "Bip01")
{
    motMotionData data;
    motNodeRecord record;
    record.name = node;
    record.positionFirst = 0;
    // Both ends have a key, so 4 frames need 5 keys; the loop below runs up to and including
    // frames to match.
    record.positionCount = frames + 1;
    record.rotationFirst = 0;
    record.rotationCount = 1;
    for (uint32_t f = 0; f <= frames; ++f)
    {
        // With zero frames there is one key, placed at from, and no division by zero.
        const float t = frames ? static_cast<float>(f) / static_cast<float>(frames) : 0.0f;
        // Key times are in ticks, 160 to a frame: frame 4 lies at 640.
        data.positionKeys.push_back(motVectorKey{
            f * 160.0f, mmPnt3<float>(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                                      from.z + (to.z - from.z) * t)});
    }
    data.rotationKeys.push_back(motQuatKey{0.0f, mmQuaternion()});
    data.nodeRecords.push_back(record);
    return data;
}

// Takes a copy because Serialize serves reading as well as writing; the caller's data stays as it
// was.
inline std::vector<uint8_t> motTestBytes(motMotionData data)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)data.Serialize(out);
    const uint8_t* bytes = out.GetBuffer();
    // A null buffer gives an empty vector, not a range built on a null pointer.
    return bytes ? std::vector<uint8_t>(bytes, bytes + out.GetSize()) : std::vector<uint8_t>();
}

// Writes the motion at path (folders made as needed), below the working folder.
inline void motTestWrite(const std::string& path, const motMotionData& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<uint8_t> bytes = motTestBytes(data);
    // Binary mode keeps line-end translation away from the bytes. The stream is a temporary, so
    // the file is closed when the statement ends and can be opened right after.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A motion holding every kind of record, two nodes with their keys in the pools.
inline motMotionData motTestEveryRecord()
{
    motMotionData data = motTestLine(4, {0, 0, 0}, {0, -40, 0});
    motNodeRecord hand;
    hand.name = "Bip01 R Hand";
    // Shares the root's pool: keys 2 and 3 of its five, at 320 and 480 ticks, where y is -20 and
    // -30.
    hand.positionFirst = 2;
    hand.positionCount = 2;
    hand.rotationFirst = 0;
    hand.rotationCount = 1;
    hand.scaleFirst = 0;
    hand.scaleCount = 2;
    data.nodeRecords.push_back(hand);
    data.scaleKeys.push_back(motVectorKey{0.0f, mmPnt3<float>(1, 1, 1)});
    data.scaleKeys.push_back(motVectorKey{320.0f, mmPnt3<float>(2, 2, 2)});
    motFloatRecord roll;
    roll.name = "Light01";
    roll.keys = {{0.0f, 0.0f}, {640.0f, 1.0f}};
    data.floatRecordsType1.push_back(roll);
    // push_back took a copy, so the new name does not reach the record already stored.
    roll.name = "Camera01";
    data.floatRecordsType2.push_back(roll);
    motFourChannelRecord light;
    light.name = "Light01";
    light.channel1 = {{0.0f, 100.0f}};
    light.channel2 = {{0.0f, 0.5f}, {160.0f, 0.7f}};
    light.vectorKeys.push_back(motVectorKey{0.0f, mmPnt3<float>(1, 0.5f, 0)});
    data.fourChannelRecords.push_back(light);
    motEventRecord events;
    events.name = "Events";
    motEventChannel steps;
    steps.handlerName = "Sound";
    steps.items = {{2.0f, kxString("step_left")}, {4.0f, kxString("step_right")}};
    events.channels.push_back(steps);
    data.eventRecords.push_back(events);
    // The second name is empty, so a text of no length is stored too.
    data.nodeNames = {kxString("Hose"), kxString()};
    motLinkConstraintRecord link;
    link.name = "Hose";
    motLinkTarget target;
    target.parentName = "Bip01 R Hand";
    target.time = 1.0f;
    target.position = mmPnt3<float>(1, 2, 3);
    link.targets.push_back(target);
    // The target is reused: the second entry has an empty parent and a later time but keeps the
    // position (1, 2, 3).
    target.parentName = kxString();
    target.time = 3.0f;
    link.targets.push_back(target);
    data.linkConstraintRecords.push_back(link);
    motMultiFloatRecord morph;
    morph.name = "Face";
    // Channels of unequal length, two keys and one, so each needs its own count.
    morph.channels = {{{0.0f, 0.0f}, {160.0f, 1.0f}}, {{0.0f, 1.0f}}};
    data.multiFloatRecords.push_back(morph);
    motUVXFormRecord water;
    water.name = "Hose";
    water.mapName = "water.dds";
    motWaveform wave;
    wave.shape = motWaveform::SAWTOOTH;
    water.waveforms[1].waves.push_back(wave);
    data.uvXFormRecords.push_back(water);
    motFloatRecord blink;
    blink.name = "Beacon";
    blink.keys = {{0.0f, 1.0f}, {320.0f, 0.0f}};
    data.floatRecordsType6.push_back(blink);
    motMovieRecord movie;
    movie.name = "Screen";
    movie.mapName = "news";
    movie.frameCount = 10;
    movie.frameRate = 2.0f;
    data.movieRecords.push_back(movie);
    return data;
}

// The bytes of data as a file of an earlier version (100 to 110): only what that version stores.
inline std::vector<uint8_t> motTestBytesAt(motMotionData data, uint32_t version)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    // A list is a 32-bit count followed by the records, each written by its own Serialize.
    auto list = [&out](auto& records) {
        uint32_t n = static_cast<uint32_t>(records.size());
        (void)out.Move(n);
        for (auto& r : records)
            (void)r.Serialize(out);
    };
    // A pool is a count followed by the keys as one raw block. An empty pool is its zero count
    // alone, so no pointer of an empty vector is passed on.
    auto pool = [&out](auto& keys) {
        uint32_t n = static_cast<uint32_t>(keys.size());
        (void)out.Move(n);
        if (n)
            (void)out.Serialize(keys.data(), sizeof(keys[0]), n);
    };
    (void)out.Move(version);
    list(data.nodeRecords);
    // The pools belong to the newest version yet stand right after the nodes, ahead of the older
    // lists. For version 105 they are skipped, and the output is the version, nodes, the lists of
    // 101 to 104, names and links.
    if (version >= 110)
    {
        pool(data.positionKeys);
        pool(data.rotationKeys);
        pool(data.scaleKeys);
    }
    if (version >= 101)
        list(data.floatRecordsType1);
    if (version >= 102)
        list(data.floatRecordsType2);
    if (version >= 103)
        list(data.fourChannelRecords);
    if (version >= 104)
        list(data.eventRecords);
    if (version >= 105)
    {
        uint32_t n = static_cast<uint32_t>(data.nodeNames.size());
        (void)out.Move(n);
        // Names are bare texts without a Serialize of their own, so list cannot write them.
        for (kxString& name : data.nodeNames)
            (void)out.MoveText(name, 0x10000, "name");
        list(data.linkConstraintRecords);
    }
    if (version >= 106)
        list(data.multiFloatRecords);
    if (version >= 107)
        list(data.uvXFormRecords);
    if (version >= 108)
        list(data.floatRecordsType6);
    if (version >= 109)
        list(data.movieRecords);
    const uint8_t* bytes = out.GetBuffer();
    return bytes ? std::vector<uint8_t>(bytes, bytes + out.GetSize()) : std::vector<uint8_t>();
}

inline motMotionData motTestRead(const std::vector<uint8_t>& bytes)
{
    kxStreamBin in;
    // With no bytes the copy is skipped, and Serialize meets an empty stream.
    if (!bytes.empty())
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    motMotionData data;
    // A failed read marks the test as failed but does not stop it, so the caller still receives
    // whatever was filled in.
    EXPECT_TRUE(data.Serialize(in));
    return data;
}
