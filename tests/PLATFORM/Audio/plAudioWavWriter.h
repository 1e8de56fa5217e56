/*
 * Builds a PCM-style WAV image in memory and can put it on disk. The samples are rendered first,
 * because both size fields in the header depend on their byte count; header and samples then go
 * into one byte vector through the two little-endian put helpers. The header fields come straight
 * from the arguments, so a test can ask for a header its samples do not match.
 */
#pragma once
// Test helper: RIFF WAV bytes of a sine tone (or of a header the caller bends), and writing them to a file.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline void plTestPut32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first whatever the host's byte order: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void plTestPut16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// frames of a 440 Hz tone at half scale; format tag 1 is PCM.
inline std::vector<uint8_t> plTestWav(int channels, int rate, int bits, int frames, int formatTag = 1)
{
    std::vector<uint8_t> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double v = 0.5 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate);
            // Any depth but 16 takes the second branch: one unsigned byte per sample around 128,
            // between 64 and 191 at half scale.
            if (bits == 16)
                plTestPut16(samples, static_cast<uint16_t>(static_cast<int16_t>(v * 32767)));
            else
                samples.push_back(static_cast<uint8_t>(128 + v * 127));
        }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's header make 36. With 400 bytes of samples the field holds 436.
    plTestPut32(out, static_cast<uint32_t>(36 + samples.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    plTestPut32(out, 16);
    plTestPut16(out, static_cast<uint32_t>(formatTag));
    plTestPut16(out, static_cast<uint32_t>(channels));
    plTestPut32(out, static_cast<uint32_t>(rate));
    plTestPut32(out, static_cast<uint32_t>(rate * channels * bits / 8));
    plTestPut16(out, static_cast<uint32_t>(channels * bits / 8));
    plTestPut16(out, static_cast<uint32_t>(bits));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    plTestPut32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

inline void plTestWriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be opened as soon as the function returns.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}
