#pragma once
// The engine's frame logic above the device layer: what the device object (mgEngineDx) makes with
// the device but whose classes live in the modules above this one. One is made by the installed
// factory (mgEngineDx::s_SetFrameFactory) each time Begin3D has opened the device, and deleted by
// End3D; the device object tells it of device loss and reset and of FlushAllBank. It owns what it
// makes: the render-state cache, the resource banks with the default shader, the shaders of the
// device layer's own drawing and the shadow-map manager. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <memory>

class dispDev;
class mgEngineBank;
class mgIDrawShaders;
class mgIRenderStates;
class mgShadowMapCtrl;
class shdFXBank;
class shdPixelShaderBank;
class shdShader;

class mgIEngineFrame
{
public:
    // What it made, for the device object's accessors; each lives as long as the frame logic does
    // (the banks until ReleaseBanks). Null when it could not be made.
    struct Objects
    {
        dispDev* cache = nullptr;          // the render-state cache
        mgIRenderStates* states = nullptr; // the same cache, as the device layer drives it
        mgIDrawShaders* drawShaders = nullptr;
        mgEngineBank* banks = nullptr;
        shdPixelShaderBank* pixelShaderBank = nullptr; // held by the banks
        shdFXBank* fxBank = nullptr;                   // held by the banks
        std::shared_ptr<shdShader> defaultShader;      // empty, in the shader bank under defaultShaderName
        kxString defaultShaderName;
        mgShadowMapCtrl* shadowMapCtrl = nullptr;
    };

    virtual ~mgIEngineFrame() = default;
    virtual const Objects& GetObjects() const = 0;
    // End3D, before the post-effect engine goes: the default shader and the banks (their shaders'
    // passes read the cache's defaults, so they go while the cache is still there).
    virtual void ReleaseBanks() = 0;
    // Device loss: the shadow maps and the banks' effects drop their device resources.
    virtual void OnLostDevice() = 0;
    // Device reset: the cache's defaults, the banks' effects and the shadow maps come back.
    virtual void OnResetDevice() = 0;
    // FlushAllBank: every bank drops the entries nobody else holds.
    virtual void RemoveUnused() = 0;
};
