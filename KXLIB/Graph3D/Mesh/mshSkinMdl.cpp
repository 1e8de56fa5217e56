/*
 * Skins a mesh on the processor and sorts its triangles into pieces of bounded bone count.
 * Serialize moves the bones and the vertex influences and, after reading, ties each influence to a
 * palette entry. Update fills the palette, one matrix per bone, from the skeleton, the bind data
 * and the inverse world matrix, and Skin then blends the vertices with it. SetSkeleton and
 * SetMatrix feed the palette without marking the model dirty, so call them before Update, and call
 * SetDirty too unless the always-update switch is set.
 */
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cmath>

namespace
{
constexpr uint32_t MAX_BONE_NAME = 1024;
constexpr uint32_t PIXEL_SHADER_1_1 = 0xFFFF0101u;
// Smallest stored sizes, to bound counts by the bytes left.
constexpr uint32_t BONE_BYTES = 4 + 1 + 64;
// A vertex may have no influences, so its smallest record is the u32 count alone.
constexpr uint32_t VERTEX_BYTES = 4;
constexpr uint32_t INFLUENCE_BYTES = 4 + 4 + 12;

// first, then second (row vectors).
mmMatrix44 Then(const mmMatrix44& first, const mmMatrix44& second)
{
    // The factors go in reversed here, so callers can write their chains in the order the
    // transforms apply.
    mmMatrix44 out;
    out.SetProduct(second, first);
    return out;
}

mmMatrix44 Identity()
{
    mmMatrix44 m;
    m.SetIdentity();
    return m;
}

bool MoveFloats(kxStreamIO& stream, float* values, uint32_t count)
{
    return stream.Serialize(values, sizeof(float), count) == count;
}

// False without an engine; Skin then leaves the output's tangents and binormals alone.
bool TangentsOn()
{
    const mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine && engine->GetPixelShaderVersion() >= PIXEL_SHADER_1_1;
}
} // namespace

mshSkinMdl::mshSkinMdl() : mshModifier(mshMODIFIER_SKIN)
{
    m_inverseWorld.SetIdentity();
}

bool mshSkinMdl::Serialize(kxStreamIO& stream)
{
    proBase::s_Begin("mshSkinMdl::Serialize");
    // The record has its own method so that each early return in it still reaches s_End.
    const bool whole = SerializeRecord(stream);
    proBase::s_End();
    return whole;
}

bool mshSkinMdl::SerializeRecord(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint32_t version = VERSION;
    if (!stream.Move(version) || !stream.Move(m_boneSpace) || !m_bindShape.Serialize(stream))
        return false;

    uint32_t boneCount = uint32_t(m_bones.size());
    if (!stream.Move(boneCount))
        return false;
    if (reading)
    {
        // Each bone takes at least 4 + 1 + 64 = 69 bytes, so 100 bones need 6900 bytes left. The
        // test comes before the resize so that a corrupt count cannot force a huge allocation.
        if (!stream.CanRead(BONE_BYTES, boneCount, "skin bones"))
            return false;
        m_bones.resize(boneCount);
    }
    for (mshSkinBone& bone : m_bones)
        if (!stream.MoveText(bone.name, MAX_BONE_NAME, "skin bone name") || !bone.bindMatrix.Serialize(stream))
            return false;

    uint32_t vertexCount = uint32_t(m_vertices.size());
    if (!stream.Move(vertexCount))
        return false;
    if (reading)
    {
        if (!stream.CanRead(VERTEX_BYTES, vertexCount, "skin vertices"))
            return false;
        m_vertices.resize(vertexCount);
    }
    // From here on a failure breaks out instead of returning, so that influences already read or
    // resized still get their palette pointers below.
    bool whole = true;
    for (mshSkinVertex& vertex : m_vertices)
    {
        uint32_t count = uint32_t(vertex.influences.size());
        if (!stream.Move(count))
        {
            whole = false;
            break;
        }
        if (reading)
        {
            if (!stream.CanRead(INFLUENCE_BYTES, count, "skin influences"))
            {
                whole = false;
                break;
            }
            vertex.influences.resize(count);
        }
        for (mshSkinInfluence& influence : vertex.influences)
            if (!stream.Move(influence.bone) || !stream.Move(influence.weight) ||
                !MoveFloats(stream, &influence.offset.x, 3))
            {
                whole = false;
                break;
            }
        if (!whole)
            break;
    }
    // Binding comes last because the pointers lead into the palette, whose size follows the final
    // bone count.
    if (reading)
        BindPalette();
    return whole;
}

// Influences hold raw pointers into m_palette, so call this again whenever bones or influences
// change. The palette methods call it themselves only when the bone count no longer matches the
// palette size; replaced influences with the same bone count go unnoticed there. A bone index out
// of range gets a null pointer.
void mshSkinMdl::BindPalette()
{
    m_palette.resize(m_bones.size(), Identity());
    for (mshSkinVertex& vertex : m_vertices)
        for (mshSkinInfluence& influence : vertex.influences)
            influence.palette = influence.bone < m_palette.size() ? &m_palette[influence.bone] : nullptr;
}

