/*
 * Binds motions to a scene subtree and poses it over time. BuildHierarchy has the engine fill the
 * subtree, then caches it twice: as a depth-first list for walks and as a name map for lookups.
 * SetTime advances the play list and rebinds controllers when the motion in blend slot 0 changes;
 * Eval then runs the events between the old and new play-list times, evaluates the motion, lets
 * the nodes take their poses and can rebuild the bounds. The two share m_previousCurrent and
 * m_sequenceFromStart, so SetTime comes before Eval in a frame.
 */
#include "KXLIB/SceneObject/sgActor.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Motion/motNodeController.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/SceneObject/sgIGraphHost.h"
#include "KXLIB/SceneObject/sgActorLCHandler.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneObject/sgSwitch.h"
#include "KXLIB/math/mmFrustum.h"

#include <cmath>
#include <limits>

sgActor::sgActor()
{
    m_rootRest.SetIdentity();
    m_rootInPlace.SetIdentity();
}

sgActorLinkedNode::sgActorLinkedNode(sgINode* node_, bool save)
    : node(node_), saved(save), savedParent(nullptr), name(node_ ? node_->GetName() : kxString())
{
    savedLocal.SetIdentity();
    if (save && node)
    {
        savedParent = node->GetParent();
        savedLocal = node->GetLocalMatrix();
    }
}

sgActor::sgActor(const kxString& sceneName, sgIGraphHost* engine, sgINode* parent, const sgBuildParams* params)
    : sgActor()
{
    proBase::s_Begin("sgActor");
    SetName(sceneName);
    BuildHierarchy(sceneName, engine, parent, params);
    proBase::s_End();
}

void sgActor::BuildHierarchy(const kxString& sceneName, sgIGraphHost* engine, sgINode* parent,
                             const sgBuildParams* params)
{
    if (!engine)
        return;
    proBase::s_Begin("sgActor::BuildHierarchy");
    SetParent(parent ? parent : engine->GetHostRoot());
    engine->BuildSceneHierarchy(sceneName, this, params);
    // The child map comes first: BuildSkinInfos and BuildBoundingBox walk m_children, and the
    // skins find their bones through FindChild. Both are filled only here.
    BuildChildMap();
    BuildSkinInfos();
    BuildBoundingBox();
    proBase::s_End();
}

void sgActor::BuildSkinInfos()
{
    proBase::s_Begin("sgActor::BuildSkinInfos");
    for (sgINode* node : m_children)
    {
        if (node->GetClassId() != sgCLASS_MESH)
            continue;
        auto* mesh = static_cast<sgMesh*>(node);
        if (!mesh->HasSkin())
            continue;
        // A bone name with no node in the map is passed over, leaving that bone slot of the mesh
        // as it was.
        for (uint32_t i = 0; i < mesh->GetBoneCount(); ++i)
            if (sgINode* bone = FindChild(mesh->GetBoneName(i)))
                mesh->SetBoneNode(i, bone);
    }
    proBase::s_End();
}

void sgActor::BuildPoseBounds()
{
    mmMatrix44 inverse;
    inverse.SetIdentity();
    inverse.SetInverse(GetWorldMatrix());
    mmSphere sphere;
    mmAABB box;
    bool first = true;
    for (sgINode* node : m_children)
    {
        if (node == this || !node->IsKindOf(sgCLASS_GRAPHIC))
            continue;
        auto* graphic = static_cast<sgGraphic*>(node);
        mmMatrix44 m;
        m.SetProduct(inverse, graphic->GetWorldMatrix()); // its world applies first, then into the actor's space
        mmSphere s(mmPnt3<float>(), graphic->GetBoundingSphere().radius);
        mmTransformPoint(s.centre, m, graphic->GetBoundingSphere().centre);
        const mmAABB b = graphic->GetBoundingBox().Transform(m);
        // The first graphic seeds the bounds instead of being merged, because the empty sphere at
        // the origin would count as content. A lone graphic at x = 10 with radius 1 spans 9 to 11;
        // merged with the origin it would span 0 to 11.
        if (first)
        {
            sphere = s;
            box = b;
            first = false;
        }
        else
        {
            sphere.Merge(s);
            box.Merge(b);
        }
    }
    m_poseSphere = sphere;
    m_poseBox = box;
    m_hasPose = true;
}

void sgActor::BuildBoundingBox()
{
    proBase::s_Begin("sgActor::BuildBoundingBox");
    BuildPoseBounds();
    m_sphere = m_poseSphere;
    m_box = m_poseBox;
    // UpdateWorldMatrix returns at once on a clean world, so the node is marked dirty first;
    // otherwise the world sphere could keep its value from before the new bounds.
    Invalidate();
    UpdateWorldMatrix();
    proBase::s_End();
}

