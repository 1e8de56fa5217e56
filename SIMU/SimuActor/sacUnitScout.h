#pragma once
// The scout's rope part (units of kind 7): owns the grappling rope the scout throws, exposes the
// rope's wave settings as unit properties (group "ROPE") and hangs the rope under the unit's scene
// node. The rest-pose offsets of the rope dummies "dum_corde1" (hand) and "dum_corde2" (hook) are
// taken when the model is bound, so the AI can time the rope from the scout's simulated pose
// without reading animated nodes.
//
// Ownership: the part owns the rope until BindToModel; from then the rope is a child of the unit's
// scene node, which deletes it with itself.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class geRope;
class kxStreamIO;
class sgINode;
class weEntity;
class wpPropertySet;

class sacUnitScout
{
  public:
    static constexpr uint8_t VERSION = 1;
    enum RopeDummy
    {
        DUMMY_HAND = 0, // "dum_corde1"
        DUMMY_HOOK = 1, // "dum_corde2"
    };

    sacUnitScout();
    ~sacUnitScout();
    sacUnitScout(const sacUnitScout&) = delete;
    sacUnitScout& operator=(const sacUnitScout&) = delete;

    // Declares "WaveNb", "WavePulse" and "WaveAmpl" (group "ROPE", flags 0x08) bound to the rope.
    void Setup(weEntity* entity, wpPropertySet* props);
    // Keeps the unit's scene node, makes it the rope's parent and records the dummies' rest offsets.
    void BindToModel(sgINode* node);
    // BEGIN, version byte (1; a later one reports and reading goes on), END. No field.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);

    geRope* GetRope() const { return m_rope; }
    sgINode* GetSceneNode() const { return m_node; }
    // The dummy's rest position in the unit's own frame (cm), recorded at bind; false when the model
    // had no such node.
    bool GetRestOffset(RopeDummy which, mmPnt3<float>& out) const;

    // The rest position of a node below root in root's own frame: the local matrices of the node's
    // ancestors up to root (excluded) applied to the node's local position.
    static mmPnt3<float> s_RestOffset(const sgINode* node, const sgINode* root);

  private:
    sgINode* m_node = nullptr;           // the unit's scene node, not owned; none until bound
    geRope* m_rope = nullptr;            // the rope; owned through m_ownedRope until bound
    std::unique_ptr<geRope> m_ownedRope; // empty once the scene node holds the rope
    bool m_hasOffset[2] = {false, false};
    mmPnt3<float> m_offset[2];
};
