/*
 * Turns a morph file into per-target differences that can be added with weights. Load reads the
 * names, resolves them against the file's folder, loads the mesh data they name and passes it to
 * Build. Build first compares the targets with the base to learn which streams change, then stores
 * differences for just those streams, so a usable target has a difference for each changing stream
 * even if it leaves that stream alone. Colours are handled as floats, because a difference can be
 * negative.
 */
#include "KXLIB/Graph3D/Mesh/mshMorphData.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"

#include <algorithm>

namespace
{
constexpr uint32_t MAX_NAME = 1024;

template <class V>
uint32_t Count(const V& v)
{
    return uint32_t(v.size());
}

// Element counts of the seven streams.
std::array<uint32_t, mshMorphData::STREAM_COUNT> Counts(const mgTriMeshdata& d)
{
    return {Count(d.positions),    Count(d.normals),      Count(d.auxVectors1), Count(d.auxVectors2),
            Count(d.texCoords[0]), Count(d.texCoords[1]), Count(d.colors)};
}

// Compares exactly, without a tolerance: the smallest coordinate change marks the stream as
// changing.
bool Differs3(const kxVector<mmPnt3<float>>& a, const kxVector<mmPnt3<float>>& b)
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return true;
    return false;
}

bool Differs2(const kxVector<mmPnt2<float>>& a, const kxVector<mmPnt2<float>>& b)
{
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return true;
    return false;
}

// Target must have at least as many elements as base. Build ensures this by skipping targets with
// other counts before it takes differences.
void Delta3(kxVector<mmPnt3<float>>& out, const kxVector<mmPnt3<float>>& target, const kxVector<mmPnt3<float>>& base)
{
    out.resize(base.size());
    for (size_t i = 0; i < base.size(); ++i)
        out[i] = target[i] - base[i];
}

void Delta2(kxVector<mmPnt2<float>>& out, const kxVector<mmPnt2<float>>& target, const kxVector<mmPnt2<float>>& base)
{
    out.resize(base.size());
    for (size_t i = 0; i < base.size(); ++i)
        out[i] = mmPnt2<float>(target[i].x - base[i].x, target[i].y - base[i].y);
}
} // namespace

mshMorphData::mshMorphData(const kxString& path)
{
    Load(path);
}

// The packed value holds alpha in the top byte, then red, green and blue: 0x80FF0000 gives red 1,
// green 0, blue 0 and alpha 128 / 255, about 0.502.
mshColor4 mshMorphData::DecodeColor(uint32_t c)
{
    return {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
            float(c >> 24) / 255.0f};
}

uint32_t mshMorphData::EncodeColor(const mshColor4& color)
{
    uint32_t channel[4];
    // The clamp is needed because summed weighted differences can leave 0..1. Scaling by 255.99
    // and truncating maps 1.0 to 255 without overflowing the byte, and a decoded byte comes back
    // unchanged: 128 / 255 * 255.99 is about 128.5, which gives 128.
    for (int i = 0; i < 4; ++i)
        channel[i] = uint32_t(std::clamp(color[i], 0.0f, 1.0f) * 255.99f);
    return channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2];
}

bool mshMorphData::SerializeNames(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint32_t version = VERSION;
    uint32_t count = GetTargetCount();
    if (!stream.Move(version) || !stream.Move(count))
        return false;
    if (reading)
    {
        // A stored name takes at least 5 bytes, its u32 count and the terminator, so 100 targets
        // need 500 bytes left. Testing this before the resize keeps a corrupt count from forcing a
        // huge allocation.
        if (!stream.CanRead(5, count, "morph targets"))
            return false;
        m_targetNames.resize(count);
    }
    for (uint32_t i = 0; i < count; ++i)
        if (!stream.MoveText(m_targetNames[i], MAX_NAME, "morph target name"))
        {
            // Keeps just the names that came whole: a failure at index 2 of 5 leaves two targets.
            if (reading)
                m_targetNames.resize(i);
            return false;
        }
    return stream.MoveText(m_baseName, MAX_NAME, "morph base name");
}