void sgActor::UpdateWorldMatrix()
{
    if (!IsWorldDirty())
        return;
    sgGraphic::UpdateWorldMatrix();
    if (m_hasPose)
        m_worldSphere = m_poseSphere.Transform(m_world);
}

void sgActor::SetBoundingSphere(const mmSphere& sphere)
{
    // The flag drops before the base call, so that a world update from here on no longer replaces
    // the world sphere with the pose sphere.
    m_hasPose = false;
    sgGraphic::SetBoundingSphere(sphere);
}

void sgActor::Hide()
{
    if (IsHidden())
        return;
    sgGraphic::Hide();
    for (sgINode* node : m_children)
        if (node != this && node->IsKindOf(sgCLASS_GRAPHIC))
            static_cast<sgGraphic*>(node)->Hide();
}

void sgActor::Show()
{
    // No per-node state is kept by Hide, so a graphic that was hidden on its own before the actor
    // was hidden is shown again here with the rest.
    if (!IsHidden())
        return;
    sgGraphic::Show();
    for (sgINode* node : m_children)
        if (node != this && node->IsKindOf(sgCLASS_GRAPHIC))
            static_cast<sgGraphic*>(node)->Show();
}

bool sgActor::ActionCulling(sgINode& node, const mmFrustum& frustum)
{
    auto& actor = static_cast<sgGraphic&>(node);
    // Cleared before the hidden test, so a hidden actor does not keep the flag of an earlier
    // frame.
    actor.SetInView(false);
    if (actor.IsHidden())
        return false;
    const mmSphere& sphere = actor.GetWorldBoundingSphere();
    actor.SetInView(frustum.TestSphere(sphere.centre, sphere.radius));
    return actor.IsInView();
}

bool sgActor::ActionPicking(sgINode& node, const mmPnt3<float>& origin, const mmPnt3<float>& direction)
{
    proBase::s_Begin("sgActor::ActionPicking");
    auto& actor = static_cast<sgGraphic&>(node);
    bool hit = false;
    if (!actor.IsHidden())
    {
        const mmSphere& sphere = actor.GetWorldBoundingSphere();
        const mmPnt3<float> d = direction;
        const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
        const mmPnt3<float> w(sphere.centre.x - origin.x, sphere.centre.y - origin.y, sphere.centre.z - origin.z);
        // s places the point of the line nearest the sphere's centre, in units of the direction,
        // which therefore need not have length 1. With origin 0, direction (2, 0, 0) and centre
        // (10, 3, 0), dd is 4, s is 20 / 4 = 5 and e is (0, 3, 0), so a radius above 3 hits and
        // exactly 3 misses. A zero direction gives s = 0 and tests the distance from the origin
        // itself.
        const float s = dd > 0.0f ? (w.x * d.x + w.y * d.y + w.z * d.z) / dd : 0.0f;
        const mmPnt3<float> e(w.x - s * d.x, w.y - s * d.y, w.z - s * d.z);
        hit = e.x * e.x + e.y * e.y + e.z * e.z < sphere.radius * sphere.radius;
    }
    proBase::s_End();
    return hit;
}

void sgActor::AddLinkedNode(sgINode* node, bool save)
{
    if (node)
        m_linkedNodes.emplace_back(node, save);
}

void sgActor::RestoreLinkedNodes(bool matrix, bool parent)
{
    for (sgActorLinkedNode& linked : m_linkedNodes)
    {
        if (!linked.saved)
            continue;
        if (matrix)
            linked.node->SetLocalMatrix(linked.savedLocal);
        if (!parent)
            continue;
        // Links made since may have put the saved parent below the node: it stays where it is then.
        bool below = false;
        // The walk starts at the saved parent itself and climbs to the top, since linking a node
        // below its own descendant would close a loop in the tree. A null saved parent skips the
        // walk and goes to SetParent as it is.
        for (const sgINode* n = linked.savedParent; n && !below; n = n->GetParent())
            below = n == linked.node;
        if (below)
            kxERROR(kxERR_WARNING, "actor <%s>: <%s> lies below <%s>, its parent is not restored", GetName().GetText(),
                    linked.savedParent->GetName().GetText(), linked.node->GetName().GetText());
        else
            linked.node->SetParent(linked.savedParent);
    }
}

uint32_t sgActor::GetLinkNameCount()
{
    if (m_playlist)
        return m_playlist->GetNodeNameCount();
    return m_current ? m_current->GetNodeNameCount() : 0;
}

