/*
 * Moves a mesh through a stream in either direction, binds what it needs, then serves queries, ray
 * tests and modifier updates. Reading follows file order: the lists, then the mesh data, whose
 * vertex count the skin check and the final index check depend on, then the skin and the morph,
 * which join the modifier chain. m_current follows the chain's last output, so a ray is tested
 * against deformed positions, while GetVertexCount speaks of the bound data. A field that comes
 * short is passed over, and the closing check decides whether the lists still fit together.
 */
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphMdl.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cfloat>

namespace
{
constexpr uint32_t MAX_NAME = 1024;

constexpr uint32_t SPHERE_VERSION = 100;

bool IsAbsolute(const kxString& name)
{
    // The test for an empty first character keeps t[1] from being read past the terminator. A
    // drive prefix counts even without a slash, so "c:x" is absolute.
    const char* t = name.GetText();
    return t[0] == '/' || t[0] == '\\' || (t[0] != 0 && t[1] == ':');
}

bool IsAbsoluteDirectory(const kxString& directory)
{
    return IsAbsolute(directory);
}
} // namespace

mshTriMesh::mshTriMesh()
{
    m_world.SetIdentity();
}

mshTriMesh::~mshTriMesh() = default;

bool mshTriMesh::ResolveName(kxString& out, const kxString& directory, const kxString& name, const kxString& owner)
{
    // out is filled before the checks, so after false it holds the refused path; callers must go
    // by the result.
    out = directory;
    out += name.GetText();
    if (IsAbsolute(name))
    {
        kxERROR(kxERR_FILE, "<%s> names the file <%s> outside the data folder: refused", owner.GetText(),
                name.GetText());
        return false;
    }
    if (!kxCheckDataPath(out, IsAbsoluteDirectory(directory)))
        return false;
    return true;
}

bool mshTriMesh::Load(const kxString& path, bool unique)
{
    proScope scope("mshTriMesh::Load");
    // Set before the body is read: names inside the file are resolved against m_directory, and
    // reports quote m_path.
    kxGetDirectory(m_directory, path);
    m_directory += "/";
    m_path = path;
    kxFile file(path, "rb");
    if (!file.IsOpen())
    {
        kxERROR(kxERR_ASSERT, "couldn't open trimesh file<%s>\n", path.GetText());
        return false;
    }
    Serialize(file, unique);
    file.Close();
    return true;
}

void mshTriMesh::AddMaterial(const kxString& name, const mshVertexRange& vertices, const mshIndexRange& indices)
{
    m_materialNames.push_back(name);
    m_vertexRanges.push_back(vertices);
    m_indexRanges.push_back(indices);
}

void mshTriMesh::SetMeshData(std::shared_ptr<mgTriMeshdata> data)
{
    // m_current is a bare pointer into data that m_meshData keeps alive. AddModifier hands it to
    // the first modifier as source, so the data must be bound before the chain is begun.
    m_meshData = std::move(data);
    m_current = m_meshData.get();
}

