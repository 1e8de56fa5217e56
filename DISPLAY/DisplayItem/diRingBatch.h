#pragma once
// The range rings the display draws on the ground (explosion ranges of items, capacity ranges of
// units, resupply radii of grabbed units): flat textured squares of the ring texture
// "Data\Gfx\Interface\Textures\HPZone.tga", tinted and blended, batched by 100 into one dynamic
// vertex buffer of 400 vertices drawn through a shared index buffer of 600 indices (quad k: 4k, 4k+1,
// 4k+2, 4k+1, 4k+3, 4k+2). Without a device nothing is made and nothing drawn. Main thread only.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class mgIBDx;
class mgTextureDx;
class mgVBDx;
struct mmFrustum;
class shdShader;

class diRingBatch
{
public:
    static constexpr uint32_t VERTEX_COUNT = 400;
    static constexpr uint32_t INDEX_COUNT = 600;
    static constexpr const char* TEXTURE = "Data\\Gfx\\Interface\\Textures\\HPZone.tga";

    diRingBatch();
    ~diRingBatch();

    // The shader, the texture and the two buffers. False without an engine with a device.
    bool Init();
    void Release();
    bool IsReady() const { return m_vertices != nullptr; }

    // Before the rings of a pass: identity world and texture transform, the texture on stage 0, the
    // shader's pass, the index buffer. False when not ready.
    bool Begin();
    // Queues the ring (colour ARGB) when the frustum sees its sphere; at 400 vertices the batch is drawn.
    // Returns whether it was queued.
    bool DrawRing(const mmFrustum& frustum, const mmPnt3<float>& centre, float radius, uint32_t colour);
    void Flush(); // draws what is queued
    uint32_t GetQueuedVertices() const { return m_queued; }
    uint32_t GetRingsDrawn() const { return m_ringsDrawn; } // since Init

    // The four corners of a ring's square (half-size radius, lifted 0.1 along z), in the vertex order
    // of the batch, with the texture coordinates (1,1), (0,1), (1,0), (0,0).
    static void s_Corners(const mmPnt3<float>& centre, float radius, mmPnt3<float> out[4]);
    // The 600 indices of the index buffer.
    static void s_FillIndices(uint16_t* out);

private:
    std::shared_ptr<shdShader> m_shader;
    std::shared_ptr<mgTextureDx> m_texture;
    std::shared_ptr<mgVBDx> m_vertices;
    std::unique_ptr<mgIBDx> m_indices;
    uint32_t m_queued = 0;
    uint32_t m_ringsDrawn = 0;
};
