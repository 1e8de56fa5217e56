#pragma once
// The shared, loaded form of one ".mesh" file: the triangle index list, the materials (a name and a
// range of the index list each), the bounds, the mesh-data file that holds the vertex streams, and
// the skin model and morph targets that deform them through the modifier chain. Also writes ".mesh"
// files (the level tools build meshes in memory and save them).
//
// File (little-endian): u32 version (106 written), u32 index count and the u16 indices, u32 material
// count and the names, u32 range count and the ranges (u32 first, u32 end), the mesh-data name, the
// bounding sphere (u32 100, centre, radius), from version 106 the box (min, max), u32 has-skin (only 1
// counts) and the skin record, the morph-file name. Names are a u32 byte count with the terminator
// and the bytes; the mesh-data and morph names are relative to the mesh file's folder and must stay
// below the data root.
//
// Read meshes are checked: one range per material, every range inside the index list, every index
// below the mesh data's vertex count; a mesh that fails is reported and keeps no materials and no
// indices. A skin whose bone indices or vertex lists do not fit is dropped with a report.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmIntersect.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmSphere.h"

#include <cstdint>
#include <memory>

class kxStreamIO;
class motController;
class mshModifier;
class mshSkinMdl;
class mshMorphMdl;
struct mshSkinBone;

struct mshIndexRange
{
    uint32_t first = 0;
    uint32_t end = 0; // one past the last position in the index list
};

struct mshVertexRange
{
    uint32_t min = 0;
    uint32_t max = 0;
};

class mshTriMesh
{
public:
    static constexpr uint32_t VERSION = 106;
    static constexpr uint32_t FIRST_VERSION_WITH_BOX = 106;

    mshTriMesh();
    virtual ~mshTriMesh();
    mshTriMesh(const mshTriMesh&) = delete;
    mshTriMesh& operator=(const mshTriMesh&) = delete;

    // Loads a ".mesh" file. unique: a private copy of the mesh data instead of the shared one. False
    // (reported) when the file cannot be opened; the mesh then stays empty.
    bool Load(const kxString& path, bool unique);
    // The file body in the stream's direction; reading binds the mesh data, the skin and the morph.
    // Always true: a field that does not come whole leaves the rest as it was.
    bool Serialize(kxStreamIO& stream, bool unique);

    // Building in memory.
    void AddMaterial(const kxString& name, const mshVertexRange& vertices, const mshIndexRange& indices);
    void SetBoundingSphere(const mmSphere& sphere) { m_sphere.centre = sphere.centre, m_sphere.radius = sphere.radius; }
    void SetBoundingBox(const mmAABB& box) { m_box = box; }
    kxString& GetBankName() { return m_bankName; }
    kxString& GetMorphName() { return m_morphName; }
    kxVector<uint16_t>& GetIndices() { return m_indices; }
    // Binds mesh data given in memory (tools, tests): shared and current data, before any modifier.
    void SetMeshData(std::shared_ptr<mgTriMeshdata> data);

    // Queries (no bound checks on i).
    uint32_t GetMaterialCount() const { return uint32_t(m_materialNames.size()); }
    const kxString& GetMaterialName(uint32_t i) const { return m_materialNames[i]; }
    const mshIndexRange& GetIndexRange(uint32_t i) const { return m_indexRanges[i]; }
    const mshVertexRange& GetVertexRange(uint32_t i) const { return m_vertexRanges[i]; }
    const kxVector<uint16_t>& GetIndices() const { return m_indices; }
    const std::shared_ptr<mgTriMeshdata>& GetMeshData() const { return m_meshData; }
    mgTriMeshdata* GetCurrentMeshData() const { return m_current; }
    uint32_t GetVertexCount() const { return m_meshData ? m_meshData->GetVertexCount() : 0; }
    const mmSphere& GetBoundingSphere() const { return m_sphere; }
    const mmAABB& GetBoundingBox() const { return m_box; }
    const kxString& GetDirectory() const { return m_directory; }
    bool HasModifiers() const { return !m_modifiers.empty(); }
    const kxVector<std::shared_ptr<mshModifier>>& GetModifiers() const { return m_modifiers; }
    mshSkinMdl* GetSkin() const { return m_skin; }
    mshMorphMdl* GetMorph() const { return m_morph; }
    void SetSkeleton(const kxVector<mmMatrix44>* matrices);
    void SetWorldMatrix(const mmMatrix44& world) { m_world = world; }
    const mmMatrix44& GetWorldMatrix() const { return m_world; }
    mshSkinBone& GetSkinBone(uint32_t i); // needs a skin
    uint32_t GetSkinBoneCount() const;
    const kxString& GetMorphTargetName(uint32_t i) const; // needs a morph
    uint32_t GetMorphTargetCount() const;

    // The modifier chain: each modifier reads the previous one's output. The first skin and the first
    // morph added become the mesh's skin and morph.
    void AddModifier(std::shared_ptr<mshModifier> modifier);
    void SetModifiersDirty();
    void UpdateModifiers(); // each in order: the world matrix, then its update
    void SetMorphController(const std::shared_ptr<motController>& controller);
    void EvalMorphControllers();
    void ClearMorphControllers();

    // Ray (origin, direction) in the mesh's own space against the triangles of the current mesh data,
    // material by material. nearest: the hit nearest the origin; else the first hit found. normal (may
    // be null) receives the unnormalised normal of the triangle of the answered hit. False: no hit
    // (hit then (FLT_MAX, FLT_MAX, FLT_MAX)).
    bool TestRay(mmPnt3<float>& hit, const mmLine& ray, bool nearest, mmPnt3<float>* normal) const;
    // Appends "<triangles> Faces\n<vertices> Vertex\n".
    void GetStats(kxString& out) const;

    // directory + name, refused (false, reported for the file owner) when name is absolute or the
    // joined path climbs above the data root.
    static bool ResolveName(kxString& out, const kxString& directory, const kxString& name, const kxString& owner);

private:
    void BindMeshData(bool unique);
    void ReadSkin(kxStreamIO& stream);
    // After reading: the checks of the index list and ranges (the mesh is emptied when one fails),
    // then the vertex ranges.
    void CheckAndPrepare();
    void MakeEmpty();

    kxVector<kxString> m_materialNames;
    kxVector<uint16_t> m_indices;
    kxVector<mshIndexRange> m_indexRanges;
    kxVector<mshVertexRange> m_vertexRanges;
    kxString m_bankName;
    kxString m_morphName;
    std::shared_ptr<mgTriMeshdata> m_meshData;
    mmSphere m_sphere;
    mmAABB m_box;
    mshSkinMdl* m_skin = nullptr;
    mshMorphMdl* m_morph = nullptr;
    kxVector<std::shared_ptr<mshModifier>> m_modifiers;
    mmMatrix44 m_world;
    mgTriMeshdata* m_current = nullptr;
    kxString m_directory;
    kxString m_path; // the file being read, for reports
};
