#pragma once
// Helpers of the camera tests: frame records, configuration text read as a camera file, and a
// small level grid of cell heights.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "WORLD/WorldEntity/weConfigINI.h"

#include <memory>
#include <string>
#include <vector>

inline cglSFrameInfo v3Frame(float dt, float gameTime = 0.0f)
{
    cglSFrameInfo frame{};
    frame.dt = dt;
    frame.step = dt;
    frame.realTime = gameTime;
    frame.simulatedTime = gameTime;
    frame.clockScale = 1.0f;
    return frame;
}

// A configuration that reports its missing keys as an opened camera file does.
inline std::unique_ptr<weConfigINI> v3Config(const std::string& text)
{
    auto config = std::make_unique<weConfigINI>();
    config->ParseText(std::string_view(text), true);
    config->SetNotFoundCallback(&weConfigINI::s_OnUnknownVariable);
    return config;
}

// A grid of width x height cells, every cell at height ground.
inline std::unique_ptr<sbCellManager> v3Grid(int32_t width, int32_t height, float ground = 0.0f)
{
    auto grid = std::make_unique<sbCellManager>();
    grid->Init(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            grid->GetCell(x, y)->height = ground;
    return grid;
}

// Every key the play camera reads, with the values of the shipped file's defaults.
inline const char* v3PlayConfigText()
{
    return "[CAMERA]\nKeepView=1\nRotationFactor=1\nZoomFactor=1\nTranslationFactor=1\nAltitudeMin=500\n"
           "AltitudeMax=5000\nAltitudeFactor=25\nInertia=10\nEdgeScrollMargin=20\nEdgeScrollSpeed=600\n"
           "Far=20000\nNear=100\nFov=40\n"
           "[PLAY]\nDirectionMaxAlt=45\nDirectionMinAlt=25\nDirectionFactor=25\nJUMPMAXDISTANCE=1000\n"
           "ExplodeAmplitudeFactor=20\nExplodeDuration=1.5\nExplodeTemporalSpeed=1\nExplodeHorizontal=1\n"
           "ExplodeVertical=0\nFOLLOWGROUND=1\nGROUND_HEIGHT=0\n";
}

// The bytes a save function writes.
template <typename Serialize>
std::vector<uint8_t> v3Write(Serialize&& serialize)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    serialize(out);
    return out.GetBuffer() ? std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize())
                           : std::vector<uint8_t>();
}

inline void v3Read(kxStreamBin& in, const std::vector<uint8_t>& bytes)
{
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
}
