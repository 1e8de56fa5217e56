/*
 * Answers what a render, texture-stage or sampler state holds before anything sets it. Render
 * states come from a linear search of a constant table, stage and sampler states from switches,
 * and in all three an id that is not listed yields 0. The functions keep no state and check no
 * ranges, so a mistyped id gives a plausible 0 and not an error.
 */
#include "PLATFORM/Device3D/pl3DStateDefaults.h"

#include "PLATFORM/Device3D/pl3DTypes.h"

#include <bit>

namespace
{
// State values are 32-bit words, so a float default is stored as its bit pattern: F(1.0f) is
// 0x3F800000, not 1.
constexpr uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }

struct Default
{
    uint32_t state;
    uint32_t value;
};

// Every state not listed is 0.
constexpr Default kRender[] = {
    {pl3DRS_FILLMODE, pl3DFILL_SOLID}, {pl3DRS_SHADEMODE, pl3DSHADE_GOURAUD}, {pl3DRS_ZWRITEENABLE, 1},
    {pl3DRS_LASTPIXEL, 1}, {pl3DRS_SRCBLEND, pl3DBLEND_ONE}, {pl3DRS_DESTBLEND, pl3DBLEND_ZERO},
    {pl3DRS_CULLMODE, pl3DCULL_CCW}, {pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL}, {pl3DRS_ALPHAFUNC, pl3DCMP_ALWAYS},
    {pl3DRS_FOGEND, F(1.0f)}, {pl3DRS_FOGDENSITY, F(1.0f)}, {pl3DRS_STENCILFAIL, pl3DSTENCILOP_KEEP},
    {pl3DRS_STENCILZFAIL, pl3DSTENCILOP_KEEP}, {pl3DRS_STENCILPASS, pl3DSTENCILOP_KEEP},
    {pl3DRS_STENCILFUNC, pl3DCMP_ALWAYS}, {pl3DRS_STENCILMASK, 0xFFFFFFFFu}, {pl3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {pl3DRS_TEXTUREFACTOR, 0xFFFFFFFFu}, {pl3DRS_CLIPPING, 1}, {pl3DRS_LIGHTING, 1}, {pl3DRS_COLORVERTEX, 1},
    {pl3DRS_LOCALVIEWER, 1}, {pl3DRS_DIFFUSEMATERIALSOURCE, pl3DMCS_COLOR1},
    {pl3DRS_SPECULARMATERIALSOURCE, pl3DMCS_COLOR2}, {pl3DRS_POINTSIZE, F(1.0f)}, {pl3DRS_POINTSIZE_MIN, F(1.0f)},
    {pl3DRS_POINTSCALE_A, F(1.0f)}, {pl3DRS_MULTISAMPLEANTIALIAS, 1}, {pl3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {pl3DRS_DEBUGMONITORTOKEN, 0xBAADCAFEu}, {pl3DRS_POINTSIZE_MAX, F(64.0f)}, {pl3DRS_COLORWRITEENABLE, 0xF},
    {pl3DRS_BLENDOP, pl3DBLENDOP_ADD}, {pl3DRS_POSITIONDEGREE, 3}, {pl3DRS_NORMALDEGREE, 1},
    {pl3DRS_MINTESSELLATIONLEVEL, F(1.0f)}, {pl3DRS_MAXTESSELLATIONLEVEL, F(1.0f)}, {pl3DRS_ADAPTIVETESS_Z, F(1.0f)},
    {pl3DRS_CCW_STENCILFAIL, pl3DSTENCILOP_KEEP}, {pl3DRS_CCW_STENCILZFAIL, pl3DSTENCILOP_KEEP},
    {pl3DRS_CCW_STENCILPASS, pl3DSTENCILOP_KEEP}, {pl3DRS_CCW_STENCILFUNC, pl3DCMP_ALWAYS},
    {pl3DRS_COLORWRITEENABLE1, 0xF}, {pl3DRS_COLORWRITEENABLE2, 0xF}, {pl3DRS_COLORWRITEENABLE3, 0xF},
    {pl3DRS_BLENDFACTOR, 0xFFFFFFFFu}, {pl3DRS_SRCBLENDALPHA, pl3DBLEND_ONE}, {pl3DRS_DESTBLENDALPHA, pl3DBLEND_ZERO},
    {pl3DRS_BLENDOPALPHA, pl3DBLENDOP_ADD},
};
} // namespace

uint32_t pl3DDefaultRenderState(uint32_t state, bool autoDepthStencil)
{
    // Answered ahead of the table because it depends on the device and has no fixed default.
    if (state == pl3DRS_ZENABLE)
        return autoDepthStencil ? pl3DZB_TRUE : pl3DZB_FALSE;
    for (const Default& d : kRender)
        if (d.state == state)
            return d.value;
    return 0;
}

uint32_t pl3DDefaultStageState(uint32_t stage, uint32_t state)
{
    switch (state)
    {
    // Only stage 0 starts enabled. It multiplies texture by current colour, while its alpha comes
    // from the texture alone.
    case pl3DTSS_COLOROP: return stage == 0 ? pl3DTOP_MODULATE : pl3DTOP_DISABLE;
    case pl3DTSS_ALPHAOP: return stage == 0 ? pl3DTOP_SELECTARG1 : pl3DTOP_DISABLE;
    case pl3DTSS_COLORARG1: case pl3DTSS_ALPHAARG1: return pl3DTA_TEXTURE;
    case pl3DTSS_COLORARG2: case pl3DTSS_ALPHAARG2: case pl3DTSS_COLORARG0: case pl3DTSS_ALPHAARG0:
    case pl3DTSS_RESULTARG:
        return pl3DTA_CURRENT;
    // Each stage reads the coordinate set of its own number, with no generation bits set: stage 2
    // answers 2.
    case pl3DTSS_TEXCOORDINDEX: return stage;
    default: return 0;
    }
}

uint32_t pl3DDefaultSamplerState(uint32_t state)
{
    switch (state)
    {
    case pl3DSAMP_ADDRESSU: case pl3DSAMP_ADDRESSV: case pl3DSAMP_ADDRESSW: return pl3DTADDRESS_WRAP;
    case pl3DSAMP_MAGFILTER: case pl3DSAMP_MINFILTER: return pl3DTEXF_POINT;
    case pl3DSAMP_MAXANISOTROPY: return 1;
    // Covers MIPFILTER too, where 0 is pl3DTEXF_NONE: mipmapping is off until a filter is set.
    default: return 0;
    }
}
