#pragma once
// Records the display hands to every shader of a scene node (shdShader::SetParameter): render-state
// overrides, new render-pass flags, per-vertex data and the debug-view switches. Ids:
// 1 per-vertex bytes, 3 ghost colour (game), 4 render-state overrides, 5 render-pass flags, 6 debug
// views on/off, 7 triangle threshold, 8 draw-count view, 9 mip view, 10 density view.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstdint>
#include <vector>

class mgTriMeshdata;

class shdModifyPlugin
{
public:
    explicit shdModifyPlugin(uint32_t id) : m_id(id) {}
    virtual ~shdModifyPlugin() = default;
    uint32_t GetId() const { return m_id; }

private:
    uint32_t m_id;
};

// Ids 5 to 10: one value (a byte or a 32-bit value) and a second 32-bit value.
class shdValuePlugin : public shdModifyPlugin
{
public:
    shdValuePlugin(uint32_t id, uint32_t value, uint32_t second = 0) : shdModifyPlugin(id), m_value(value), m_second(second) {}
    uint32_t m_value;
    uint32_t m_second;
};

// Id 8: the draw-count view and the object's draw count.
class shdPerfViewDisplayDrawPrimCount : public shdValuePlugin
{
public:
    shdPerfViewDisplayDrawPrimCount(bool on, uint32_t drawCount) : shdValuePlugin(8, on ? 1 : 0, drawCount) {}
};

// Id 4: render states set on given passes for the rest of the shader's life.
class shdModifyRenderStatePlugin : public shdModifyPlugin
{
public:
    struct State
    {
        uint32_t pass, state, value;
    };
    shdModifyRenderStatePlugin() : shdModifyPlugin(4) {}
    std::vector<State> m_states;
};

// Id 1: one byte per vertex of the mesh data, cleared.
class shdColorDataPlugin : public shdModifyPlugin
{
public:
    // The bytes are per-vertex data of a mesh: they live on "Graph meshes", where the memory
    // statistics count the meshes' data.
    using Bytes = std::vector<uint8_t, kxSTLAllocator<uint8_t, mgHEAP_GRAPH_MESHES>>;

    shdColorDataPlugin() : shdModifyPlugin(1) {}
    void Allocate(const mgTriMeshdata& data);
    const Bytes& GetData() const { return m_data; }
    Bytes& GetData() { return m_data; }
    uint32_t GetSize() const { return uint32_t(m_data.size()); }

private:
    Bytes m_data;
};
