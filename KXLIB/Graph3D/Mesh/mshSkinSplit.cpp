/*
 * Grows one piece of a skinned mesh a triangle at a time. The palette is settled before the
 * vertices, so a refused triangle leaves the vertex map and both triangle lists as they were. The
 * two lists are pushed together and stay parallel: entry i is the same triangle in mesh and in
 * local numbering.
 */
#include "KXLIB/Graph3D/Mesh/mshSkinSplit.h"

#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"

#include <algorithm>

bool mshSkinSplit::AddTriangle(const kxVector<mshSkinVertex>& vertices, uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t corners[3] = {a, b, c};
    for (uint32_t v : corners)
        for (const mshSkinInfluence& influence : vertices[v].influences)
        {
            if (FindBone(influence.bone) >= 0)
                continue;
            if (m_bones.size() >= m_maxBones)
                return false;
            m_bones.push_back(influence.bone);
        }
    std::array<uint32_t, 3> local{};
    for (int i = 0; i < 3; ++i)
    {
        const auto found = m_vertexMap.find(corners[i]);
        if (found != m_vertexMap.end())
            local[i] = found->second;
        else
        {
            // The map's size before the insert is the next free number: corners 7, 9, 7 in an
            // empty piece become 0, 1, 0.
            local[i] = uint32_t(m_vertexMap.size());
            m_vertexMap.emplace(corners[i], local[i]);
        }
    }
    m_meshTriangles.push_back({a, b, c});
    m_localTriangles.push_back(local);
    return true;
}

int32_t mshSkinSplit::FindBone(uint32_t bone) const
{
    const auto it = std::find(m_bones.begin(), m_bones.end(), bone);
    return it == m_bones.end() ? -1 : int32_t(it - m_bones.begin());
}

int32_t mshSkinSplit::FindVertex(uint32_t vertex) const
{
    const auto it = m_vertexMap.find(vertex);
    return it == m_vertexMap.end() ? -1 : int32_t(it->second);
}
