#pragma once
// The animated actor node (class id 9): the scene node of a fireman, a civilian or a vehicle whose
// bones its motions drive, built from its scene file (bones, skinned meshes bound to them, bounds).
// The game queues motions on the actor's play list (layer 0 plays), then each frame gives the new
// time (SetTime) and evaluates (Eval): the play list decides the current motion and its blend, the
// actor binds that motion's controllers to the nodes of its subtree by name and applies them. A
// motion flagged in place keeps the root bone ("Bip01") at x = y = 0; the game moves the entity by
// the root bone's horizontal travel instead (GetRootMotion). Between SetTime and Eval the game may
// move props between bones through the linked nodes; the motion's link constraints do so in Eval.
//
// Play modes are the play list's: 0 once (held just short of the end when nothing follows), 1 loop,
// 2 once without holding, 3 once reversed, 4 reversed.
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motPlaylist.h"
#include "KXLIB/SceneObject/sgGraphic.h"

#include <memory>

class mmFrustum;
class motSeqEventHandler;
class sgIGraphHost;
struct sgBuildParams;

// A node moved between bones by link constraints, with what it had before (its parent and local
// matrix, when saved) and its name when it was entered.
struct sgActorLinkedNode
{
    sgActorLinkedNode(sgINode* node_, bool save);

    sgINode* node;
    bool saved;
    sgINode* savedParent;
    mmMatrix44 savedLocal;
    kxString name;
};

class sgActor : public sgGraphic
{
public:
    static constexpr const char* ROOT_BONE = motActorMotion::ROOT_BONE;

    sgActor(); // no subtree, no name, no play list, time 0
    // An actor named after its scene file, placed under parent (null: the graph's root), with the
    // scene's nodes built under it (BuildHierarchy).
    sgActor(const kxString& sceneName, sgIGraphHost* engine, sgINode* parent, const sgBuildParams* params);
    ~sgActor() override;

    // Builds the scene file's nodes under the actor, then the child map (binding the current motion),
    // the skins' bones, the bounds and the root bone. Nothing without an engine.
    void BuildHierarchy(const kxString& sceneName, sgIGraphHost* engine, sgINode* parent,
                        const sgBuildParams* params);
    // Each skinned mesh (class 5) of the subtree takes the child-map nodes of its bones' names.
    void BuildSkinInfos();
    // The local sphere and box enclose those of every graphic of the subtree in its current pose (in
    // the actor's space; zero without any graphic); they are the pose bounds too, and the world
    // matrix and sphere follow.
    void BuildBoundingBox();
    // Bounds of the pose of the last Eval (true) or BuildBoundingBox, in the actor's space, built as
    // BuildBoundingBox builds them. While the actor has them, its world sphere (what the culling,
    // distance, render and picking actions test) is the pose sphere under the world matrix. The local
    // sphere and box (GetBoundingSphere, GetBoundingBox) stay what the build or the game set: the
    // game and its simulation read them at their own rate, the animation runs at the frame's.
    bool HasPoseBounds() const { return m_hasPose; }
    const mmSphere& GetPoseBoundingSphere() const { return m_poseSphere; }
    const mmAABB& GetPoseBoundingBox() const { return m_poseBox; }

