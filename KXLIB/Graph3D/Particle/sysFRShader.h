#pragma once
// A particle shader: from the particle's standard material (D/Shaders/N.stdmat for the path D/N) it
// makes the particle texture (one image, or an atlas of a numbered frame sequence), the table of
// texture coordinates per frame, the 2 x 2 mask texture, the colour and opacity gradient, and the
// passes with the blending the material asks for (additive, alpha, or the fire blend of pass 32).
//
// Material: texture slot 0 gives the colour bitmap, slot 1 the opacity bitmap. A slot holding a
// bitmap gives it alone; a two-slot map gives its first bitmap as the image and its second as the
// gradient image; a composite gives its first bitmap and the second bitmap of its first two-slot map.
// Frame i > 0 of a sequence is "%s%03d.%s" of the bitmap's name.
//
// Derived files are cached under "Cache/" at the material's place (beside it when it is not under
// "Data/"): the atlas ".dds", its frame table ".uv" (u32 count + 6 floats a frame) and the gradient
// ".grad". Each is written beside its target and renamed over it once whole; a failed write is
// reported and the built result used; a cache that cannot be read whole is rebuilt. An atlas older
// than the material is rebuilt. A material without colour bitmap gives one frame (0, 0, 2, 0, 0, 2)
// over a white texture (reported once). Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Particle/sysGradient.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class shdShader;

class sysFRShader
{
public:
    struct Frame
    {
        float uv[6]; // (u, v) of the three corners
    };

    sysFRShader(const kxString& path, bool fireBlend, bool flag);
    ~sysFRShader();
    sysFRShader(const sysFRShader&) = delete;
    sysFRShader& operator=(const sysFRShader&) = delete;

    void BeginPass(uint32_t pass); // the pass's states, the particle texture on stage 0, the mask on 1
    void SetAlphaTest(bool on);     // on the first two passes
    bool TakesPart(uint32_t passId) const;
    uint32_t GetPassCount() const;
    uint32_t GetPassMask() const;

    const kxVector<Frame>& GetFrames() const { return m_frames; }
    const sysGradient& GetGradient() const { return m_gradient; }
    const mgTextureDxPtr& GetTexture() const { return m_texture; }
    const mgTextureDxPtr& GetMask() const { return m_mask; }
    shdShader* GetShader() const { return m_shader.get(); }
    uint32_t GetTransparencyMode() const { return m_transparencyMode; }
    const kxString& GetCacheStem() const { return m_cacheStem; } // cache files: stem + ".grad" ...

    // Frame-table file ".uv": false when the stream is short (the table is then empty).
    static bool s_SerializeFrames(kxStreamIO& stream, kxVector<Frame>& frames);
    // The frame of an atlas rectangle (u, v, w, h): (u, v, u + 2w, v, u, v + 2h).
    static Frame s_FrameFromRect(const float rect[4]);

private:
    void LoadGradient(const kxString& colourGradient, const kxString& opacityGradient);
    void BuildPasses(bool fireBlend);
    void UseDefaultTexture(const kxString& why);
    bool ReadAtlas(const kxString& dds, const kxString& uv);

    std::unique_ptr<shdShader> m_shader;
    mgTextureDxPtr m_mask;
    mgTextureDxPtr m_texture;
    sysGradient m_gradient;
    kxVector<Frame> m_frames;
    uint32_t m_transparencyMode = 0;
    kxString m_path;
    kxString m_cacheStem;
};