void mshMorphData::Load(const kxString& path)
{
    {
        // The inner block ends the file object's life before the mesh files are loaded.
        kxFile file(path, "rb");
        if (!file.IsOpen())
        {
            kxERROR(kxERR_ASSERT, "couldn't open morph file<%s>\n", path.GetText());
            return;
        }
        // A short file is reported but not fatal; the names kept are still loaded and built below.
        if (!SerializeNames(file))
            kxERROR(kxERR_STREAM, "morph file <%s> is short: %u targets kept", path.GetText(), GetTargetCount());
    }
    kxString directory;
    kxGetDirectory(directory, path);
    directory += "/";

    mgTriMeshdata base;
    kxString full;
    if (mshTriMesh::ResolveName(full, directory, m_baseName, path))
        base.Load(full);
    // One slot per name keeps target i, its name and its weight on the same index. A name that
    // does not resolve leaves its slot empty, and Build then skips it unless the base is empty
    // too.
    kxVector<mgTriMeshdata> targets(m_targetNames.size());
    for (size_t i = 0; i < m_targetNames.size(); ++i)
        if (mshTriMesh::ResolveName(full, directory, m_targetNames[i], path))
            targets[i].Load(full);
    Build(base, targets);
}

void mshMorphData::Build(const mgTriMeshdata& base, const kxVector<mgTriMeshdata>& targets)
{
    const size_t count = targets.size();
    // Everything derived is reset first, so Build can run again on the same object. The names are
    // not touched: GetTargetCount counts names, so a caller that builds from memory must fill them
    // as well.
    m_deltas.assign(count, mgTriMeshdata());
    m_colorDeltas.assign(count, kxVector<mshColor4>());
    m_usable.assign(count, 0);
    std::fill(std::begin(m_changes), std::end(m_changes), uint8_t(0));
    m_baseColors.clear();

    const auto baseCounts = Counts(base);
    for (size_t i = 0; i < count; ++i)
    {
        const mgTriMeshdata& t = targets[i];
        // All seven counts must match, since differences pair elements by index. A skipped target
        // keeps its index, with empty deltas and a usable flag of 0.
        if (Counts(t) != baseCounts)
        {
            kxERROR(kxERR_TRACE, "morph target %u <%s> has other element counts than its base: skipped", uint32_t(i),
                    i < m_targetNames.size() ? m_targetNames[i].GetText() : "");
            continue;
        }
        m_usable[i] = 1;
        // The flags gather over all usable targets: if one moves only positions and another only
        // colours, both streams are marked and both targets get differences for both.
        m_changes[POSITIONS] |= Differs3(t.positions, base.positions);
        m_changes[NORMALS] |= Differs3(t.normals, base.normals);
        m_changes[TANGENTS] |= Differs3(t.auxVectors1, base.auxVectors1);
        m_changes[BINORMALS] |= Differs3(t.auxVectors2, base.auxVectors2);
        m_changes[TEXCOORDS0] |= Differs2(t.texCoords[0], base.texCoords[0]);
        m_changes[TEXCOORDS1] |= Differs2(t.texCoords[1], base.texCoords[1]);
        m_changes[COLORS] |= t.colors != base.colors;
    }
    // The decoded base colours are kept because they are the starting point to which the modifier
    // adds the colour differences.
    if (m_changes[COLORS])
    {
        m_baseColors.resize(base.colors.size());
        for (size_t v = 0; v < base.colors.size(); ++v)
            m_baseColors[v] = DecodeColor(base.colors[v]);
    }
    // This needs a second pass, because the last target may still mark a stream as changing and
    // the earlier targets must then have it too.
    for (size_t i = 0; i < count; ++i)
    {
        if (!m_usable[i])
            continue;
        const mgTriMeshdata& t = targets[i];
        mgTriMeshdata& d = m_deltas[i];
        if (m_changes[POSITIONS])
            Delta3(d.positions, t.positions, base.positions);
        if (m_changes[NORMALS])
            Delta3(d.normals, t.normals, base.normals);
        if (m_changes[TANGENTS])
            Delta3(d.auxVectors1, t.auxVectors1, base.auxVectors1);
        if (m_changes[BINORMALS])
            Delta3(d.auxVectors2, t.auxVectors2, base.auxVectors2);
        if (m_changes[TEXCOORDS0])
            Delta2(d.texCoords[0], t.texCoords[0], base.texCoords[0]);
        if (m_changes[TEXCOORDS1])
            Delta2(d.texCoords[1], t.texCoords[1], base.texCoords[1]);
        if (m_changes[COLORS])
        {
            m_colorDeltas[i].resize(base.colors.size());
            for (size_t v = 0; v < base.colors.size(); ++v)
            {
                const mshColor4 a = DecodeColor(t.colors[v]);
                for (int c = 0; c < 4; ++c)
                    m_colorDeltas[i][v][c] = a[c] - m_baseColors[v][c];
            }
        }
    }
}
