/*
 * Builds box meshes in memory and installs the picking actions that rays need. A box is stored in
 * the engine's mesh bank under a name made from its corners, and each new node then loads it by
 * that name, so equal boxes share their triangles. tsScenePicking fills only the picking slots it
 * finds empty and gives back only those.
 */
#include "tests/support/tsScenePicking.h"

#include "KXLIB/Graph3D/Mesh/mshBank.h"

#include <cstdio>
#include <memory>

namespace
{
std::shared_ptr<mshTriMesh> BoxTriangles(const mmAABB& box)
{
    auto data = std::make_shared<mgTriMeshdata>();
    // The bits of the index choose the corner: 4 for x, 2 for y, 1 for z. Index 5 is therefore max
    // x, min y, max z, and the face table below depends on this numbering.
    for (int32_t i = 0; i < 8; ++i)
        data->positions.push_back(mmPnt3<float>(i & 4 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                                                i & 1 ? box.max.z : box.min.z));
    const mmPnt3<float> centre = (box.min + box.max) * 0.5f;
    for (const mmPnt3<float>& p : data->positions)
        data->normals.push_back(p - centre);
    data->name = "tsBox";

    // Each face as a ring of corner indices; each triangle is turned to face away from the centre.
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    auto mesh = std::make_shared<mshTriMesh>();
    kxVector<uint16_t>& indices = mesh->GetIndices();
    for (const auto& face : faces)
    {
        mmPnt3<float> middle(0, 0, 0);
        for (uint16_t corner : face)
            middle = middle + data->positions[corner] * 0.25f;
        const uint16_t triangles[2][3] = {{face[0], face[1], face[2]}, {face[0], face[2], face[3]}};
        for (const auto& tri : triangles)
        {
            const mmPnt3<float>& a = data->positions[tri[0]];
            mmPnt3<float> n;
            mmPnt3<float>::Cross(n, data->positions[tri[1]] - a, data->positions[tri[2]] - a);
            // Faces {0, 1, 3, 2} and {4, 5, 7, 6} are listed in the same rotation but lie on
            // opposite sides, so exactly one of them has its last two corners swapped in a box
            // with volume.
            const bool outward = mmPnt3<float>::Dot(n, middle - centre) >= 0.0f;
            indices.push_back(tri[0]);
            indices.push_back(outward ? tri[1] : tri[2]);
            indices.push_back(outward ? tri[2] : tri[1]);
        }
    }
    mesh->AddMaterial(kxString("tsBox.stdmat"), {0, 7}, {0, uint32_t(indices.size())});
    mesh->SetBoundingBox(box);
    mesh->SetBoundingSphere(mmSphere(centre, (box.max - centre).Length()));
    mesh->SetMeshData(data);
    return mesh;
}
} // namespace

sgMesh* tsNewBoxMesh(const mmAABB& box)
{
    char name[160];
    std::snprintf(name, sizeof(name), "TSBOX_%g_%g_%g_%g_%g_%g.MESH", box.min.x, box.min.y, box.min.z, box.max.x,
                  box.max.y, box.max.z);
    // A reference to the bank's own entry: assigning to it publishes the mesh, which has to happen
    // before the node loads the name.
    std::shared_ptr<mshTriMesh>& shared = mshBank::s_GetEngine()[kxString(name)];
    if (!shared)
        shared = BoxTriangles(box);
    auto* node = new sgMesh();
    node->Load(kxString(name));
    return node;
}

tsScenePicking::tsScenePicking()
{
    if (!geActionVerticalPicking::s_Get())
    {
        geActionVerticalPicking::s_Set(&m_vertical);
        m_ownsVertical = true;
    }
    if (!geActionLinksPicking::s_Get())
    {
        geActionLinksPicking::s_Set(&m_links);
        m_ownsLinks = true;
    }
    geRegisterSceneClasses(m_actions);
}

tsScenePicking::~tsScenePicking()
{
    // The slot is cleared only if it still holds this object's action, so one installed later by
    // other code survives. The members are destroyed after this body, hence the reset here.
    if (m_ownsVertical && geActionVerticalPicking::s_Get() == &m_vertical)
        geActionVerticalPicking::s_Set(nullptr);
    if (m_ownsLinks && geActionLinksPicking::s_Get() == &m_links)
        geActionLinksPicking::s_Set(nullptr);
}