bool mshTriMesh::Serialize(kxStreamIO& stream, bool unique)
{
    proScope scope("mshTriMesh::Serialize");
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint32_t version = VERSION;
    if (!stream.Move(version))
        version = VERSION;

    uint32_t count = uint32_t(m_indices.size());
    // When reading, the count is checked against the stream before the resize, so a damaged count
    // does not set the size of the list.
    if (stream.Move(count) && (!reading || stream.CanRead(sizeof(uint16_t), count, "mesh indices")))
    {
        if (reading)
            m_indices.resize(count, 0);
        const uint32_t moved = count ? stream.Serialize(m_indices.data(), sizeof(uint16_t), count) : 0;
        (void)moved; // indices that did not come stay 0 and the checks below see them
    }

    count = uint32_t(m_materialNames.size());
    // 5 is the least a name can take: 4 bytes of count and the terminator.
    if (stream.Move(count) && (!reading || stream.CanRead(5, count, "mesh materials")))
    {
        if (reading)
            m_materialNames.assign(count, kxString());
        for (kxString& name : m_materialNames)
            if (!stream.MoveText(name, MAX_NAME, "mesh material name"))
                break;
    }

    count = uint32_t(m_indexRanges.size());
    if (stream.Move(count) && (!reading || stream.CanRead(8, count, "mesh index ranges")))
    {
        if (reading)
            m_indexRanges.assign(count, mshIndexRange());
        for (mshIndexRange& range : m_indexRanges)
            if (!stream.Move(range.first) || !stream.Move(range.end))
                break;
    }

    // Reading must leave mesh data bound even when the name is missing, because m_current becomes
    // the source of modifiers added below.
    if (stream.MoveText(m_bankName, MAX_NAME, "mesh data name") && reading)
        BindMeshData(unique);
    else if (reading && !m_meshData)
        SetMeshData(kxMakeHeapShared<mgTriMeshdata>(mgHEAP_GRAPH_MESHES));

    uint32_t sphereVersion = SPHERE_VERSION;
    if (stream.Move(sphereVersion))
        (void)(stream.Serialize(&m_sphere.centre.x, sizeof(float), 3) == 3 && stream.Move(m_sphere.radius));
    if (version >= FIRST_VERSION_WITH_BOX)
        (void)m_box.Serialize(stream);
    else if (reading)
    {
        // Older files carry no box, so the cube around the sphere is used: centre (1, 2, 3) and
        // radius 2 give (-1, 0, 1) to (3, 4, 5).
        const mmPnt3<float>& c = m_sphere.centre;
        const float r = m_sphere.radius;
        m_box = mmAABB(c.x - r, c.y - r, c.z - r, c.x + r, c.y + r, c.z + r);
    }

    uint32_t hasSkin = m_skin ? 1 : 0;
    if (stream.Move(hasSkin) && hasSkin == 1)
    {
        if (reading)
            ReadSkin(stream);
        else if (m_skin)
            m_skin->Serialize(stream);
    }

    // Coming after the skin, a morph read here takes the skin's output as its source. A mesh that
    // already has a morph keeps it.
    if (stream.MoveText(m_morphName, MAX_NAME, "mesh morph name") && reading && !m_morphName.IsEmpty() && !m_morph)
    {
        proScope morphScope("Morph");
        kxString path;
        if (ResolveName(path, m_directory, m_morphName, m_path))
        {
            AddModifier(kxMakeHeapShared<mshMorphMdl>(mgHEAP_GRAPH_MESHES, path));
        }
    }
    if (reading)
        CheckAndPrepare();
    return true;
}

void mshTriMesh::BindMeshData(bool unique)
{
    proScope scope("Bank_Load");
    kxString full;
    if (!ResolveName(full, m_directory, m_bankName, m_path))
    {
        SetMeshData(kxMakeHeapShared<mgTriMeshdata>(mgHEAP_GRAPH_MESHES));
        return;
    }
    // Upper case makes names that differ just in case share one bank entry.
    full.MakeUpper();
    kxString key;
    kxGetFileName(key, full);
    mgBank<mgTriMeshdata>& bank = mgEngineBank::s_GetTriMeshBank();
    std::shared_ptr<mgTriMeshdata> data;
    if (unique)
    {
        // The changed key keeps the private copy apart from the entry that other meshes find under
        // the plain name.
        bank.MakeUniqueName(key);
        data = bank.Load(full, key);
    }
    else
    {
        auto found = bank.Find(key);
        // An entry without a value counts as not found and is loaded again.
        data = found != bank.end() && found->value ? found->value : bank.Load(full, key);
    }
    SetMeshData(data);
}

