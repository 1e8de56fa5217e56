#pragma once
// The 3D device: render, stage and sampler states, transforms, lights and material, declarations and
// streams, draws, render targets, viewport, clears, Present, loss and Reset, the back buffer and
// queries, drawn with OpenGL 3.3. Callers see the engine's conventions, which the device turns into
// GL's: row-vector matrices, clip depth 0 to 1, pixel centres on integers, BGRA vertex colours, row 0
// at the top of every surface.
//
// Fixed-function drawing is emulated: each draw keys the states that change the generated code, and
// a miss makes and caches one GLSL program; values sit in one uniform block updated when dirty.
// Every call checks its arguments: a state, stage, sampler, light or stream index out of range, or a
// draw, lock or copy beyond a buffer or surface, answers pl3DERR_INVALIDCALL and touches nothing.
// Main thread only: a call from another thread answers pl3DERR_INVALIDCALL, reported once.
#include "PLATFORM/Device3D/pl3DProgramCache.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <array>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

class pl3DBaseTexture;
class pl3DBuffer;
class pl3DContext;
class pl3DCubeTexture;
class pl3DIndexBuffer;
class pl3DProgramCache;
class pl3DQuery;
class pl3DResource;
class pl3DSurface;
class pl3DTexture;
class pl3DVertexBuffer;
class pl3DVertexDeclaration;

class pl3DDevice
{
public:
    uint32_t AddRef();
    uint32_t Release(); // the count left; 0 (once its resources are gone too) destroys the device