bool mshSkinMdl::Check(uint32_t vertexCount, kxString& why) const
{
    // The counts must be equal because Skin pairs vertex list v with source position v.
    if (m_vertices.size() != vertexCount)
    {
        why.Format("%u vertex lists for %u vertices", uint32_t(m_vertices.size()), vertexCount);
        return false;
    }
    for (size_t v = 0; v < m_vertices.size(); ++v)
        for (const mshSkinInfluence& influence : m_vertices[v].influences)
            if (influence.bone >= m_bones.size())
            {
                why.Format("vertex %u names bone %u of %u", uint32_t(v), influence.bone, uint32_t(m_bones.size()));
                return false;
            }
    return true;
}

// The skeleton holds world matrices while the output is in the mesh's own space; the inverse
// stored here takes the skinned result back there.
void mshSkinMdl::SetMatrix(const mmMatrix44& world)
{
    m_inverseWorld.SetInverse(world);
}

// Each entry applies the bind shape, the inverse bind matrix, the bone's current world matrix and
// the inverse world, in that order. With translations along x only, an identity bind shape and
// world, a bone bound at 2 and now at 5 takes a vertex at 3 to 3 - 2 + 5 = 6, the same shift of 3
// as the bone.
void mshSkinMdl::UpdatePalette()
{
    if (m_palette.size() != m_bones.size())
        BindPalette();
    // With no skeleton the palette is all identity, so the bind-pose method gives back the source
    // positions when a vertex's weights add up to 1.
    if (!m_skeleton)
    {
        for (mmMatrix44& m : m_palette)
            m.SetIdentity();
        return;
    }
    for (size_t i = 0; i < m_bones.size(); ++i)
    {
        mmMatrix44 inverseBind;
        // A bind matrix that cannot be inverted counts as identity, which keeps the entry defined.
        if (!inverseBind.SetInverse(m_bones[i].bindMatrix))
            inverseBind.SetIdentity();
        mmMatrix44 m = Then(m_bindShape, inverseBind);
        if (i < m_skeleton->size())
            m = Then(m, (*m_skeleton)[i]);
        m_palette[i] = Then(m, m_inverseWorld);
    }
}

// There is no inverse bind matrix in this chain, because the influence offsets used with it are
// already in the bone's space. The bind shape still applies first.
void mshSkinMdl::UpdateBoneSpacePalette()
{
    if (m_palette.size() != m_bones.size())
        BindPalette();
    if (!m_skeleton)
    {
        for (mmMatrix44& m : m_palette)
            m.SetIdentity();
        return;
    }
    for (size_t i = 0; i < m_bones.size(); ++i)
    {
        mmMatrix44 m = m_bindShape;
        if (i < m_skeleton->size())
            m = Then(m, (*m_skeleton)[i]);
        m_palette[i] = Then(m, m_inverseWorld);
    }
}

void mshSkinMdl::Update()
{
    // Leaving early keeps the dirty flag, so a modifier that was disabled catches up at its first
    // update after being enabled.
    if (!IsEnabled() || !NeedsUpdate() || !m_output || !m_source)
        return;
    // The palette method and the flag given to Skin must agree: bone offsets with the bind-pose
    // palette would have the inverse bind matrix applied to points already in bone space. Any byte
    // other than 1 selects the bind-pose method.
    if (m_boneSpace == 1)
    {
        UpdateBoneSpacePalette();
        Skin(true);
    }
    else
    {
        UpdatePalette();
        Skin(false);
    }
    ClearDirty();
}

namespace
{
// Uses only the upper 3x3 part: directions turn with the bone but must not take on its
// translation.
inline void Rotate(float out[3], const float in[3], const mmMatrix44& m)
{
    out[0] = in[0] * m.m[0][0] + in[1] * m.m[1][0] + in[2] * m.m[2][0];
    out[1] = in[0] * m.m[0][1] + in[1] * m.m[1][1] + in[2] * m.m[2][1];
    out[2] = in[0] * m.m[0][2] + in[1] * m.m[1][2] + in[2] * m.m[2][2];
}

inline void Normalize(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays zero instead of being divided by its length.
    if (length > 0.0f)
    {
        const float inverse = 1.0f / length;
        v[0] *= inverse;
        v[1] *= inverse;
        v[2] *= inverse;
    }
}
} // namespace