void mshTriMesh::ReadSkin(kxStreamIO& stream)
{
    proScope scope("SkinMdl");
    if (m_skin)
    {
        m_skin->Serialize(stream);
        return;
    }
    // The new skin stays local until it has been read whole and checked against the vertex count.
    // On failure it is released here, m_skin stays null and the chain is unchanged.
    auto skin = kxMakeHeapShared<mshSkinMdl>(mgHEAP_GRAPH_MESHES);
    const bool whole = skin->Serialize(stream);
    // why is filled by the short-record case or by Check itself, so the branch for a failed check
    // has nothing to do.
    kxString why;
    if (!whole)
        why = "the skin record is short";
    else if (!skin->Check(GetVertexCount(), why))
    {
    }
    else
    {
        AddModifier(skin);
        return;
    }
    kxERROR(kxERR_STREAM, "mesh <%s>: %s: the skin is dropped and the mesh drawn unskinned", m_path.GetText(),
            why.GetText());
}

void mshTriMesh::MakeEmpty()
{
    // The mesh data, the bounds and the modifiers stay; without ranges TestRay finds no triangle.
    m_materialNames.clear();
    m_indices.clear();
    m_indexRanges.clear();
    m_vertexRanges.clear();
}

void mshTriMesh::CheckAndPrepare()
{
    // An empty why means no failure so far: it lets the loops below stop at the first one and
    // carries the text of the report.
    kxString why;
    const uint32_t vertexCount = GetVertexCount();
    if (m_indexRanges.size() != m_materialNames.size())
        why.Format("%u index ranges for %u materials", uint32_t(m_indexRanges.size()),
                   uint32_t(m_materialNames.size()));
    for (size_t i = 0; why.IsEmpty() && i < m_indexRanges.size(); ++i)
    {
        const mshIndexRange& r = m_indexRanges[i];
        // Ranges are half open: with 12 indices, [6, 12) and the empty [12, 12) pass, while [6,
        // 13) fails.
        if (r.first > r.end || r.end > m_indices.size())
            why.Format("range %u [%u, %u) lies outside the %u indices", uint32_t(i), r.first, r.end,
                       uint32_t(m_indices.size()));
    }
    for (size_t p = 0; why.IsEmpty() && p < m_indices.size(); ++p)
        if (m_indices[p] >= vertexCount)
            why.Format("index %u at %u is not below the vertex count %u", uint32_t(m_indices[p]), uint32_t(p),
                       vertexCount);
    if (!why.IsEmpty())
    {
        kxERROR(kxERR_STREAM, "mesh <%s>: %s: loaded empty", m_path.GetText(), why.GetText());
        MakeEmpty();
        return;
    }
    proScope scope("mshTriMesh::UpdateAllVertexRange");
    m_vertexRanges.assign(m_indexRanges.size(), mshVertexRange());
    for (size_t i = 0; i < m_indexRanges.size(); ++i)
    {
        const mshIndexRange& r = m_indexRanges[i];
        if (r.first == r.end)
            continue; // an empty range keeps (0, 0)
        mshVertexRange& v = m_vertexRanges[i];
        // Both ends are inclusive, unlike in an index range: indices 4, 9, 6 give min 4 and max 9.
        v.min = v.max = m_indices[r.first];
        for (uint32_t p = r.first; p < r.end; ++p)
        {
            v.min = std::min<uint32_t>(v.min, m_indices[p]);
            v.max = std::max<uint32_t>(v.max, m_indices[p]);
        }
    }
}

void mshTriMesh::SetSkeleton(const kxVector<mmMatrix44>* matrices)
{
    if (m_skin)
        m_skin->SetSkeleton(matrices);
}

mshSkinBone& mshTriMesh::GetSkinBone(uint32_t i)
{
    return m_skin->GetBone(i);
}

uint32_t mshTriMesh::GetSkinBoneCount() const
{
    return m_skin ? m_skin->GetBoneCount() : 0;
}

const kxString& mshTriMesh::GetMorphTargetName(uint32_t i) const
{
    return m_morph->GetData()->GetTargetName(i);
}

