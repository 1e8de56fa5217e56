#pragma once
// One piece of a skinned mesh cut for skinning on the graphics card: triangles that together use at
// most a given number of bones, with their bones (the piece's palette: slot i holds bone bones[i]) and
// their vertices renumbered from 0 in order of first use.
#include "KXLIB/Core/kxVector.h"

#include <array>
#include <cstdint>
#include <map>

struct mshSkinVertex;

class mshSkinSplit
{
public:
    explicit mshSkinSplit(uint32_t maxBones) : m_maxBones(maxBones) {}
    virtual ~mshSkinSplit() = default;

    // Takes the triangle (a, b, c) when the bones of its vertices fit beside the piece's own: bones
    // are added in vertex and influence order, and those added before one that does not fit stay.
    // False when a bone does not fit; the triangle is then not taken. Vertices must index vertices.
    bool AddTriangle(const kxVector<mshSkinVertex>& vertices, uint32_t a, uint32_t b, uint32_t c);
    // Palette slot of a bone, -1 when the piece does not use it.
    int32_t FindBone(uint32_t bone) const;
    // Local index of a mesh vertex, -1 when the piece does not use it.
    int32_t FindVertex(uint32_t vertex) const;

    uint32_t GetMaxBones() const { return m_maxBones; }
    const kxVector<uint32_t>& GetBones() const { return m_bones; }
    const kxVector<std::array<uint32_t, 3>>& GetMeshTriangles() const { return m_meshTriangles; }
    const kxVector<std::array<uint32_t, 3>>& GetLocalTriangles() const { return m_localTriangles; }
    uint32_t GetVertexCount() const { return uint32_t(m_vertexMap.size()); }
    const std::map<uint32_t, uint32_t>& GetVertexMap() const { return m_vertexMap; }

    // Left to the shader that draws the pieces.
    uint32_t shaderWord = 0;
    kxVector<uint32_t> shaderList;

private:
    uint32_t m_maxBones;
    std::map<uint32_t, uint32_t> m_vertexMap; // mesh vertex -> local index
    kxVector<std::array<uint32_t, 3>> m_meshTriangles;
    kxVector<std::array<uint32_t, 3>> m_localTriangles;
    kxVector<uint32_t> m_bones;
};
