#pragma once
// The tree runtime: seeded procedural trees of a species described by a tree file (".spt", our own
// text format, see plTreeParams.h), with discrete levels of detail, camera-facing leaf cards that
// rock in the wind, crossed billboards in the distance and per-vertex wind weights.
//
// Trees are z-up, in the units of the file (scaled by SetTreeSize). A tree is loaded (LoadTree), set
// up, computed (Compute) and then read through GetGeometry into a record whose arrays belong to the
// tree and stay valid until it is destroyed. MakeInstance makes another object sharing the computed
// tree, with its own position and level of detail.
//
// Class-wide state (camera, time, light, texture flip, drop to billboard) is shared by every tree, as
// the renderer sets it once a frame. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct plTreeData;

// What GetGeometry hands out. Arrays point into the tree (or its instance) and stay valid until the
// tree is destroyed; leaf corner offsets until the camera direction or the time changes.
struct plTreeGeometry
{
    // Branches (trunk first) or fronds (crossed quads): one strip per level, a prefix of level 0's.
    struct Indexed
    {
        int32_t vertexCount = 0;
        const float* coords = nullptr;           // 3 per vertex
        const float* normals = nullptr;          // 3 per vertex
        const float* texCoords = nullptr;        // 2 per vertex
        const float* shadowCoords = nullptr;     // 2 per vertex: the self-shadow map, over the crown
        const uint8_t* windMatrixIndices = nullptr; // 0..windMatrixCount-1 per vertex
        const float* windWeights = nullptr;      // 0 at the base, growing with height
        int32_t stripCount = 0;                  // 0 or 1
        const int32_t* stripLengths = nullptr;   // index count of each strip
        const uint16_t* const* strips = nullptr; // the strips' indices
        float alphaTest = 0.0f;                  // fronds: alpha-test value 0..255 of this level
        int32_t discreteLevel = -1;              // fronds: the level these strips belong to, -1 none
    };
    // One leaf level: leaf i of a level is leaf i of the tree (levels are prefixes of the leaf list).
    struct Leaves
    {
        bool active = false;
        float alphaTest = 255.0f;                // 0..255; 255 shows nothing
        int32_t discreteLevel = -1;
        int32_t leafCount = 0;
        const float* centers = nullptr;          // 3 per leaf
        const float* normals = nullptr;          // 3 per leaf
        const float* cornerOffsets = nullptr;    // 4 corners x 3 per leaf, facing the current camera
        const float* texCoords = nullptr;        // 4 corners x 2 per leaf
        const uint8_t* windMatrixIndices = nullptr;
        const float* windWeights = nullptr;
        const uint8_t* clusterIndices = nullptr; // row of the leaf billboard table (0..11)
    };
    struct Billboard
    {
        bool active = false;
        float coords[12] = {};                   // 4 corners x 3, relative to the tree position
        float texCoords[8] = {};                 // 4 corners x 2
        float alphaTest = 255.0f;
    };

    Indexed branches;
    Indexed fronds;
    Leaves leaves[2];        // the current leaf level and, during a change of level, the next one
    Billboard billboards[3]; // two vertical (crossed), then the horizontal one
};

// File names of the tree's textures (relative to the tree file's folder).
struct plTreeTextures
{
    std::string branch; // the bark texture
};

class plTree
{
public:
    // GetGeometry masks.
    static constexpr int32_t kBranches = 1, kFronds = 2, kLeaves = 4, kBillboards = 8, kAll = 15;
    static constexpr int32_t kMaxLeafClusters = 12; // rows of the billboard table (c4..c51)
    static constexpr int32_t kMaxVertices = 65535;  // per kind of geometry, 16-bit indices

    plTree();
    ~plTree();
    plTree(const plTree&) = delete;
    plTree& operator=(const plTree&) = delete;

    // Class-wide settings.
    static void SetTextureFlip(bool flip);       // v = 1 - v (origin at the top of textures), at load
    static void SetDropToBillboard(bool drop);   // at the far limit only billboards are drawn
    static void SetCamera(const float position[3], const float direction[3]);
    static void SetTime(float seconds);          // leaf rocking
    static void SetLightAttributes(int32_t light, const float values[16]);
    static void SetLightState(int32_t light, bool on);
    static void GetCamera(float position[3], float direction[3]);