uint32_t mshTriMesh::GetMorphTargetCount() const
{
    return m_morph ? m_morph->GetTargetCount() : 0;
}

// Links the modifier to the end of the chain: the first one reads the bound data, the second the
// output of the first. m_skin and m_morph are bare pointers kept alive by m_modifiers, and the
// casts rely on GetKind telling the true type.
void mshTriMesh::AddModifier(std::shared_ptr<mshModifier> modifier)
{
    modifier->SetSource(m_current);
    m_current = modifier->GetOutput();
    if (modifier->GetKind() == mshMODIFIER_SKIN && !m_skin)
        m_skin = static_cast<mshSkinMdl*>(modifier.get());
    else if (modifier->GetKind() == mshMODIFIER_MORPH && !m_morph)
        m_morph = static_cast<mshMorphMdl*>(modifier.get());
    m_modifiers.push_back(std::move(modifier));
}

void mshTriMesh::SetModifiersDirty()
{
    for (const auto& m : m_modifiers)
        m->SetDirty();
}

void mshTriMesh::UpdateModifiers()
{
    // List order matters: a modifier's source is the output of the one before it, which must be
    // updated first.
    for (const auto& m : m_modifiers)
    {
        m->SetMatrix(m_world);
        m->Update();
    }
}

void mshTriMesh::SetMorphController(const std::shared_ptr<motController>& controller)
{
    for (const auto& m : m_modifiers)
        if (m->GetKind() == mshMODIFIER_MORPH)
            static_cast<mshMorphMdl&>(*m).SetController(controller);
}

void mshTriMesh::EvalMorphControllers()
{
    for (const auto& m : m_modifiers)
        if (m->GetKind() == mshMODIFIER_MORPH)
            static_cast<mshMorphMdl&>(*m).EvalController();
}

void mshTriMesh::ClearMorphControllers()
{
    for (const auto& m : m_modifiers)
        if (m->GetKind() == mshMODIFIER_MORPH)
            static_cast<mshMorphMdl&>(*m).ClearController();
}

bool mshTriMesh::TestRay(mmPnt3<float>& hit, const mmLine& ray, bool nearest, mmPnt3<float>* normal) const
{
    hit = mmPnt3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    if (!m_current)
        return false;
    const kxVector<mmPnt3<float>>& positions = m_current->positions;
    float best = FLT_MAX;
    bool found = false;
    for (const mshIndexRange& range : m_indexRanges)
    {
        // Ranges of a mesh built in memory are not checked: stay inside the index list.
        const uint32_t end = std::min<uint32_t>(range.end, uint32_t(m_indices.size()));
        // Whole triangles count: [3, 10) holds 7 indices, so 2 triangles are tested and the last
        // index is passed over. A first at or past end gives 0 rather than a wrapped difference.
        const uint32_t triangles = range.first < end ? (end - range.first) / 3 : 0;
        for (uint32_t j = 0; j < triangles; ++j)
        {
            const uint32_t p = range.first + 3 * j;
            const uint32_t a = m_indices[p], b = m_indices[p + 1], c = m_indices[p + 2];
            if (a >= positions.size() || b >= positions.size() || c >= positions.size())
                continue;
            mmPnt3<float> point, n;
            if (!mmIntersectLineTriangle(point, positions[a], positions[b], positions[c], ray, normal ? &n : nullptr))
                continue;
            // Squared lengths order hits as lengths do and save the root. On a tie the earlier
            // triangle stays.
            const float distance = (point - ray.origin).SquaredLength();
            if (nearest && distance >= best)
                continue;
            best = distance;
            hit = point;
            found = true;
            if (normal)
                *normal = n;
            if (!nearest)
                return true;
        }
    }
    return found;
}

void mshTriMesh::GetStats(kxString& out) const
{
    kxString line;
    line.Format("%u Faces\n%u Vertex\n", uint32_t(m_indices.size() / 3), GetVertexCount());
    out += line.GetText();
}
