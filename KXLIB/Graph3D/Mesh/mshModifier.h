#pragma once
// A mesh modifier deforms the vertex streams of a triangle mesh at run time without touching the
// shared streams: it reads its source (the previous modifier's output, or the shared mesh data) and
// rewrites a private copy, its output. Modifiers chain inside a triangle mesh; the last output is what
// the mesh's shaders and the ray test read. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"

#include <cstdint>
#include <memory>

struct mmMatrix44;

enum : int32_t
{
    mshMODIFIER_SKIN = 0,
    mshMODIFIER_MORPH = 2,
};

// The process-wide always-update switch: while set, every modifier recomputes at every update request
// (the game sets it at start-up). Clear at start.
void mshSetModifiersAlwaysUpdate(uint8_t value);
uint8_t mshGetModifiersAlwaysUpdate();

class mshModifier
{
public:
    explicit mshModifier(int32_t kind) : m_kind(kind) {}
    virtual ~mshModifier() = default;
    mshModifier(const mshModifier&) = delete;
    mshModifier& operator=(const mshModifier&) = delete;

    // Stores the source and makes the output a copy of it (every stream and the name). Called once,
    // when the modifier joins a chain.
    virtual void SetSource(mgTriMeshdata* source);
    virtual mgTriMeshdata* GetOutput() { return m_output.get(); }
    virtual mgTriMeshdata* GetSource() { return m_source; }
    virtual void SetMatrix(const mmMatrix44&) {}
    virtual void Update() {}

    int32_t GetKind() const { return m_kind; }
    bool NeedsUpdate() const { return m_dirty != 0 || mshGetModifiersAlwaysUpdate() != 0; }
    void SetDirty() { m_dirty = 1; }
    void ClearDirty() { m_dirty = 0; }
    bool IsEnabled() const { return m_enabled != 0; }
    void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }

protected:
    int32_t m_kind;
    mgTriMeshdata* m_source = nullptr;     // not owned
    std::unique_ptr<mgTriMeshdata> m_output; // null until SetSource
    uint8_t m_dirty = 1;
    uint8_t m_enabled = 1;
};