void mshSkinMdl::Skin(bool boneSpace)
{
    const mgTriMeshdata& source = *m_source;
    mgTriMeshdata& output = *m_output;
    // The shortest of the three bounds the loop; output vertices beyond it keep their values.
    const size_t count = std::min(m_vertices.size(), std::min(source.positions.size(), output.positions.size()));
    const bool normals = source.normals.size() >= count && output.normals.size() >= count;
    // Tangents and binormals are done together or not at all, and each stream must cover the whole
    // loop, since the code below indexes them without further tests.
    const bool tangents = !source.auxVectors1.empty() && !source.auxVectors2.empty() &&
                          source.auxVectors1.size() >= count && source.auxVectors2.size() >= count &&
                          output.auxVectors1.size() >= count && output.auxVectors2.size() >= count && TangentsOn();
    const mmMatrix44* palette = m_palette.data();
    const size_t boneCount = m_palette.size();

    for (size_t v = 0; v < count; ++v)
    {
        const mshSkinVertex& vertex = m_vertices[v];
        const mmPnt3<float>& p = source.positions[v];
        float x = 0.0f, y = 0.0f, z = 0.0f;
        const mmMatrix44* first = nullptr;
        for (const mshSkinInfluence& influence : vertex.influences)
        {
            // A bone index without a palette entry is passed over, and its weight is not shared
            // out among the others.
            if (influence.bone >= boneCount)
                continue;
            const mmMatrix44& m = palette[influence.bone];
            // Normals, tangents and binormals follow the first usable influence alone, whatever
            // its weight, so the order of a vertex's influences matters.
            if (!first)
                first = &m;
            // In bone-space mode each influence brings its own point; otherwise all of them move
            // the one source position.
            const mmPnt3<float>& q = boneSpace ? influence.offset : p;
            const float w = influence.weight;
            // Row 3 holds the translation. A vertex at x = 1 under two bones of weight 0.5 that
            // shift x by 2 and 4 ends at 0.5 * 3 + 0.5 * 5 = 4. Weights are used as given, without
            // dividing by their sum.
            x += w * (q.x * m.m[0][0] + q.y * m.m[1][0] + q.z * m.m[2][0] + m.m[3][0]);
            y += w * (q.x * m.m[0][1] + q.y * m.m[1][1] + q.z * m.m[2][1] + m.m[3][1]);
            z += w * (q.x * m.m[0][2] + q.y * m.m[1][2] + q.z * m.m[2][2] + m.m[3][2]);
        }
        output.positions[v] = mmPnt3<float>(x, y, z);
        // With no usable influence there is no matrix to turn the directions by, so they stay as
        // they are in the output.
        if (!first)
            continue;
        if (normals)
        {
            float n[3];
            Rotate(n, &source.normals[v].x, *first);
            // In bone-space mode the normal keeps the length the matrix gives it; tangents and
            // binormals are normalized in both modes.
            if (!boneSpace)
                Normalize(n);
            output.normals[v] = mmPnt3<float>(n[0], n[1], n[2]);
        }
        if (tangents)
        {
            float t[3], b[3];
            Rotate(t, &source.auxVectors1[v].x, *first);
            Rotate(b, &source.auxVectors2[v].x, *first);
            Normalize(t);
            Normalize(b);
            output.auxVectors1[v] = mmPnt3<float>(t[0], t[1], t[2]);
            output.auxVectors2[v] = mmPnt3<float>(b[0], b[1], b[2]);
        }
    }
}

std::pair<uint32_t, uint32_t> mshSkinMdl::Split(uint32_t maxBones, const kxVector<uint16_t>& indices, uint32_t first,
                                                uint32_t end)
{
    const size_t stop = std::min<size_t>(end, indices.size());
    // Takes whole triangles only: with first 0 and end 8 it handles those at 0 and 3 and leaves
    // the last two indices.
    for (size_t p = first; p + 2 < stop; p += 3)
    {
        const uint32_t a = indices[p], b = indices[p + 1], c = indices[p + 2];
        if (a >= m_vertices.size() || b >= m_vertices.size() || c >= m_vertices.size())
            continue; // refused at load; only a skin built in memory can get here
        bool taken = false;
        // First fit: the earliest piece that accepts the triangle takes it. Pieces stay between
        // calls, so a later range can fill pieces made for an earlier one, and maxBones bounds
        // only the pieces created in this call.
        for (const std::shared_ptr<mshSkinSplit>& piece : m_pieces)
            if (piece->AddTriangle(m_vertices, a, b, c))
            {
                taken = true;
                break;
            }
        if (taken)
            continue;
        auto piece = kxMakeHeapShared<mshSkinSplit>(mgHEAP_GRAPH_MESHES, maxBones);
        m_pieces.push_back(piece);
        // The piece is new, so a refusal means this triangle alone needs too many bones; three
        // vertices with four different bones each need 12.
        if (!piece->AddTriangle(m_vertices, a, b, c))
        {
            kxERROR(kxERR_TRACE, "skin triangle (%u, %u, %u) needs more than %u bones: skinned on the processor", a,
                    b, c, maxBones);
            // Nothing in this class clears the flag again, so one such triangle marks the whole
            // skin for good.
            m_processorSkinning = true;
        }
    }
    return {first, end};
}