    // Parses a tree file; false (and the tree stays empty) on a bad line, GetError says which.
    bool LoadTree(const uint8_t* bytes, size_t count);
    const std::string& GetError() const { return m_error; }

    // Settings read by Compute (lighting and wind methods: 0 = done by the caller's vertex program).
    void SetBranchLightingMethod(int32_t m) { m_lightingMethods[0] = m; }
    void SetLeafLightingMethod(int32_t m) { m_lightingMethods[1] = m; }
    void SetFrondLightingMethod(int32_t m) { m_lightingMethods[2] = m; }
    void SetBranchWindMethod(int32_t m) { m_windMethods[0] = m; }
    void SetLeafWindMethod(int32_t m) { m_windMethods[1] = m; }
    void SetFrondWindMethod(int32_t m) { m_windMethods[2] = m; }
    void SetLocalMatrices(int32_t start, int32_t count); // wind matrix indices start..start+count-1
    void SetNumLeafRockingGroups(int32_t groups);
    void SetTreeSize(float size, float variance);        // height of the tree; 0 keeps the file's
    void SetLeafRockingState(bool on);

    // Builds the tree from the loaded species and the seed; false (and an empty tree) when nothing was
    // loaded or the species exceeds the limits (65 535 vertices of any kind). The transform is not used.
    bool Compute(const float* transform, uint32_t seed, bool compositeStrips);

    void GetBoundingBox(float box[6]) const; // min x, y, z, max x, y, z; holds every vertex
    void SetLodLimits(float nearDistance, float farDistance);
    void SetTreePosition(float x, float y, float z);
    const float* GetTreePosition() const { return m_position; }
    plTree* MakeInstance() const; // shares the tree; own position and level; the caller deletes it

    void ComputeLodLevel();          // from the camera distance: 1 at or below near, 0 at far
    float GetLodLevel() const { return m_lod; }
    void SetLodLevel(float lod);     // clamped to [0, 1]
    int32_t GetDiscreteBranchLodLevel(float lod = -1.0f) const; // -1: dropped (nothing drawn)
    int32_t GetDiscreteFrondLodLevel(float lod = -1.0f) const;
    int32_t GetNumBranchLodLevels() const;
    int32_t GetNumFrondLodLevels() const;
    int32_t GetNumLeafLodLevels() const;

    int32_t GetBranchTriangleCount(float lod = -1.0f) const;
    int32_t GetFrondTriangleCount(float lod = -1.0f) const;
    int32_t GetLeafTriangleCount(float lod = -1.0f) const;

    const float* GetBranchMaterial() const; // 13 floats: diffuse, ambient, specular, emissive, shininess
    const float* GetFrondMaterial() const;
    const float* GetLeafMaterial() const;
    float GetLeafLightingAdjustment() const;
    const float* GetLeafLodSizeAdjustments() const; // one per leaf level
    // The camera-facing, rocking corner offsets by cluster: 4 corners x 4 floats (x, y, z, 0) per
    // cluster; count receives the number of floats.
    const float* GetLeafBillboardTable(uint32_t& count) const;
    void GetTextures(plTreeTextures& textures) const;

    // Fills the masked parts of the record; levels -1 mean the current level of detail.
    void GetGeometry(plTreeGeometry& geometry, int32_t mask = kAll, int32_t branchLevel = -1,
                     int32_t frondLevel = -1, int32_t leafLevel = -1);

private:
    float LodOrCurrent(float lod) const { return lod < 0.0f ? m_lod : lod; }
    void FillLeaves(plTreeGeometry::Leaves& leaves, int32_t level, float alphaTest);

    std::shared_ptr<plTreeData> m_data;
    std::string m_error;
    int32_t m_lightingMethods[3] = {0, 0, 0};
    int32_t m_windMethods[3] = {0, 0, 0};
    int32_t m_windStart = 0, m_windCount = 4;
    int32_t m_rockingGroups = 1;
    bool m_rocking = false;
    float m_size = 0.0f;
    float m_position[3] = {0, 0, 0};
    float m_lodNear = 0.0f, m_lodFar = 0.0f;
    float m_lod = 1.0f;
};
