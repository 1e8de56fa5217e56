#pragma once
// The engine's texture manager, created by mgEngineDx::CreateManagers. What exists so far is its
// settings record; textures, their cache and banks come with the graphics device layer.
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrlSettings.h"

class mgTextureCtrl
{
public:
    void SetSettings(const mgTextureCtrlSettings& settings) { m_settings = settings; } // keeps a copy
    const mgTextureCtrlSettings& GetSettings() const { return m_settings; }

private:
    mgTextureCtrlSettings m_settings;
};
