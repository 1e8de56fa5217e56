/*
 * Writes a screen rectangle as four pre-transformed vertices, laid out as the caller's declaration
 * says. One function describes how a render target is addressed, the other combines such
 * descriptions with the corners, so composers with different numbers of images share the same
 * writer.
 */
#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerQuad.h"

#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"

#include <cstring>

fxVN2TexSet fxVN2TargetSet(const std::shared_ptr<fxRenderTarget>& target)
{
    fxVN2TexSet set;
    if (target) target->GetHalfTexel(set.u, set.v);
    return set;
}

void fxVN2WriteQuad(mgVBDx* quad, const mgVBDeclaration& declaration, float x, float y, float width,
                    float height, const fxVN2TexSet* sets, uint32_t setCount)
{
    if (!quad) return;
    // Discard gives up the old contents, so all four vertices are written again on each call.
    auto* out = static_cast<uint8_t*>(quad->Lock(0, 0, pl3DLOCK_DISCARD));
    if (!out) return;
    // Corner position and its unit-square coordinate, in fan order.
    const float corners[4][4] = {{x, y, 0.0f, 0.0f},
                                 {x + width, y, 1.0f, 0.0f},
                                 {x + width, y + height, 1.0f, 1.0f},
                                 {x, y + height, 0.0f, 1.0f}};
    // Stride and offsets come from the declaration: one coordinate set makes 16 + 8 = 24 bytes a
    // vertex, four make 16 + 4 x 8 = 48.
    const uint32_t stride = declaration.GetStride(0);
    for (uint32_t i = 0; i < 4; ++i)
    {
        uint8_t* vertex = out + size_t(i) * stride;
        for (const pl3DVertexElement& element : declaration.GetElements())
        {
            if (element.stream != 0 || element.type == pl3DDECLTYPE_UNUSED) continue;
            uint8_t* at = vertex + element.offset;
            if (element.usage == pl3DDECLUSAGE_POSITIONT)
            {
                const float position[4] = {corners[i][0], corners[i][1], 0.0f, 1.0f};
                std::memcpy(at, position, sizeof(position));
            }
            else if (element.usage == pl3DDECLUSAGE_TEXCOORD)
            {
                fxVN2TexSet set;
                // The bound keeps a declaration with more coordinate sets than the caller supplies
                // from reading past the array.
                if (sets && element.usageIndex < setCount) set = sets[element.usageIndex];
                // With origin 0.001 and span 2, the left corners get u = 0.001 and the right ones
                // 2.001.
                const float uv[2] = {set.u + set.uSpan * corners[i][2], set.v + set.vSpan * corners[i][3]};
                std::memcpy(at, uv, sizeof(uv));
            }
        }
    }
    quad->Unlock();
}