    // Loss: pl3D_OK, pl3DERR_DEVICELOST (a full-screen device's window is minimised or unfocused, or
    // a simulated loss), then pl3DERR_DEVICENOTRESET until Reset.
    pl3DResult TestCooperativeLevel();
    // pl3DERR_INVALIDCALL while a DEFAULT-pool resource other than the back buffer lives; else resizes
    // the back buffer to the parameters and restores every default state.
    pl3DResult Reset(pl3DPresentParameters* params);
    // Shows the back buffer in the device window's area (a child window's rectangle of its parent).
    // `source` and `dest` null: all of each. `window` 0: the device window.
    pl3DResult Present(const pl3DRect* source, const pl3DRect* dest, uint32_t window, const void* dirtyRegion);
    pl3DResult GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, pl3DSurface** out);
    pl3DResult GetDisplayMode(uint32_t swapChain, pl3DDisplayMode* out);
    pl3DResult GetDeviceCaps(pl3DCaps* out);
    uint32_t GetAvailableTextureMem(); // bytes: the driver's figure, else 512 MiB less what the layer holds
    pl3DResult EvictManagedResources() { return pl3D_OK; }

    // Resources, each with one reference.
    pl3DResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, pl3DTexture** out, void* shared = nullptr);
    pl3DResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                 pl3DCubeTexture** out, void* shared = nullptr);
    pl3DResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool, pl3DVertexBuffer** out,
                                  void* shared = nullptr);
    pl3DResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool, pl3DIndexBuffer** out,
                                 void* shared = nullptr);
    pl3DResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                  uint32_t quality, bool lockable, pl3DSurface** out, void* shared = nullptr);
    pl3DResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                         uint32_t quality, bool discard, pl3DSurface** out, void* shared = nullptr);
    pl3DResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                           pl3DSurface** out, void* shared = nullptr);
    pl3DResult CreateVertexDeclaration(const pl3DVertexElement* elements, pl3DVertexDeclaration** out);
    // VERTEXSTATS and RESOURCEMANAGER answer pl3DERR_NOTAVAILABLE; `out` null only asks.
    pl3DResult CreateQuery(uint32_t type, pl3DQuery** out);

    // Copies between surfaces and textures.
    pl3DResult UpdateSurface(pl3DSurface* source, const pl3DRect* sourceRect, pl3DSurface* dest, const int32_t* destPoint);
    pl3DResult UpdateTexture(pl3DBaseTexture* source, pl3DBaseTexture* dest);
    pl3DResult GetRenderTargetData(pl3DSurface* renderTarget, pl3DSurface* dest);
    pl3DResult StretchRect(pl3DSurface* source, const pl3DRect* sourceRect, pl3DSurface* dest, const pl3DRect* destRect,
                           uint32_t filter);
    pl3DResult ColorFill(pl3DSurface* surface, const pl3DRect* rect, pl3DColor color);

    // Targets. Target 0 only; null for target 0 is refused. The returned surfaces carry a reference.
    pl3DResult SetRenderTarget(uint32_t index, pl3DSurface* surface);
    pl3DResult GetRenderTarget(uint32_t index, pl3DSurface** out);
    pl3DResult SetDepthStencilSurface(pl3DSurface* surface); // null: none
    pl3DResult GetDepthStencilSurface(pl3DSurface** out);     // pl3DERR_NOTFOUND when none

    pl3DResult BeginScene();
    pl3DResult EndScene();
    // Clears the viewport, or the rectangles within it (and within the scissor rectangle when enabled).
    pl3DResult Clear(uint32_t count, const pl3DRect* rects, uint32_t flags, pl3DColor color, float z, uint32_t stencil);
    // Render target 0 over the viewport to a colour of four floats, unclamped (float targets keep
    // values beyond 0..1 that a D3DCOLOR cannot give).
    pl3DResult ClearFloat(const float colour[4]);

    pl3DResult SetTransform(uint32_t state, const pl3DMatrix* matrix); // VIEW, PROJECTION, TEXTURE0-7, WORLD
    pl3DResult GetTransform(uint32_t state, pl3DMatrix* out);
    pl3DResult MultiplyTransform(uint32_t state, const pl3DMatrix* matrix);
    pl3DResult SetViewport(const pl3DViewport* viewport);
    pl3DResult GetViewport(pl3DViewport* out);
    pl3DResult SetMaterial(const pl3DMaterial* material);
    pl3DResult GetMaterial(pl3DMaterial* out);
    pl3DResult SetLight(uint32_t index, const pl3DLight* light); // index below 4096
    pl3DResult GetLight(uint32_t index, pl3DLight* out);
    pl3DResult LightEnable(uint32_t index, bool enable);
    pl3DResult GetLightEnable(uint32_t index, int32_t* out);
    pl3DResult SetClipPlane(uint32_t index, const float* plane); // kept; user clip planes are not drawn
    pl3DResult GetClipPlane(uint32_t index, float* out);

    pl3DResult SetRenderState(uint32_t state, uint32_t value);
    pl3DResult GetRenderState(uint32_t state, uint32_t* out);
    pl3DResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    pl3DResult GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* out);
    pl3DResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value);
    pl3DResult GetSamplerState(uint32_t sampler, uint32_t state, uint32_t* out);
    pl3DResult SetTexture(uint32_t stage, pl3DBaseTexture* texture);
    pl3DResult GetTexture(uint32_t stage, pl3DBaseTexture** out);
    pl3DResult SetScissorRect(const pl3DRect* rect);
    pl3DResult GetScissorRect(pl3DRect* out);
    pl3DResult SetSoftwareVertexProcessing(bool software);
    bool GetSoftwareVertexProcessing() const { return m_softwareVertexProcessing; }
    pl3DResult SetNPatchMode(float segments);
    float GetNPatchMode() const { return m_nPatchSegments; }

    pl3DResult SetVertexDeclaration(pl3DVertexDeclaration* declaration);
    pl3DResult GetVertexDeclaration(pl3DVertexDeclaration** out);
    pl3DResult SetFVF(uint32_t fvf);
    pl3DResult GetFVF(uint32_t* out);
    // A vertex program (pl3DVertexShader, GLSL) and a pixel program (pl3DPixelShader: translated ps.1.x or
    // GLSL) replace the fixed function's code; null is the fixed function again. The device holds a
    // reference to each program it is given.
    pl3DResult SetVertexShader(void* shader);
    pl3DResult GetVertexShader(void** out);
    pl3DResult SetPixelShader(void* shader);
    pl3DResult GetPixelShader(void** out);
    pl3DResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count); // 256 vectors
    pl3DResult GetVertexShaderConstantF(uint32_t start, float* out, uint32_t count);
    pl3DResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count);  // 224 vectors
    pl3DResult GetPixelShaderConstantF(uint32_t start, float* out, uint32_t count);
    pl3DResult SetStreamSource(uint32_t stream, pl3DVertexBuffer* buffer, uint32_t offset, uint32_t stride);
    pl3DResult GetStreamSource(uint32_t stream, pl3DVertexBuffer** out, uint32_t* offset, uint32_t* stride);
    pl3DResult SetStreamSourceFreq(uint32_t stream, uint32_t divider);
    pl3DResult SetIndices(pl3DIndexBuffer* buffer);
    pl3DResult GetIndices(pl3DIndexBuffer** out);

    pl3DResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
    pl3DResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                    uint32_t startIndex, uint32_t primitiveCount);
    pl3DResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    pl3DResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount,
                                      const void* indices, uint32_t indexFormat, const void* vertices, uint32_t stride);

    // An effect pass's linked GL program in place of the fixed function (0: the fixed function again;
    // 0xFFFFFFFF: a pass without a program, whose draws draw nothing).
    void SetEffectProgram(uint32_t program);
    // Makes `program` GL's current program unless it is already (effects bind theirs through here).
    void UseProgram(uint32_t program);
    // GL's current program was changed behind the device's back (a program cache linking one).
    void ForgetProgram() { m_glProgram = 0xFFFFFFFFu; }
    // Grows with each change of the shader constants (and bump matrices): a program that had them at
    // this version has them still.
    uint64_t GetConstantsVersion() const { return m_constantsVersion; }

    // Forces the loss cycle: DEVICELOST, then DEVICENOTRESET until Reset.
    void SimulateDeviceLoss();
    // The fixed-function program cache: programs made (misses) and held.
    uint64_t GetProgramCacheMisses() const;
    uint32_t GetProgramCount() const;

    // For the layer's objects.
    static pl3DResult Create(pl3DContext* context, uint32_t focusWindow, uint32_t flags, pl3DPresentParameters* params,
                             pl3DDevice** out);
    bool Enter(const char* entryPoint); // thread check, call count, context current; false: refuse
    bool EnterToRelease(const char* entryPoint); // the same, and allowed once the window is gone
    void Track(pl3DResource* resource, bool alive);
    void Forget(const void* object); // drops the bindings of an object being destroyed
    uint32_t ReadFramebuffer() const { return m_readFbo; }
    uint64_t m_heldBytes = 0;

