#pragma once
// One dynamic vertex buffer of the particle renderer's pool: 3000 particle vertices (sysVertex),
// triangle list, and the count used this frame. The first lock of a frame discards, later ones
// append without overwriting. Without a device the vertices go to a memory block of the same size,
// so that filling works headless (nothing is drawn then).
#include "KXLIB/Graph3D/LowLevel/mgVBDeclaration.h"

#include <cstdint>
#include <memory>
#include <vector>

class mgVBDx;

// The particle vertex: 32 bytes.
struct sysVertex
{
    float position[3];  // world
    uint32_t colour;    // from the gradient, D3DCOLOR (bytes blue, green, red, alpha)
    float atlas[2];     // the particle's frame in the texture
    float mask[2];      // (0, 0), (1, 0), (0, 1): only the sprite's square samples the mask's white texel
};
static_assert(sizeof(sysVertex) == 32, "the particle vertex is 32 bytes");

class sysVBSlot
{
public:
    static constexpr uint32_t kCAPACITY = 3000; // vertices

    sysVBSlot(); // on the current engine's device when there is one
    ~sysVBSlot();
    sysVBSlot(const sysVBSlot&) = delete;
    sysVBSlot& operator=(const sysVBSlot&) = delete;

    uint32_t GetFree() const { return kCAPACITY - m_used; }
    uint32_t GetUsed() const { return m_used; }
    void Reset();                                    // used = 0; the next lock discards
    sysVertex* Lock(uint32_t start, uint32_t count); // null when the range does not fit
    void Unlock(uint32_t added);                     // used += added
    void Bind();                                     // stream 0 and the declaration on the device
    void Draw(uint32_t start, uint32_t triangles);   // a triangle list; nothing without a device
    bool HasDevice() const { return m_buffer != nullptr; }
    const sysVertex* GetMemory() const { return m_memory.empty() ? nullptr : m_memory.data(); } // headless only

    static const mgVBDeclaration& s_Declaration();

private:
    std::shared_ptr<mgVBDx> m_buffer;
    std::vector<sysVertex> m_memory; // headless stand-in
    uint32_t m_used = 0;
};
