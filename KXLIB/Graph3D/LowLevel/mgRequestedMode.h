#pragma once
// The display mode the game asks of the graphics device: filled by the game and copied into the
// engine (mgEngineDx::SetRequestedMode), read when the device is made. Defaults are the engine's.
#include <cstdint>

struct mgRequestedMode
{
    int32_t adapter = 0;                // adapter ordinal; -1: any
    int32_t deviceType = 2;             // 1 hardware, 2 reference
    uint32_t vertexProcessing = 0x20;   // 0x20 software, 0x40 hardware, 0x80 mixed
    bool windowed = true;               // run in a window
    bool vsync = true;                  // wait for the vertical retrace in full screen
    int32_t windowX = 0;                // the window's rectangle in windowed mode, pixels
    int32_t windowY = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t fullScreenWidth = 0;        // the display resolution in full screen, pixels
    int32_t fullScreenHeight = 0;
    bool useDepthBuffer = true;
    int32_t minDepthBits = 16;
    int32_t minStencilBits = 0;
    uint32_t backBufferFormat = 0;      // Direct3D format number of the full-screen mode; 0: any
    uint32_t refreshRate = 0;           // highest acceptable, Hz; 0: any
};

// Direct3D format numbers the game names.
enum : uint32_t
{
    mgD3DFMT_A8R8G8B8 = 21,
    mgD3DFMT_X8R8G8B8 = 22,
    mgD3DFMT_R5G6B5 = 23,
    mgD3DFMT_X1R5G5B5 = 24,
    mgD3DFMT_A1R5G5B5 = 25,
};
