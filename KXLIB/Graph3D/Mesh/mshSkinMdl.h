#pragma once
// The skin model of a triangle mesh: its bones (name and bind-pose world matrix) and, for every
// vertex, the bones that move it with their weights. As a modifier it rewrites the positions,
// normals, tangents and binormals of its output from the bone nodes' world matrices (skinning on the
// processor). Split cuts the mesh into pieces of a bounded bone count for skinning on the graphics
// card.
//
// Record in the mesh file (little-endian): u32 version (100 written), the bone-space byte, the bind
// shape matrix (16 f32), u32 bone count then per bone its name (u32 byte count with the terminator,
// the bytes) and bind matrix, u32 vertex count then per vertex a u32 influence count and per influence
// bone (u32), weight (f32), offset (3 f32).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Mesh/mshModifier.h"
#include "KXLIB/Graph3D/Mesh/mshSkinSplit.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class kxStreamIO;

struct mshSkinBone
{
    kxString name;
    mmMatrix44 bindMatrix; // the bone's world matrix in the bind pose
};

struct mshSkinInfluence
{
    float weight = 0.0f;
    uint32_t bone = 0;
    const mmMatrix44* palette = nullptr; // the palette entry of the bone, set after reading
    mmPnt3<float> offset;                // the vertex position in the bone's space
};

struct mshSkinVertex
{
    kxVector<mshSkinInfluence> influences;
};

class mshSkinMdl : public mshModifier
{
public:
    static constexpr uint32_t VERSION = 100;

    mshSkinMdl();

    // Reads or writes the record by the stream's direction. Reading stops at the first field that
    // does not come whole, and refuses counts larger than the bytes left (reported); answers whether
    // the record came whole.
    bool Serialize(kxStreamIO& stream);
    // True when every bone index is below the bone count and there is one vertex list per vertex of
    // the mesh data; otherwise why says what is wrong.
    bool Check(uint32_t vertexCount, kxString& why) const;

    void SetMatrix(const mmMatrix44& world) override; // inverse world = its inverse
    void Update() override;
    // The palette of the bind-pose method (also used by shaders that skin on the graphics card).
    void UpdatePalette();
    // Distributes the triangles of [first, end) of the index list over pieces of at most maxBones
    // bones. A triangle that needs more bones than a piece holds goes into no piece: it is reported
    // and the skin is marked for processor skinning. Answers the range unchanged.
    std::pair<uint32_t, uint32_t> Split(uint32_t maxBones, const kxVector<uint16_t>& indices, uint32_t first,
                                        uint32_t end);

    // The bone nodes' world matrices, one per bone in bone order; not owned, null for none. Entries
    // missing at the end count as identity.
    void SetSkeleton(const kxVector<mmMatrix44>* skeleton) { m_skeleton = skeleton; }
    const kxVector<mmMatrix44>* GetSkeleton() const { return m_skeleton; }

    uint32_t GetBoneCount() const { return uint32_t(m_bones.size()); }
    mshSkinBone& GetBone(uint32_t i) { return m_bones[i]; }
    kxVector<mshSkinBone>& GetBones() { return m_bones; }
    kxVector<mshSkinVertex>& GetVertices() { return m_vertices; }
    const kxVector<mmMatrix44>& GetPalette() const { return m_palette; }
    const mmMatrix44& GetBindShapeMatrix() const { return m_bindShape; }
    void SetBindShapeMatrix(const mmMatrix44& m) { m_bindShape = m; }
    bool IsBoneSpace() const { return m_boneSpace == 1; }
    void SetBoneSpace(bool boneSpace) { m_boneSpace = boneSpace ? 1 : 0; }
    const kxVector<std::shared_ptr<mshSkinSplit>>& GetPieces() const { return m_pieces; }
    // Set by Split when a triangle fits no piece: the mesh must be skinned on the processor.
    bool NeedsProcessorSkinning() const { return m_processorSkinning; }
    // Sizes the palette to the bones and points every influence at its bone's entry (after building
    // a skin in memory).
    void BindPalette();

private:
    bool SerializeRecord(kxStreamIO& stream);
    void UpdateBoneSpacePalette();
    void Skin(bool boneSpace);

    mmMatrix44 m_bindShape;
    kxVector<mshSkinBone> m_bones;
    kxVector<mmMatrix44> m_palette;
    const kxVector<mmMatrix44>* m_skeleton = nullptr;
    kxVector<mshSkinVertex> m_vertices;
    uint8_t m_boneSpace = 0;
    kxVector<std::shared_ptr<mshSkinSplit>> m_pieces;
    mmMatrix44 m_inverseWorld;
    bool m_processorSkinning = false;
};
