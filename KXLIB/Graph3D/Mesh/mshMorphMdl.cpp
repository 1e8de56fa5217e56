/*
 * Blends morph targets into a modifier's private output streams. A model shares its morph data
 * with other users and keeps its own weight per target; EvalController fills the weights from the
 * controller, and Update rebuilds the changing streams from the source plus the weighted
 * differences. Changing weights does not mark the model dirty, so call SetDirty afterwards unless
 * the always-update switch is set.
 */
#include "KXLIB/Graph3D/Mesh/mshMorphMdl.h"

#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"
#include "KXLIB/Motion/motMultiFloatController.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>

namespace
{
// Targets below this weight are skipped, negative weights included: a channel at 0.5 percent gives
// 0.005 and moves nothing.
constexpr float MIN_WEIGHT = 0.01f;

// Serves both the three- and two-component streams. Elements beyond the shorter of the two vectors
// are left as they are.
template <class P>
void AddScaled3(kxVector<P>& out, const kxVector<P>& delta, float w)
{
    const size_t n = std::min(out.size(), delta.size());
    for (size_t i = 0; i < n; ++i)
        out[i] = out[i] + delta[i] * w;
}

void NormalizeAll(kxVector<mmPnt3<float>>& v)
{
    for (mmPnt3<float>& p : v)
        p = mmNormalize(p);
}
} // namespace

mshMorphMdl::mshMorphMdl(const kxString& path) : mshModifier(mshMODIFIER_MORPH)
{
    kxString upper = path;
    upper.MakeUpper();
    kxString key;
    // The key leaves out the folder, so files of the same name in different folders share one bank
    // entry.
    kxGetFileName(key, upper);
    mshMorphBank& bank = mshMorphBank::s_GetEngine();
    auto found = bank.Find(key);
    m_data = found != bank.end() && found->value ? found->value : bank.Load(upper, key);
    m_weights.assign(m_data->GetTargetCount(), 0.0f);
}

mshMorphMdl::mshMorphMdl(std::shared_ptr<mshMorphData> data) : mshModifier(mshMODIFIER_MORPH), m_data(std::move(data))
{
    // An empty morph stands in for null, because the weights below and Update use m_data without a
    // test.
    if (!m_data)
        m_data = kxMakeHeapShared<mshMorphData>(mgHEAP_GRAPH_MESHES);
    m_weights.assign(m_data->GetTargetCount(), 0.0f);
}

void mshMorphMdl::EvalController()
{
    // Without a controller the weights stay as they are, so values given through SetWeight survive
    // this call.
    if (!m_controller)
        return;
    const kxVector<float>* values = nullptr;
    if (m_controller->GetKind() == motCONTROLLER_MULTI_FLOAT)
        values = &static_cast<const motMultiFloatController&>(*m_controller).GetValues();
    // A channel value of 50 gives weight 0.5. With a controller of another kind values stays null
    // and all weights become 0.
    for (size_t i = 0; i < m_weights.size(); ++i)
        m_weights[i] = values && i < values->size() ? (*values)[i] * 0.01f : 0.0f;
}

void mshMorphMdl::Update()
{
    if (!NeedsUpdate() || !m_output || !m_source)
        return;
    const mshMorphData& data = *m_data;
    const mgTriMeshdata& source = *m_source;
    mgTriMeshdata& output = *m_output;
    using S = mshMorphData;

    // Each changing stream starts again from the source; otherwise the differences would pile up
    // from one update to the next. Streams that no target changes keep the copy made by SetSource.
    if (data.Changes(S::POSITIONS))
        output.positions = source.positions;
    if (data.Changes(S::NORMALS))
        output.normals = source.normals;
    if (data.Changes(S::TANGENTS))
        output.auxVectors1 = source.auxVectors1;
    if (data.Changes(S::BINORMALS))
        output.auxVectors2 = source.auxVectors2;
    if (data.Changes(S::TEXCOORDS0))
        output.texCoords[0] = source.texCoords[0];
    if (data.Changes(S::TEXCOORDS1))
        output.texCoords[1] = source.texCoords[1];
    const bool colors = data.Changes(S::COLORS);
    // Colours are summed as floats from the morph's own base colours, not from the source stream,
    // and packed once at the end, so rounding does not build up per target.
    if (colors)
        m_work = data.GetBaseColors();

    const uint32_t targets = std::min<uint32_t>(data.GetTargetCount(), uint32_t(m_weights.size()));
    for (uint32_t i = 0; i < targets; ++i)
    {
        const float w = m_weights[i];
        if (w < MIN_WEIGHT || !data.IsUsable(i))
            continue;
        const mgTriMeshdata& delta = data.GetDelta(i);
        if (data.Changes(S::POSITIONS))
            AddScaled3(output.positions, delta.positions, w);
        if (data.Changes(S::NORMALS))
            AddScaled3(output.normals, delta.normals, w);
        if (data.Changes(S::TANGENTS))
            AddScaled3(output.auxVectors1, delta.auxVectors1, w);
        if (data.Changes(S::BINORMALS))
            AddScaled3(output.auxVectors2, delta.auxVectors2, w);
        if (data.Changes(S::TEXCOORDS0))
            AddScaled3(output.texCoords[0], delta.texCoords[0], w);
        if (data.Changes(S::TEXCOORDS1))
            AddScaled3(output.texCoords[1], delta.texCoords[1], w);
        if (colors)
        {
            const kxVector<mshColor4>& cd = data.GetColorDelta(i);
            const size_t n = std::min(m_work.size(), cd.size());
            for (size_t v = 0; v < n; ++v)
                for (int c = 0; c < 4; ++c)
                    m_work[v][c] += w * cd[v][c];
        }
    }
    // A weighted sum of unit vectors is rarely unit length: (0, 0, 1) blended halfway to (1, 0, 0)
    // gives (0.5, 0, 0.5), of length about 0.707. This runs once, after all targets are added.
    if (data.Changes(S::NORMALS))
        NormalizeAll(output.normals);
    if (data.Changes(S::TANGENTS))
        NormalizeAll(output.auxVectors1);
    if (data.Changes(S::BINORMALS))
        NormalizeAll(output.auxVectors2);
    if (colors)
    {
        const size_t n = std::min(m_work.size(), output.colors.size());
        for (size_t v = 0; v < n; ++v)
            output.colors[v] = mshMorphData::EncodeColor(m_work[v]);
    }
    ClearDirty();
}
