#pragma once
// One tree as drawn: a world position, a burn level and its own runtime object (level of detail,
// position), sharing everything else (buffers, textures, bounds) with the other instances of its base
// tree through stTreeInstanceData.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmSphere.h"

#include <cstdint>
#include <memory>

class plTree;
class stCtrl;
class stTreeInstanceData;
class mgTextureDx;

class stTree
{
public:
    // A base tree: loads the tree file (through the file layer), computes it with the seed and builds
    // the shared data. A file that fails to load or compute gives a tree that draws nothing; a parse
    // fault is reported on channel -2 with the path and the line.
    stTree(const kxString& path, int32_t treeIndex, float size, const float lodFactors[2], int32_t seed,
           stCtrl* controller, bool selfShadow, const int32_t shadowSize[2]);
    virtual ~stTree();
    stTree(const stTree&) = delete;
    stTree& operator=(const stTree&) = delete;

    std::shared_ptr<stTree> MakeInstance() const; // shares the data; position and burn 0

    void SetPosition(const float position[3]);
    const float* GetPosition() const { return m_position; }
    void SetBurn(float burn) { m_burn = burn; }
    float GetBurn() const { return m_burn; }
    void ComputeLod();

    int32_t GetTreeIndex() const;
    mmSphere GetBoundingSphere() const; // centre of the box, radius half its diagonal
    mmAABB GetBoundingBox() const;
    const std::shared_ptr<mgTextureDx>& GetShadowTexture() const;
    const mmAABB& GetCrownBox() const;

    void SetTransform();  // c52 = position (vertex programs), else the world matrix
    void SetWindScale();  // c86 = (1 - burn^8) x 0.5 with vertex programs
    static float WindScale(float burn);

    void BeginBranches();
    void BeginFronds();
    void BeginLeaves();
    void DrawBranches(int32_t burnEnabled);
    void DrawFronds(int32_t burnEnabled);
    void DrawLeaves(int32_t burnEnabled);
    bool HasBillboards();
    void DrawBillboards();

    plTree* GetRuntimeTree() const { return m_runtimeTree.get(); }
    const std::shared_ptr<stTreeInstanceData>& GetData() const { return m_data; }

    // The level-of-detail clamp of every tree: [lodMin, lodMax]; empty ([1, 0]) until a controller
    // sets it to [0, 1].
    static void SetLodClamp(float lodMin, float lodMax);

private:
    stTree() = default;
    uint32_t BurnGrey(float x) const; // min(255, x) as a grey byte in all four channels

    float m_position[3] = {0, 0, 0};
    float m_burn = 0.0f;
    std::unique_ptr<plTree> m_runtimeTree;
    std::shared_ptr<stTreeInstanceData> m_data;
};