void sgActor::LinkNamedNodes(sgIGraphHost* engine)
{
    if (!engine)
        return;
    const uint32_t count = GetLinkNameCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // m_current needs no null test here: with neither a play list nor a current motion the
        // count is 0 and the loop does not run.
        const kxString name = m_playlist ? m_playlist->GetNodeName(i) : m_current->GetNodeName(i);
        bool present = false;
        for (const sgActorLinkedNode& linked : m_linkedNodes)
            if (motSameName(linked.name, name))
            {
                present = true;
                break;
            }
        if (present)
            continue;
        // Taken anew for each name, so a node found for an earlier name becomes a starting point
        // for the later ones. With no linked nodes at the start there is nowhere to search and
        // nothing is added.
        const size_t tried = m_linkedNodes.size();
        for (size_t j = 0; j < tried; ++j)
            if (sgINode* found = engine->FindNodeByName(name, m_linkedNodes[j].node))
            {
                AddLinkedNode(found, true);
                break;
            }
    }
}

sgActor::~sgActor()
{
    // The motions are shared: leave no controller of theirs pointing at this subtree's blends.
    if (m_current)
        m_current->ClearBlend();
}

// Lists the node ahead of its descendants. The pointers are not owned and stay until BuildChildMap
// collects again, so that must run after the subtree changes and before the next walk over the
// list.
void sgActor::Collect(sgINode* node)
{
    m_children.push_back(node);
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        Collect(node->GetChild(i));
}

void sgActor::MapNames(sgINode* node)
{
    if (const kxString& name = node->GetName(); name.GetLength() > 0)
    {
        auto it = m_childMap.Find(name);
        if (it != m_childMap.end())
            it->value = node; // a later node of the name replaces the earlier
        else
            m_childMap.Insert(name, node);
    }
    // Every item of a switch, the inactive ones too; the active one comes again as a child.
    if (node->IsKindOf(sgCLASS_SWITCH))
    {
        auto* sw = static_cast<sgSwitch*>(node);
        for (int32_t i = 0, n = sw->GetItemCount(); i < n; ++i)
            if (sgINode* item = sw->GetItem(i))
                MapNames(item);
    }
    // Children come after the switch items, so names below the active item are entered last and
    // win over the same names in inactive items.
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        MapNames(node->GetChild(i));
}

sgINode* sgActor::FindChild(const kxString& name) const
{
    auto it = m_childMap.Find(name);
    return it != m_childMap.end() ? it->value : nullptr;
}

void sgActor::BuildChildMap()
{
    proBase::s_Begin("sgActor::BuildChildMap");
    m_children.clear();
    Collect(this);
    m_childMap.Clear();
    MapNames(this);
    m_rootBone = nullptr;
    const kxString root(ROOT_BONE);
    // The search takes the first match in depth-first order, whereas the name map keeps the last
    // node of a name. The actor itself is left out, even if it carries the root bone's name.
    for (sgINode* node : m_children)
        if (node != this && motSameName(node->GetName(), root))
        {
            m_rootBone = node;
            break;
        }
    m_childMapBuilt = true;
    // The nodes may be new, so the controllers of the motion already playing are attached again.
    BindMotion();
    proBase::s_End();
}

const kxString& sgActor::GetRootBoneName() const
{
    return m_rootBone ? m_rootBone->GetName() : m_emptyName;
}

void sgActor::BindMotion()
{
    if (!m_current)
        return;
    for (uint32_t i = 0; i < m_current->GetControllerCount(); ++i)
    {
        const std::shared_ptr<motController>& controller = m_current->GetController(i);
        sgINode* node = FindChild(controller->GetName());
        if (!node)
            continue; // a controller of a node the actor lacks
        node->SetController(controller);
        // Only a transform controller is kept as the root's, which is what lets
        // GetRootBoneMatrixAt and GetRootMotion cast it to motNodeController without a check of
        // their own.
        if (node == m_rootBone && controller->GetKind() == motCONTROLLER_TRANSFORM)
            m_rootController = controller;
    }
}

void sgActor::ClearController()
{
    // The list begins with the actor, whose ClearController is this very method; calling it
    // through the list would recurse without end. The actor's own controllers go through the base
    // call below.
    for (sgINode* node : m_children)
        if (node != this)
            node->ClearController();
    sgGraphic::ClearController();
    m_current.reset();
}

void sgActor::PlayMotion(int32_t layer, const std::shared_ptr<motActorMotion>& motion, float blendMs, int32_t mode,
                         int32_t userValue)
{
    if (!motion || motion->GetControllerCount() == 0)
        return;
    if (!m_playlist)
        m_playlist = std::make_unique<motPlaylist>(m_time);
    m_playlist->Queue(layer, motPlayEntry{motion, blendMs, mode, userValue});
}

