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

// Writes `path`: a w x h movie of frames of one colour at 25 a second with a sine tone of `hz` beside
// it (Vorbis at `sampleRate`, `channels` channels), seconds long.
inline bool plMakeToneClip(const std::string& path, int w, int h, double seconds, int hz, int sampleRate,
                           int channels, plClipColour colour = {200, 40, 40})
{
    char colourText[16];
    std::snprintf(colourText, sizeof colourText, "0x%02X%02X%02X", colour.r, colour.g, colour.b);
    const std::string d = std::to_string(seconds);
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=" + std::string(colourText) + ":s=" +
        std::to_string(w) + "x" + std::to_string(h) + ":r=25:d=" + d + " -f lavfi -i sine=f=" + std::to_string(hz) +
        ":r=" + std::to_string(sampleRate) + ":d=" + d + " -ac " + std::to_string(channels) +
        " -threads 1 -c:v libvpx -b:v 200k -c:a libvorbis '" + path + "'";
    return std::system(command.c_str()) == 0;
}
