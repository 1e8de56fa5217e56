#pragma once
// Test helper: motion files made in code. A line motion moves its root bone "Bip01" evenly from one
// point to another over a number of frames, with a key at every frame.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/math/mmPnt3.h"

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
    record.positionCount = frames + 1;
    record.rotationFirst = 0;
    record.rotationCount = 1;
    for (uint32_t f = 0; f <= frames; ++f)
    {
        const float t = frames ? static_cast<float>(f) / static_cast<float>(frames) : 0.0f;
        data.positionKeys.push_back({f * 160.0f, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                                     from.z + (to.z - from.z) * t});
    }
    data.rotationKeys.push_back({0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    data.nodeRecords.push_back(record);
    return data;
}

inline std::vector<uint8_t> motTestBytes(motMotionData data)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)data.Serialize(out);
    const uint8_t* bytes = out.GetBuffer();
    return bytes ? std::vector<uint8_t>(bytes, bytes + out.GetSize()) : std::vector<uint8_t>();
}

// Writes the motion at path (folders made as needed), below the working folder.
inline void motTestWrite(const std::string& path, const motMotionData& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<uint8_t> bytes = motTestBytes(data);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}
