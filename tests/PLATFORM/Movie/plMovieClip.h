#pragma once
// Test clips: frames of solid colours written as raw RGB and encoded by the ffmpeg program (VP8 in
// WebM, one thread, near-lossless quality so that the colours come back within a few steps).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct plClipColour
{
    uint8_t r, g, b;
};

// Writes `path` with one frame per colour, w x h pixels, at rate / divisor frames a second. Extra
// ffmpeg arguments go before the output name. True when ffmpeg made the file.
inline bool plMakeClip(const std::string& path, int w, int h, int rate, int divisor,
                       const std::vector<plClipColour>& colours, const std::string& extra = "")
{
    const std::string raw = path + ".rgb";
    {
        std::ofstream out(raw, std::ios::binary);
        std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3);
        for (const plClipColour& c : colours)
        {
            for (size_t i = 0; i < frame.size(); i += 3)
            {
                frame[i] = c.r;
                frame[i + 1] = c.g;
                frame[i + 2] = c.b;
            }
            out.write(reinterpret_cast<const char*>(frame.data()),
                      static_cast<std::streamsize>(frame.size()));
        }
    }
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(w) + "x" +
        std::to_string(h) + " -framerate " + std::to_string(rate) + "/" + std::to_string(divisor) + " -i '" +
        raw + "' -threads 1 -c:v libvpx -auto-alt-ref 0 -qmin 0 -qmax 4 -b:v 4M " + extra + " '" + path + "'";
    const int status = std::system(command.c_str());
    std::remove(raw.c_str());
    return status == 0;
}

inline std::vector<uint8_t> plReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