private:
    pl3DDevice() = default;
    ~pl3DDevice();
    bool Init(pl3DContext* context, uint32_t focusWindow, uint32_t flags, pl3DPresentParameters* params);
    bool CreateImplicitSurfaces();
    void ResetStates();
    bool Lost();
    bool WindowAlive(); // the device's window still exists
    bool BindTargets();
    void InvalidateTargets(); // after the layer bound another framebuffer or a target went away
    void ApplyGLState();
    void ForgetGLState(); // GL's fixed state was changed outside ApplyGLState: set it all again
    void ApplyUniforms();
    void ApplySamplers();
    bool PrepareDraw(uint32_t firstVertexBound, uint32_t vertexCountBound, const uint8_t* upVertices,
                     uint32_t upStride, uint32_t upBytes);
    std::string ReportDraw(const char* entryPoint);
    void ReportUnsupportedStates(uint32_t state, uint32_t value);
    bool CheckStreams(uint64_t firstVertex, uint64_t vertexCount);

    struct Stream
    {
        pl3DVertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };
    struct LightSlot
    {
        pl3DLight light;
        bool enabled = false;
    };

    uint32_t m_refs = 1;
    pl3DContext* m_context = nullptr;
    uint32_t m_window = 0;         // plWindow handle
    uint32_t m_windowCheckedAt = 0; // plGetDestroyedWindowCount when m_windowAlive was found
    bool m_windowKnown = false;
    bool m_windowAlive = false;
    void* m_sdlWindow = nullptr;
    pl3DPresentParameters m_params;
    uint32_t m_createFlags = 0;
    enum class LossState { Ok, Lost, NotReset } m_loss = LossState::Ok;
    bool m_simulatedLoss = false;
    bool m_inScene = false;
    std::set<pl3DResource*> m_resources;

    pl3DSurface* m_backBuffer = nullptr;
    pl3DSurface* m_autoDepth = nullptr;
    pl3DSurface* m_renderTarget = nullptr;
    pl3DSurface* m_depthStencil = nullptr;
    uint32_t m_drawFbo = 0;
    uint32_t m_readFbo = 0;
    const pl3DSurface* m_boundColor = nullptr; // what m_drawFbo has attached
    const pl3DSurface* m_boundDepth = nullptr;
    bool m_depthAttached = false;              // m_boundDepth is what is attached (null included)
    bool m_drawFboBound = false;               // m_drawFbo is GL's draw framebuffer
    // The vertex attributes GL has, so that a draw with the same layout and streams sets none.
    struct Attribute
    {
        uint32_t location, buffer, stride, type;
        size_t offset;
        bool operator==(const Attribute&) const = default;
    };
    Attribute m_attributes[16] = {};
    uint32_t m_attributeCount = 0xFFFFFFFFu; // none known
    uint32_t m_enabledAttributes = 0;
    uint32_t m_vao = 0;
    uint32_t m_upBuffer = 0;     // vertices and indices of the UP draws
    uint32_t m_upIndexBuffer = 0;
    uint32_t m_uniformBuffer = 0;
    uint32_t m_samplers[pl3DMAX_SAMPLERS] = {};

    std::array<uint32_t, pl3DRS_COUNT> m_render{};
    std::array<std::array<uint32_t, pl3DTSS_COUNT>, pl3DMAX_STAGES> m_stage{};
    std::array<std::array<uint32_t, pl3DSAMP_COUNT>, pl3DMAX_SAMPLERS> m_sampler{};
    pl3DMatrix m_world[1];
    pl3DMatrix m_view;
    pl3DMatrix m_projection;
    pl3DMatrix m_textureMatrix[pl3DMAX_STAGES];
    pl3DViewport m_viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    pl3DMaterial m_material{};
    std::vector<LightSlot> m_lights;
    float m_clipPlanes[6][4] = {};
    pl3DRect m_scissor = {0, 0, 0, 0};
    pl3DBaseTexture* m_textures[pl3DMAX_SAMPLERS] = {};
    // Stages whose bound texture has a depth format: as on Direct3D 9, they sample as shadow maps
    // (the projected coordinate's depth compared with the stored one), through their sampler's compare mode.
    uint32_t m_depthStages = 0;
    pl3DVertexDeclaration* m_declaration = nullptr;
    uint32_t m_fvf = 0;
    void* m_vertexShader = nullptr;
    void* m_pixelShader = nullptr;
    std::vector<float> m_vsConstants;
    std::vector<float> m_psConstants;
    Stream m_streams[pl3DMAX_STREAMS];
    pl3DIndexBuffer* m_indices = nullptr;
    bool m_softwareVertexProcessing = false;
    float m_nPatchSegments = 0.0f;

    bool m_glStateDirty = true;
    bool m_uniformsDirty = true;
    bool m_programDirty = true;
    uint32_t m_samplersDirty = 0xFF;
    uint32_t m_program = 0;
    uint32_t m_glProgram = 0xFFFFFFFFu; // GL's current program (unknown: 0xFFFFFFFF)
    // The fixed-function key of m_program: a draw whose key did not change keeps the program.
    pl3DProgramKey m_programKey{};
    bool m_programKeyKnown = false;
    uint32_t m_keyProgram = 0; // the program of m_programKey
    // Per fixed-function program: its outside constants' locations and the constants' version last sent.
    struct ProgramInfo
    {
        int32_t psConst = -1, bumpEnv = -1, glslVSConst = -1, glslPSConst = -1;
        uint64_t constantsSent = 0;
    };
    std::unordered_map<uint32_t, ProgramInfo> m_programInfo;
    ProgramInfo* m_currentInfo = nullptr;
    uint64_t m_constantsVersion = 1; // grows with each change of the shader constants or bump matrices
    // The uniform block as last uploaded: an unchanged block is not sent again.
    pl3DUniforms m_sentUniforms{};
    bool m_uniformsSent = false;
    // The fixed GL state as ApplyGLState last set it, so that only changes reach GL.
    struct GLState
    {
        int32_t viewport[4];
        float depthRange[2];
        uint8_t depthTest, depthMask, stencilTest, blend, cull, scissorTest, polygonOffset;
        uint32_t depthFunc;
        uint32_t stencil[12]; // front func, ref, mask, fail, zfail, pass; back func, fail, zfail, pass; write mask
        uint32_t blendFunc[4], blendEquation[2], blendColor;
        uint32_t cullFace, polygonMode, colorMask;
        int32_t scissor[4];
        float offset[2], pointSize;
    };
    GLState m_gl{};
    bool m_glKnown = false;
    uint32_t m_effectProgram = 0;
    std::unique_ptr<pl3DProgramCache> m_programs;
    std::vector<pl3DVertexElement> m_fvfElements;
    uint32_t m_fvfElementsFor = 0xFFFFFFFFu;
    friend class pl3DResource;
};

// Forces a device through the loss cycle, as a lost full-screen window would.
inline void pl3DSimulateDeviceLoss(pl3DDevice* device)
{
    if (device)
        device->SimulateDeviceLoss();
}
