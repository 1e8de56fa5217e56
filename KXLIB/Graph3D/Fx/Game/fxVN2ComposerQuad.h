#pragma once
// The screen quad of the game's composers: pre-transformed corners of a rectangle (pixels) in the
// order top-left, top-right, bottom-right, bottom-left, z 0 and rhw 1, and per texture-coordinate set
// an origin and a span: set s of a corner reads (u + su x cu, v + sv x cv) for the corner's unit-square
// coordinate (cu, cv). A render target's set has the unit span and the target's half texel as origin.
#include <cstdint>
#include <memory>

class fxRenderTarget;
class mgVBDeclaration;
class mgVBDx;

struct fxVN2TexSet
{
    float u = 0.0f, v = 0.0f;         // origin
    float uSpan = 1.0f, vSpan = 1.0f; // across the rectangle
};

// The set that addresses a render target texel for pixel: unit span, the target's half texel (none
// without a target).
fxVN2TexSet fxVN2TargetSet(const std::shared_ptr<fxRenderTarget>& target);

// Writes the four vertices into the quad (locked with discard): POSITIONT elements get the corner,
// TEXCOORD element i gets set i (the corner's unit coordinate beyond `setCount`). Nothing without a
// quad or when it does not lock.
void fxVN2WriteQuad(mgVBDx* quad, const mgVBDeclaration& declaration, float x, float y, float width,
                    float height, const fxVN2TexSet* sets, uint32_t setCount);