void sgActor::StopMotion(int32_t layer, float blendMs)
{
    if (m_playlist)
        m_playlist->Stop(layer, blendMs);
}

void sgActor::SkipToNextMotion(int32_t layer, float blendMs)
{
    if (m_playlist)
        m_playlist->SkipToNext(layer, blendMs);
}

void sgActor::SetPlaylistCycle(int32_t cycle)
{
    if (!m_playlist)
        m_playlist = std::make_unique<motPlaylist>(0.0f);
    m_playlist->SetCycle(cycle);
}

std::shared_ptr<motActorMotion>& sgActor::GetCurrentMotion()
{
    if (!m_playlist)
        return m_default;
    motLayer& layer = m_playlist->GetLayer(0);
    if (layer.GetCursor() == layer.End())
    {
        // The caller gets a modifiable reference and may have stored a motion in m_null, so it is
        // emptied before each return.
        m_null.reset();
        return m_null;
    }
    return layer.GetCursor()->motion;
}

void sgActor::BindCurrent(const std::shared_ptr<motActorMotion>& motion)
{
    m_current = motion;
    if (!m_current)
        return;
    m_inPlace = m_current->IsRootInPlace();
    if (m_rootBone)
        m_rootRest = m_rootBone->GetLocalMatrix();
    BindMotion();
    if (m_rootBone)
        m_rootRest = m_rootBone->GetLocalMatrix();
}

void sgActor::SetTime(float ms)
{
    m_time = ms;
    // Without a play list only the time is stored; even the default motion is bound only once a
    // play list exists.
    if (!m_playlist)
        return;
    if (!m_childMapBuilt)
        BuildChildMap();
    // Read before Update moves the play list on: this is the start of the interval whose events
    // Eval runs, and the position after Update is its end.
    m_previousCurrent = m_playlist->GetCurrent();
    m_playlist->Update(ms);
    if (!m_playlist->IsEmpty())
    {
        motBlendSet& blend = m_playlist->GetBlendSet();
        blend.Apply();
        const std::shared_ptr<motActorMotion> next =
            blend.GetCount() > 0 ? blend.GetSlot(0).motion : std::shared_ptr<motActorMotion>();
        // The same motion still leads, so its controllers stay bound and its events go on from the
        // old position. Slot 0 holds the motion that becomes current.
        if (next == m_current)
            return;
        if (m_current || next)
            ClearController();
        BindCurrent(next);
        m_sequenceFromStart = true;
        return;
    }
    // An empty list plays the default motion (bound again on every call).
    if (m_current || m_default)
        ClearController();
    BindCurrent(m_default);
}

void sgActor::EvalSequencer(float fromMs, float toMs)
{
    const bool fromStart = m_sequenceFromStart;
    // Consumed before the early returns, so a start that falls while events are switched off is
    // not replayed later.
    m_sequenceFromStart = false;
    motSeqManager* manager = motSeqManager::s_Get();
    if (!m_sequencerEnabled || !manager || !m_playlist)
        return;
    // The manager is shared between actors, so its link-constraint switch and the handler's
    // current actor are set anew before this actor's events run.
    if (m_linkConstraints)
        manager->EnableLinkConstraints();
    else
        manager->DisableLinkConstraints();
    sgActorLCHandler::s_SetCurrentActor(this);
    // Each run covers (from, to]; a run from the motion's start (a motion just bound, or a loop's wrap)
    // begins below frame 0 so that its keys on frame 0 come once too.
    const float start = std::numeric_limits<float>::lowest();
    motBlendSet& blend = m_playlist->GetBlendSet();
    const std::shared_ptr<motActorMotion> next =
        blend.GetCount() > 0 ? blend.GetSlot(0).motion : std::shared_ptr<motActorMotion>();
    if (m_current != next)
    {
        if (m_current && fromMs != 0.0f)
            m_current->RunSequence(this, fromMs, m_current->GetEndMs());
        if (next)
            next->RunSequence(this, start, toMs);
    }
    else if (m_current)
    {
        if (fromStart)
            m_current->RunSequence(this, start, toMs);
        else if (fromMs > toMs)
        {
            // Time ran backwards within one motion, which means its loop wrapped. In a 1000 ms
            // loop, going from 950 to 30 runs the events after 950 up to 1000, then those from the
            // start up to 30, including frame 0.
            m_current->RunSequence(this, fromMs, m_current->GetEndMs());
            m_current->RunSequence(this, start, toMs);
        }
        else
            m_current->RunSequence(this, fromMs, toMs);
    }
}

