#pragma once
// The shapes of a morphing mesh: a base mesh data and targets, kept as the differences of each target
// to the base in the streams that change. Loaded once from a morph file and shared through the morph
// bank.
//
// Morph file (little-endian): u32 version (101 written, not checked), u32 target count, the target
// names, then the base name; each name a u32 byte count with the terminator and the bytes. Names are
// mesh-data files relative to the morph file's folder; they must stay below the data root.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"

#include <array>
#include <cstdint>

class kxStreamIO;

using mshColor4 = std::array<float, 4>; // red, green, blue, alpha in 0..1

class mshMorphData
{
public:
    static constexpr uint32_t VERSION = 101;

    enum Stream : uint32_t
    {
        POSITIONS,
        NORMALS,
        TANGENTS,
        BINORMALS,
        TEXCOORDS0,
        TEXCOORDS1,
        COLORS,
        STREAM_COUNT
    };

    mshMorphData() = default;
    explicit mshMorphData(const kxString& path); // Load
    virtual ~mshMorphData() = default;

    // Reads the morph file and builds the deltas (a missing or bad file leaves a morph without
    // targets). A target whose element counts differ from the base's is reported and moves nothing.
    void Load(const kxString& path);
    // The file's names only, in the stream's direction. Reading refuses counts and names larger than
    // the bytes left (reported) and answers false for a short file.
    bool SerializeNames(kxStreamIO& stream);
    // Builds the deltas from base and target data given in memory (Load does this from the files).
    void Build(const mgTriMeshdata& base, const kxVector<mgTriMeshdata>& targets);

    uint32_t GetTargetCount() const { return uint32_t(m_targetNames.size()); }
    const kxString& GetTargetName(uint32_t i) const { return m_targetNames[i]; }
    const kxString& GetBaseName() const { return m_baseName; }
    kxVString& GetTargetNames() { return m_targetNames; }
    void SetBaseName(const kxString& name) { m_baseName = name; }
    bool Changes(Stream stream) const { return m_changes[stream] != 0; }
    // False for a target skipped for its element counts.
    bool IsUsable(uint32_t target) const { return target < m_usable.size() && m_usable[target] != 0; }
    const mgTriMeshdata& GetDelta(uint32_t target) const { return m_deltas[target]; }
    const kxVector<mshColor4>& GetColorDelta(uint32_t target) const { return m_colorDeltas[target]; }
    const kxVector<mshColor4>& GetBaseColors() const { return m_baseColors; }

    static mshColor4 DecodeColor(uint32_t color);
    static uint32_t EncodeColor(const mshColor4& color);

private:
    kxString m_baseName;
    kxVString m_targetNames;
    kxVector<mgTriMeshdata> m_deltas;
    kxVector<kxVector<mshColor4>> m_colorDeltas;
    kxVector<mshColor4> m_baseColors;
    uint8_t m_changes[STREAM_COUNT] = {};
    kxVector<uint8_t> m_usable;
};
