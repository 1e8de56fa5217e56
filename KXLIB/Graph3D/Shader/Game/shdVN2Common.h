#pragma once
// What the game shaders share: texture names under the texture folder, solid-colour names, the
// per-vertex burn stream, the state copied from the shadow plug-in, the shadow projection and the
// light-map lookup through the game's light-map settings.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmMatrix44.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class dispPluginList;
struct dispSelection;
class pl3DEffect;
using pl3DHandle = const void*;
class mgTextureDx;
class mgVBDx;
class shdColorDataPlugin;
class shdPass;
class shdStdmat;
class shdTexmapBitmap;
class shdTexmapMix;
struct shdLoadDesc;

class shdVN2Common
{
public:
    // "@ r g b a": a one-colour texture name.
    static kxString ColourName(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
    // The solid colour of a material colour (0..1 floats, alpha given).
    static kxString ColourName(const float rgb[3], float alpha);
    // folder + the map's file name; "" without a map.
    static kxString MapPath(const kxString& folder, const shdTexmapBitmap* map);
    // Through the engine's texture manager; null without an engine or a name.
    static std::shared_ptr<mgTextureDx> Texture(const kxString& name);
    static std::shared_ptr<mgTextureDx> TexturePair(const kxString& colour, const kxString& alpha);
    static std::shared_ptr<mgTextureDx> Cube(const kxString& folder, const shdStdmat& material, uint32_t slot);
    // Sub-map n of a mix (1: its first colour, 2: its second; the third slot is the mix amount).
    static const shdTexmapBitmap* MixSub(const shdTexmapMix* mix, uint32_t n);
    // The map's coordinate set (0 for the first), 0 without a map.
    static uint8_t Channel(const shdTexmapBitmap* map);
    // Pass mask 4 for transparency 1, else 2 with an opacity map, else 1.
    static uint32_t PassMask(const shdStdmat& material);
    // Binds a texture to a stage of the device (none for null).
    static void BindStage(uint32_t stage, const std::shared_ptr<mgTextureDx>& texture);

    // Names of a mesh piece in reports: the node (the mesh data's own name) and the mesh (the mesh's
    // bank name, else the mesh data's name); "" without a descriptor.
    static const char* NodeName(const shdLoadDesc* desc);
    static kxString MeshName(const shdLoadDesc* desc);

    // The light map of a ground or building piece: asked from the loader's light-map settings, else
    // folder + the slot-6 file; reports "<family> Node [..] : Lightmap [..] doesn't exists " when the
    // file is not there. Null when there is none (the caller reports and takes the grey default).
    static std::shared_ptr<mgTextureDx> LightMap(const char* family, const shdStdmat& material, const shdLoadDesc* desc,
                                                 const kxString& folder, bool& fromSettings);
    // The grey default light map, with its report.
    static std::shared_ptr<mgTextureDx> DefaultLightMap(const char* family, const shdLoadDesc* desc);

    // World, then the light's view and projection, then the texture bias (0.5, -0.5, 1) + (0.5, 0.5, z).
    static mmMatrix44 ShadowProjection(const mmMatrix44& world, const mmMatrix44& lightView, const mmMatrix44& lightProj,
                                       float biasZ = 0.0f);
    // A selection record's ARGB colour as (r, g, b, a) in 0..1.
    static void SelectionColor(const dispSelection& selection, float out[4]);

    // Effect parameters set through handles found beforehand (matrices transposed for the bodies);
    // nothing for a null handle (a parameter the effect lacks).
    static void SetVector(pl3DEffect* effect, pl3DHandle handle, const float value[4]);
    static void SetFloat(pl3DEffect* effect, pl3DHandle handle, float value);
    static void SetInt(pl3DEffect* effect, pl3DHandle handle, int32_t value);
    static void SetMatrix(pl3DEffect* effect, pl3DHandle handle, const mmMatrix44& m);
    static void SetTexture(pl3DEffect* effect, pl3DHandle handle, const std::shared_ptr<mgTextureDx>& texture);
    // The handles of `count` top-level names or paths (null for a name the effect lacks, or without one).
    static void FindHandles(const pl3DEffect* effect, const char* const* names, size_t count, pl3DHandle* out);
    // The inverse of the engine's world matrix (identity without an engine or for a singular matrix),
    // and a point (the camera, a light) through it into object space: for a draw's several points,
    // inverted once.
    static mmMatrix44 WorldInverse();
    static void ToObjectSpace(const mmMatrix44& inverse, const float point[3], float out[4]);
};

// The handles of a shader's parameters in its effect, found once rather than by name on each draw.
// Found again when the shader's effect is another one than they were found in.
template <size_t N>
struct shdVN2Handles
{
    const pl3DEffect* effect = nullptr;
    pl3DHandle at[N] = {};

    // Finds them in `fx` now (a new effect may have taken the last one's place).
    void Find(const pl3DEffect* fx, const char* const (&names)[N])
    {
        effect = fx;
        shdVN2Common::FindHandles(fx, names, N, at);
    }
    // Finds them unless they were found in `fx`.
    void Keep(const pl3DEffect* fx, const char* const (&names)[N])
    {
        if (fx != effect)
            Find(fx, names);
    }
    pl3DHandle operator[](size_t i) const { return at[i]; }
};

// The shadow facts a game shader copies from the shadow plug-in at Begin.
struct shdVN2Shadow
{
    bool present = false;     // the plug-in list holds the shadow plug-in
    bool cast = false, receive = false, hasData = false;
    float casterPos[3] = {0, 0, 0};
    mmMatrix44 lightView, lightProj;
    float density = 0.5f;
    std::shared_ptr<mgTextureDx> texture;

    shdVN2Shadow();
    // Everything from the list's plug-in 0; `present` false without one.
    void Take(const dispPluginList* list);
};

// One 32-bit colour per vertex of the whole mesh, on stream 1 as COLOR0: the burn state of each vertex
// replicated into the four channels, 0 (unburnt) until a burn parameter arrives.
class shdVN2BurnStream
{
public:
    void Create(uint32_t vertexCount);
    // Vertices first..last take the parameter's bytes; bytes the parameter does not have count as 0.
    void Fill(const shdColorDataPlugin& burn, uint32_t first, uint32_t last);
    // As stream 1, from vertex `first` on: the pieces' index buffers count from their first vertex.
    void Bind(uint32_t first) const;
    const std::shared_ptr<mgVBDx>& GetBuffer() const { return m_buffer; }

private:
    std::shared_ptr<mgVBDx> m_buffer;
};