    int32_t GetClassId() const override { return sgCLASS_ACTOR; }
    const char* GetClassName() const override { return "sgActor"; }
    void GetClassName(kxString& out) const override { out = GetClassName(); }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_ACTOR || sgGraphic::IsKindOf(classId); }
    // Every node of the subtree drops its controllers; no current motion.
    void ClearController() override;
    void Animate() override { Eval(true); }
    bool IsRenderable() const override { return true; }
    // After the node's own update, the world sphere follows the pose sphere when there is one.
    void UpdateWorldMatrix() override;
    // The local sphere; the world sphere follows it until the next Eval (true) builds pose bounds.
    void SetBoundingSphere(const mmSphere& sphere) override;
    // Hides (shows) the actor and every graphic of its subtree; nothing when already hidden (shown).
    void Hide() override;
    void Show() override;

    // Collects the nodes of the subtree (the actor included) and finds the root bone; binds the
    // current motion again. Called after nodes were added under the actor (also done on the first
    // SetTime when it never ran). The child map, where motions and skins look bone names up, is
    // keyed by the exact name (case counts); unnamed nodes are left out; of several nodes of one
    // name the last in depth-first order wins; every item of a switch is searched, active or not.
    void BuildChildMap();
    // The child-map node of that exact name, or null.
    sgINode* FindChild(const kxString& name) const;

    // Nothing for a motion without controllers; the play list is made on first use at the actor's time.
    void PlayMotion(int32_t layer, const std::shared_ptr<motActorMotion>& motion, float blendMs, int32_t mode,
                    int32_t userValue = 0);
    void StopMotion(int32_t layer, float blendMs);       // nothing without a play list
    void SkipToNextMotion(int32_t layer, float blendMs); // nothing without a play list
    void SetPlaylistCycle(int32_t cycle);
    // The motions' event sequences stop running for this actor (Eval no longer passes their events).
    void ClearSequencerFlag() { m_sequencerEnabled = false; }
    bool GetSequencerFlag() const { return m_sequencerEnabled; }
    motPlaylist* GetPlaylist() const { return m_playlist.get(); }
    bool HasMotionAdvanced() const { return m_playlist && m_playlist->IsAdvanced(); }

    // The new time (ms): the play list advances and the motion it makes current is bound.
    void SetTime(float ms);
    float GetTime() const { return m_playlist ? m_playlist->GetTime() : m_time; }
    // Runs the passed motion events, evaluates the current motion and applies it to the subtree;
    // with updateBounds, then builds the pose bounds (and the world sphere) from the new pose.
    void Eval(bool updateBounds);
    bool GetLastEvalFlag() const { return m_lastEvalFlag; }
    uint32_t GetEvalCount() const { return m_evalCount; }

    // The actor's own receiver of motion events (not owned; null: none). The game's event handlers
    // hand the events of this actor's motions to it.
    void SetMotionEventHandler(motSeqEventHandler* handler) { m_eventHandler = handler; }
    motSeqEventHandler* GetMotionEventHandler() const { return m_eventHandler; }

    // Without a play list the default motion (set through this reference); with one, the current
    // entry's motion, or an empty pointer.
    std::shared_ptr<motActorMotion>& GetCurrentMotion();
    float GetCurrentFrame() const { return m_current ? m_current->GetCurrentFrame() : 0.0f; }
    float GetEndTime() const { return m_current ? m_current->GetEndMs() : 0.0f; } // ms; 0 without motion
    float GetStartTime() const { return m_current ? m_current->GetStartMs() : 0.0f; }

    sgINode* GetRootBone() const { return m_rootBone; }
    const kxString& GetRootBoneName() const; // empty without root bone
    bool IsInPlace() const { return m_inPlace; }
    const mmMatrix44& GetRootInPlaceMatrix() const { return m_rootInPlace; }
    // The root bone's transform at a motion frame; identity without root controller.
    void GetRootBoneMatrixAt(mmMatrix44& m, float frame);
    // The root bone's horizontal travel between two times (ms) of the current motion, as a translation;
    // over a loop boundary, to the end of the loop plus from its start. Identity without root bone.
    void GetRootMotion(mmMatrix44& m, float fromMs, float toMs);

    // Picking: a shown actor is hit when its world sphere reaches the ray's line (either side of the
    // origin). False when hidden or missed.
    static bool ActionPicking(sgINode& node, const mmPnt3<float>& origin, const mmPnt3<float>& direction);
    // Culling of class 9: out of view first; a shown actor is in view when the frustum holds its world
    // sphere (touching counts). Returns the in-view flag: an actor out of view ends the walk there.
    static bool ActionCulling(sgINode& node, const mmFrustum& frustum);

    // Link constraints: the nodes they may move (the props and the bones that take them).
    void AddLinkedNode(sgINode* node, bool save);
    void ClearLinkedNodes() { m_linkedNodes.clear(); }
    int32_t GetLinkedNodeCount() const { return static_cast<int32_t>(m_linkedNodes.size()); }
    const sgActorLinkedNode& GetLinkedNode(int32_t index) const { return m_linkedNodes[static_cast<size_t>(index)]; }
    // Saved linked nodes get back their local matrix (matrix) and their parent (parent).
    void RestoreLinkedNodes(bool matrix, bool parent);
    // The node names the play list's (else the current motion's) link constraints use.
    uint32_t GetLinkNameCount();
    // Each link name that no linked node carries yet is looked for below the linked nodes, in order;
    // the first found joins them, saved.
    void LinkNamedNodes(sgIGraphHost* engine);
    void DisableLinkConstraints() { m_linkConstraints = false; }
    void EnableLinkConstraints() { m_linkConstraints = true; }
    bool AreLinkConstraintsEnabled() const { return m_linkConstraints; }

    // The skin of the actor's meshes follows the bones again.
    void RefreshSkin() { ++m_skinRefreshes; }
    uint32_t GetSkinRefreshCount() const { return m_skinRefreshes; }

private:
    void BindMotion();
    void BindCurrent(const std::shared_ptr<motActorMotion>& motion);
    void EvalSequencer(float fromMs, float toMs);
    void Collect(sgINode* node);
    void MapNames(sgINode* node);
    void BuildPoseBounds();

    bool m_inPlace = false;
    bool m_sequencerEnabled = true;
    bool m_linkConstraints = true;
    bool m_childMapBuilt = false;
    bool m_lastEvalFlag = false;
    sgINode* m_rootBone = nullptr;
    mmMatrix44 m_rootRest;
    mmMatrix44 m_rootInPlace;
    std::shared_ptr<motActorMotion> m_current;
    std::shared_ptr<motActorMotion> m_default;
    std::shared_ptr<motController> m_rootController;
    // The subtree, the actor first. The per-node walks (bounds, hiding, evaluating and clearing
    // controllers) go through this list rather than the name map: the map holds one node per name and
    // no unnamed node, and the bounds and hiding must reach every graphic that is drawn. Controllers
    // are bound through the map only, so the other nodes have none to evaluate or clear. Inactive
    // switch items, which the map holds, are left out: they are not drawn while inactive, and the
    // bounds are built again from the drawn pose by every Eval (true).
    kxVector<sgINode*> m_children;
    kxStringHashMap<sgINode*> m_childMap{100}; // named nodes of the subtree by exact name
    bool m_hasPose = false;
    mmSphere m_poseSphere;
    mmAABB m_poseBox;
    float m_time = 0.0f;
    float m_previousCurrent = 0.0f;
    // SetTime bound a motion: its events run from its start. The times passed to the sequencer are
    // then the replaced entry's and the new one's, so running the new motion from the old time (to its
    // end, then from 0) would fire its last events at its start, or (old time below the new one) skip
    // its first ones.
    bool m_sequenceFromStart = false;
    std::unique_ptr<motPlaylist> m_playlist;
    motSeqEventHandler* m_eventHandler = nullptr;
    kxVector<sgActorLinkedNode> m_linkedNodes;
    std::shared_ptr<motActorMotion> m_null;
    kxString m_emptyName;
    uint32_t m_skinRefreshes = 0;
    uint32_t m_evalCount = 0;
};