void sgActor::Eval(bool updateBounds)
{
    proBase::s_Begin("sgActor::Eval");
    ++m_evalCount;
    m_lastEvalFlag = updateBounds;
    if (m_playlist)
    {
        // Events run before the pose is evaluated, so nodes that link constraints move between
        // parents are already in place when the controllers and the bounds are worked out.
        EvalSequencer(m_previousCurrent, m_playlist->GetCurrent());
        if (m_current)
        {
            motBlendSet& blend = m_playlist->GetBlendSet();
            // One in-place motion among the first two blend slots is enough to stop the root from
            // blending, even if the current motion is not in place itself.
            bool noBlend = m_inPlace;
            for (int i = 0; i < 2 && i < blend.GetCount(); ++i)
                if (blend.GetSlot(i).motion && blend.GetSlot(i).motion->IsRootInPlace())
                    noBlend = true;
            if (m_rootBone && noBlend && m_rootController)
                m_rootController->ClearBlend(); // the root follows the incoming motion alone
            m_current->Eval();
            if (m_rootBone)
            {
                m_rootBone->EvalController();
                m_rootInPlace = m_rootBone->GetLocalMatrix();
                mmPnt3<float> t;
                m_rootInPlace.GetTranslation(t);
                // Only the height survives: a root at (120, 35, 90) becomes (0, 0, 90). The matrix
                // is recorded for each evaluated motion but put on the bone only when the motion
                // is in place.
                m_rootInPlace.SetTranslation(mmPnt3<float>(0.0f, 0.0f, t.z));
                if (m_inPlace)
                    m_rootBone->SetLocalMatrix(m_rootInPlace);
            }
        }
    }
    // An in-place root is skipped because evaluating its controller again would bring back the x
    // and y just removed.
    if (m_current)
        for (sgINode* node : m_children)
            if (node != this && !(m_inPlace && node == m_rootBone))
                node->EvalController();
    if (updateBounds)
    {
        proBase::s_Begin("sgActor::BuildBoundingBox");
        BuildPoseBounds();
        // Set directly, because UpdateWorldMatrix leaves the sphere alone while the world matrix
        // is clean, and a new pose of the bones need not make the actor's own matrix dirty.
        m_worldSphere = m_poseSphere.Transform(GetWorldMatrix());
        proBase::s_End();
    }
    proBase::s_End();
}

void sgActor::GetRootBoneMatrixAt(mmMatrix44& m, float frame)
{
    if (m_rootController)
        static_cast<motNodeController*>(m_rootController.get())->EvalAt(m, frame);
    else
        m.SetIdentity();
}

void sgActor::GetRootMotion(mmMatrix44& m, float fromMs, float toMs)
{
    m.SetIdentity();
    if (!m_rootController || !m_current)
        return;
    auto* root = static_cast<motNodeController*>(m_rootController.get());
    const float end = root->GetEndFrame();
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths;
    // fmod below needs a finite, positive divisor.
    if (!(end > 0.0f) || !std::isfinite(end))
        return;
    // Both ends are folded into one loop, so whole loops between them are not counted and the
    // interval has to be shorter than one loop.
    const float f = std::fmod(m_current->MsToFrame(fromMs), end);
    const float t = std::fmod(m_current->MsToFrame(toMs), end);
    auto at = [root](float frame) {
        mmMatrix44 x;
        root->EvalAt(x, frame);
        mmPnt3<float> p;
        x.GetTranslation(p);
        return mmPnt3<float>(p.x, p.y, 0.0f);
    };
    mmPnt3<float> d;
    if (f <= t)
    {
        const mmPnt3<float> a = at(f), b = at(t);
        d = mmPnt3<float>(b.x - a.x, b.y - a.y, 0.0f);
    }
    else
    {
        // The end lies in the next loop. With 30 frames and a root moving 2 units per frame from 0
        // to 60, going from frame 28 to 32 folds to f = 28 and t = 2: (60 - 56) + (4 - 0) = 8
        // units. Subtracting the positions directly would give 4 - 56 = -52, a jump backwards.
        mmMatrix44 x;
        mmPnt3<float> last, first;
        root->ApplyLastKeys(x);
        x.GetTranslation(last);
        root->ApplyFirstKeys(x);
        x.GetTranslation(first);
        const mmPnt3<float> a = at(f), b = at(t);
        d = mmPnt3<float>((last.x - a.x) + (b.x - first.x), (last.y - a.y) + (b.y - first.y), 0.0f);
    }
    m.SetTranslationMatrix(d);
}
