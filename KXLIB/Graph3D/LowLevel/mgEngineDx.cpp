#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgShadowMapCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "PLATFORM/Window/plWindow.h"

#include <algorithm>
#include <cstring>
#include <new>

mgEngineDx::mgEngineDx()
{
    s_engine = this;
}

mgEngineDx::~mgEngineDx()
{
    ReleaseSoftwareDevice();
    if (m_fontCtrl)
    {
        if (m_debugFont && m_fontCtrl->Owns(m_debugFont))
            m_debugFont = nullptr;
        delete m_fontCtrl;
        m_fontCtrl = nullptr;
    }
    if (m_textureCtrl)
    {
        m_textureCtrl->~mgTextureCtrl();
        kxFREE(m_textureCtrl, kxMEM_OBJECT);
        m_textureCtrl = nullptr;
    }
    if (s_engine == this)
        s_engine = nullptr;
}

void mgEngineDx::BeginFrame()
{
    ++m_frameCount;
    m_inFrame = true;
}

void mgEngineDx::EndFrame()
{
    m_inFrame = false;
}

void mgEngineDx::CreateManagers()
{
    if (m_textureCtrl)
        return;
    if (void* block = kxALLOC(sizeof(mgTextureCtrl), 1, kxHEAP_GRAPHIC, kxMEM_OBJECT))
        m_textureCtrl = new (block) mgTextureCtrl;
}

void mgEngineDx::GetScreenSize(int32_t* width, int32_t* height) const
{
    if (width)
        *width = m_requestedMode.fullScreenWidth;
    if (height)
        *height = m_requestedMode.fullScreenHeight;
}

void mgEngineDx::CheckDeviceLost()
{
    // Nothing can be lost before the device exists (see the header).
}

void mgEngineDx::SetStatsFPS(bool on)
{
    if (on)
    {
        m_statsFlags |= STATS_FPS;
        m_showStats = true;
    }
    else
        m_statsFlags &= ~STATS_FPS;
}

bool mgEngineDx::DeviceInit()
{
    // One adapter until the GL driver describes its own.
    m_adapterCount = 1;
    return true;
}

int32_t mgEngineDx::FindAdapter(const char* description) const
{
    // Until the GL driver lists adapters of its own there is one, the default: every description
    // (or none) finds it.
    (void)description;
    return 0;
}

bool mgEngineDx::Begin3D(const mgDeviceParameters& parameters)
{
    const mgRequestedMode& mode = m_requestedMode;
    const int32_t width = mode.windowed ? mode.windowWidth : mode.fullScreenWidth;
    const int32_t height = mode.windowed ? mode.windowHeight : mode.fullScreenHeight;
    if (m_adapterCount == 0)
        m_lastError = mgERR_DEVICE_NO_ADAPTER;
    else if (mode.backBufferFormat < mgD3DFMT_A8R8G8B8 || mode.backBufferFormat > mgD3DFMT_A1R5G5B5)
        m_lastError = mgERR_DEVICE_BAD_FORMAT;
    else if (width <= 0 || height <= 0)
        m_lastError = mgERR_DEVICE_BAD_SIZE;
    else if (parameters.window == 0)
        m_lastError = mgERR_DEVICE_NO_WINDOW;
    else
    {
        m_lastError = mgERR_DEVICE_NONE;
        CreateSoftwareDevice(width, height, parameters.window);
        m_deviceMode = mode;
        m_windowed = mode.windowed ? 1 : 0;
        m_hasDevice = true;
        return true;
    }
    return false;
}

mgFontCtrl* mgEngineDx::GetFontCtrl()
{
    if (!m_fontCtrl)
        m_fontCtrl = new mgFontCtrl;
    return m_fontCtrl;
}

// ---- the software device ---------------------------------------------------------------------------

void mgEngineDx::CreateSoftwareDevice(int32_t width, int32_t height, uint32_t window)
{
    ReleaseSoftwareDevice();
    m_backBufferWidth = width;
    m_backBufferHeight = height;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_backBuffer.assign(pixels, m_clearColor);
    m_depthPlane.assign(pixels, 1.0f);
    m_deviceWindow = window;
    m_pixelShaderVersion = 0;
    m_shadowMapCtrl = new mgShadowMapCtrl(mgShadowMapCtrl::MODE_NONE);
}

void mgEngineDx::ReleaseSoftwareDevice()
{
    delete m_shadowMapCtrl;
    m_shadowMapCtrl = nullptr;
    kxVector<uint32_t>().swap(m_backBuffer);
    kxVector<float>().swap(m_depthPlane);
    m_backBufferWidth = 0;
    m_backBufferHeight = 0;
    m_deviceWindow = 0;
    m_inFrame = false;
}

bool mgEngineDx::ClearBackBuffer()
{
    if (m_backBuffer.empty())
        return false;
    std::fill(m_backBuffer.begin(), m_backBuffer.end(), m_clearColor);
    return true;
}

bool mgEngineDx::ClearZBuffer(float depth)
{
    if (m_depthPlane.empty())
        return false;
    std::fill(m_depthPlane.begin(), m_depthPlane.end(), depth);
    return true;
}

float mgEngineDx::GetDepth(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_backBufferWidth || y >= m_backBufferHeight)
        return 1.0f;
    return m_depthPlane[static_cast<size_t>(y) * static_cast<size_t>(m_backBufferWidth) + static_cast<size_t>(x)];
}

bool mgEngineDx::ConvertImageToBackBufferFormat(mgImageClass& image)
{
    return image.ConvertTo(image, BACK_BUFFER_FORMAT);
}

void mgEngineDx::BlitImageToBackBuffer(const mgImageClass& image, int32_t x, int32_t y)
{
    if (m_inFrame || m_backBuffer.empty() || image.GetFormat() != BACK_BUFFER_FORMAT)
        return;
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    if (x >= m_backBufferWidth || y >= m_backBufferHeight || x + width <= 0 || y + height <= 0)
        return;
    // Leading columns and rows that lie left of or above the buffer are skipped.
    const int32_t skipX = x < 0 ? -x : 0;
    const int32_t skipY = y < 0 ? -y : 0;
    const int32_t columns = std::min(width - skipX, m_backBufferWidth - (x + skipX));
    const int32_t rows = std::min(height - skipY, m_backBufferHeight - (y + skipY));
    for (int32_t row = 0; row < rows; ++row)
    {
        const uint8_t* from = image.GetPixels() + static_cast<size_t>(row + skipY) * static_cast<size_t>(image.GetPitch()) +
                              static_cast<size_t>(skipX) * 4;
        uint32_t* to = m_backBuffer.data() + static_cast<size_t>(y + skipY + row) * static_cast<size_t>(m_backBufferWidth) +
                       static_cast<size_t>(x + skipX);
        std::memcpy(to, from, static_cast<size_t>(columns) * 4);
    }
}

bool mgEngineDx::Present(const PresentRect* source, const PresentRect* destination, const uint32_t* overrideWindow)
{
    if (m_backBuffer.empty())
        return false;
    if (source || destination)
    {
        kxERROR(kxERR_FAILED, "Present: the software device shows the whole back buffer only");
        return false;
    }
    const uint32_t window = overrideWindow ? *overrideWindow : m_deviceWindow;
    return plPresentPixels(window, m_backBuffer.data(), m_backBufferWidth, m_backBufferHeight, m_backBufferWidth * 4);
}
