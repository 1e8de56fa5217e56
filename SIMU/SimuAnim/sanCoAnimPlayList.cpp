#include "SIMU/SimuAnim/sanCoAnimPlayList.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geMotionManager.h"
#include "KXLIB/Motion/motPlaylist.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

sanCoAnimPlayList::~sanCoAnimPlayList()
{
    if (m_bankReference)
        geMotionManager::Release();
}

void sanCoAnimPlayList::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_position = nullptr;
    if (entity)
    {
        m_position = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!m_position)
            m_position = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    }
    m_inspection.assign(INSPECTION_STRINGS, kxString());
    if (props)
        for (uint32_t i = 0; i < INSPECTION_STRINGS; ++i)
        {
            char key[16];
            std::snprintf(key, sizeof key, "Anim%02u", i);
            props->DeclareString("ANIM", key, &m_inspection[i], wpFLAG_LABEL, "Animation listed in playlist");
        }
    if (!m_bankReference)
    {
        geMotionManager::AddRef();
        m_bankReference = true;
    }
}

void sanCoAnimPlayList::Release()
{
    weComponent::Release();
    if (m_bankReference)
    {
        geMotionManager::Release();
        m_bankReference = false;
    }
}

bool sanCoAnimPlayList::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (s_BareBlockFollows(stream)) // as earlier builds wrote it
        return weComponent::Serialize(stream, version);
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           weComponent::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}

sbCoSimplePosition* sanCoAnimPlayList::PositionComponent() const
{
    return dynamic_cast<sbCoSimplePosition*>(m_position);
}

sgActor* sanCoAnimPlayList::GetActor() const
{
    sgINode* node = m_node;
    if (!node)
        if (sbCoSimplePosition* position = PositionComponent())
            node = position->GetNode();
    return node && node->IsKindOf(sgCLASS_ACTOR) ? static_cast<sgActor*>(node) : nullptr;
}

void sanCoAnimPlayList::StartOnActor()
{
    sgActor* actor = GetActor();
    if (!actor || !m_current || !m_currentMotion)
        return;
    // The actor's layer holds only what the current entry plays: the entry before fades out from
    // its frozen pose over the new entry's blend time.
    const float blend = std::isfinite(m_current->blendTime) && m_current->blendTime > 0.0f ? m_current->blendTime : 0.0f;
    actor->StopMotion(0, blend);
    // The actor's layer has no held variants of its modes: a motion played once stays on its last
    // frame when nothing follows, and the play list keeps a held entry current (LayerFinished). A
    // repeating entry is queued once per repeat.
    switch (m_current->playMode)
    {
    case sanPLAY_LOOP: actor->PlayMotion(0, m_currentMotion, blend, motPLAY_LOOP); break;
    case sanPLAY_SPECIAL: actor->PlayMotion(0, m_currentMotion, blend, motPLAY_ONCE_NO_HOLD); break;
    case sanPLAY_REPEAT:
    case sanPLAY_REPEAT_QUIET:
        for (int32_t i = 0; i < std::max(1, m_repeatsLeft); ++i)
            actor->PlayMotion(0, m_currentMotion, i == 0 ? blend : 0.0f, motPLAY_ONCE);
        break;
    default: actor->PlayMotion(0, m_currentMotion, blend, motPLAY_ONCE); break; // held at its end
    }
}

void sanCoAnimPlayList::EvalActor()
{
    if (sgActor* actor = GetActor())
        actor->Eval(m_evalFlag != 0);
}

void sanCoAnimPlayList::Queue(sanAnimEntry* entry, sgINode* node)
{
    if (!entry)
        return;
    if (m_inspection.size() != INSPECTION_STRINGS)
        m_inspection.assign(INSPECTION_STRINGS, kxString());
    m_nodes.push_back(node);
    m_queue.push_back(entry);
    if (node && node->IsKindOf(sgCLASS_ACTOR))
        static_cast<sgActor*>(node)->SetMotionEventHandler(nullptr);
    kxString path;
    path.Format("Data/Gfx/Anim/%s.anim", entry->file.GetText());
    path.MakeLower();
    const bool dummyRoot = node && node->GetName().Find(SHARED_BANK_MARK) >= 0;
    // The motion drives the root node, unless it is a dummy root: a dummy stays where its entity is.
    if (auto* root = dynamic_cast<sgNode*>(node))
        root->SetMotionEnabled(!dummyRoot);
    motActorMotionBank* shared = geMotionManager::GetBank();
    if ((dummyRoot || entry->rootMotion) && shared)
    {
        entry->motion = shared->Get(path);
        entry->motion->SetRootInPlace(true);
    }
    else
    {
        entry->motion = geMotionManager::GetMotionBank().Get(path);
        entry->motion->SetRootInPlace(false);
    }
    entry->motion->SetFrameRate(motActorMotion::DEFAULT_RATE * entry->speed);
    if (m_queue.size() == 1 && !m_current)
        m_advance = 1; // the next dispatch starts it
    else
        RefreshInspection();
}

sanAnimEntry* sanCoAnimPlayList::GetEntry(uint32_t index) const
{
    if (m_current)
    {
        if (index == 0)
            return m_current;
        --index;
    }
    return index < m_queue.size() ? m_queue[index] : nullptr;
}

float sanCoAnimPlayList::MotionLengthMs() const
{
    if (!m_currentMotion)
        return 0.0f;
    const float ms = m_currentMotion->GetEndMs();
    return std::isfinite(ms) && ms > 0.0f ? ms : 0.0f;
}

bool sanCoAnimPlayList::LayerFinished() const
{
    if (!m_current || !m_currentMotion)
        return !m_queue.empty();
    if (m_current->playMode == sanPLAY_LOOP)
        return false; // loops play until stopped
    if (m_clock - m_motionStart < MotionLengthMs())
        return false;
    // A held motion stays on its last frame until another one follows.
    return !(m_current->hold && m_queue.empty());
}

void sanCoAnimPlayList::Stop()
{
    // The actor's layer holds only the current entry's motion (StartOnActor), so moving on is the
    // dispatch itself: it replaces or stops what the actor plays, whatever repeats were left.
    m_advance = 1;
    Dispatch();
}

void sanCoAnimPlayList::Clear()
{
    m_queue.clear();
    m_nodes.clear();
    Stop();
}

void sanCoAnimPlayList::Dispatch()
{
    if (!m_advance && !LayerFinished())
        return;
    if (m_advance)
        m_advance = 0;
    else if ((m_current && (m_current->playMode == sanPLAY_REPEAT || m_current->playMode == sanPLAY_REPEAT_QUIET)) &&
             m_repeatsLeft > 1)
    {
        --m_repeatsLeft;
        m_motionStart += MotionLengthMs();
        RefreshInspection();
        return;
    }
    sgActor* const before = GetActor();
    const bool wasPlaying = m_current != nullptr;
    m_current = nullptr;
    m_currentMotion.reset();
    m_node = nullptr;
    if (!m_queue.empty())
    {
        m_current = m_queue.front();
        m_queue.pop_front();
        m_repeatsLeft = (m_current->playMode == sanPLAY_REPEAT || m_current->playMode == sanPLAY_REPEAT_QUIET)
                            ? std::max(1, m_current->repeatCount)
                            : 0;
        m_loopCount = 0;
        m_nextLoopTime = 0.0f;
        m_currentMotion = m_current->motion;
        if (!m_nodes.empty())
        {
            m_node = m_nodes.front();
            m_nodes.pop_front();
        }
        if (!m_currentMotion)
        {
            // Nothing to play: back to idle.
            m_current = nullptr;
            m_queue.clear();
            m_nodes.clear();
        }
    }
    if (m_current)
    {
        m_entryTime = 0.0f;
        m_motionStart = m_clock;
        float ms = m_currentMotion->GetDurationMs();
        if (m_current->playMode == sanPLAY_LOOP)
            ms = LOOP_DURATION_MS;
        else if (m_current->playMode == sanPLAY_REPEAT)
            ms = static_cast<float>(m_current->repeatCount) * m_currentMotion->GetDurationMs();
        m_current->expectedDuration = std::max(1.0f, ms * 0.001f);
        StartOnActor();
    }
    else if (wasPlaying && before)
        before->StopMotion(0, motPlaylist::NO_BLEND); // the drawn body keeps its last pose
    RefreshInspection();
}

void sanCoAnimPlayList::FormatEntry(kxString& out, const sanAnimEntry* entry, bool current) const
{
    out = "";
    if (!entry)
        return;
    char letter = 'H';
    int32_t count = 1;
    switch (entry->playMode)
    {
    case sanPLAY_LOOP:
        letter = 'L';
        count = current ? static_cast<int32_t>(m_loopCount) : 1;
        break;
    case sanPLAY_REPEAT:
        letter = 'R';
        count = current ? m_repeatsLeft : entry->repeatCount;
        break;
    case sanPLAY_SPECIAL: letter = 'P'; break;
    case sanPLAY_REPEAT_QUIET: return;
    default: break;
    }
    out.Format("%c %d %s", letter, count, entry->file.GetText());
}

void sanCoAnimPlayList::RefreshInspection()
{
    if (m_inspection.size() != INSPECTION_STRINGS)
        m_inspection.assign(INSPECTION_STRINGS, kxString());
    for (uint32_t i = 0; i < INSPECTION_STRINGS; ++i)
        FormatEntry(m_inspection[i], GetEntry(i), m_current && i == 0);
}

void sanCoAnimPlayList::MoveDrawnNode(float fromMs, float toMs)
{
    if (!m_node || !m_currentMotion)
        return;
    const mmPnt3<float> a = m_currentMotion->GetRootTranslationAtFrame(m_currentMotion->MsToFrame(fromMs));
    const mmPnt3<float> b = m_currentMotion->GetRootTranslationAtFrame(m_currentMotion->MsToFrame(toMs));
    const mmPnt3<float> travel(b.x - a.x, b.y - a.y, b.z - a.z);
    if (travel.x == 0.0f && travel.y == 0.0f && travel.z == 0.0f)
        return;
    mmMatrix44 local = m_node->GetLocalMatrix();
    mmPnt3<float> moved;
    mmTransformPoint(moved, local, travel);
    if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || !std::isfinite(moved.z))
        return;
    local.SetTranslation(moved);
    m_node->SetLocalMatrix(local);
}

void sanCoAnimPlayList::ResetDrawnNode()
{
    if (sbCoSimplePosition* position = PositionComponent())
        if (sgINode* node = position->GetNode())
        {
            sbSPosition pose;
            position->GetPosition(pose);
            mmMatrix44 matrix;
            sbCoSimplePosition::s_BuildNodeMatrix(matrix, pose.position, pose.rotation);
            node->SetLocalMatrix(matrix);
        }
}

// The entry plays again from its start on the actor (its layer restarted, without a fade), as the
// actor's clock never goes back.
void sanCoAnimPlayList::JumpToStart()
{
    if (!m_current && m_advance)
        Dispatch(); // an entry queued into an idle list starts at once
    if (!m_current || !m_currentMotion)
        return;
    m_clock = m_currentMotion->GetStartMs();
    m_entryTime = m_clock * 0.001f;
    m_motionStart = 0.0f;
    m_nextLoopTime = 0.0f;
    if (sgActor* actor = GetActor())
    {
        // The entry again from its start, without a fade.
        actor->StopMotion(0, motPlaylist::NO_BLEND);
        StartOnActor();
        if (actor->GetPlaylist() && !actor->GetPlaylist()->IsEmpty())
            actor->GetPlaylist()->GetLayer(0).Begin()->blendTime = 0.0f;
        actor->SetTime(actor->GetTime());
    }
    Dispatch();
    EvalActor();
}

void sanCoAnimPlayList::JumpToEnd()
{
    if (!m_current && m_advance)
        Dispatch(); // an entry queued into an idle list starts at once
    if (!m_current || !m_currentMotion)
        return;
    m_clock = m_currentMotion->GetEndMs();
    m_entryTime = m_clock * 0.001f;
    m_motionStart = 0.0f;
    m_nextLoopTime = 0.0f;
    if (sgActor* actor = GetActor())
        actor->SetTime(actor->GetTime() + m_currentMotion->GetEndMs() - m_currentMotion->GetStartMs());
    Dispatch();
    EvalActor();
}

void sanCoAnimPlayList::Update(const cglSFrameInfo* frame)
{
    // Entries are timed on the play list's own clock, with or without a drawn actor: the player drops
    // an entry when it ends here, and tasks wait on that in runs that draw nothing (servers, tests).
    ++m_updates;
    const float dt = frame ? frame->dt : 0.0f;
    const float scale = frame && frame->clockScale > 0.0f ? frame->clockScale : 1.0f;
    const float t = std::isfinite(dt) && dt > 0.0f ? m_speed * scale * dt : 0.0f; // s
    const float previous = m_clock;
    m_clock += t * 1000.0f;
    if (m_current)
        m_entryTime += t;
    // Loops of the current entry.
    if (!m_current || m_current->playMode != sanPLAY_LOOP)
        m_nextLoopTime = 0.0f;
    else if (m_clock > m_nextLoopTime)
    {
        if (m_nextLoopTime != 0.0f)
        {
            ++m_loopCount;
            RefreshInspection();
        }
        m_nextLoopTime = previous + MotionLengthMs();
    }
    // Root motion moves the drawn node only; the player moves the simulated pose in the fixed step.
    if (m_current && m_currentMotion && m_currentMotion->IsRootInPlace())
    {
        m_rootMotionApplied = 1;
        const float length = MotionLengthMs();
        if (m_rootMotion && length > 0.0f)
        {
            float from = previous - m_motionStart, to = m_clock - m_motionStart;
            if (m_current->playMode == sanPLAY_LOOP)
            {
                from = std::fmod(std::max(0.0f, from), length);
                const float span = std::min(to - (previous - m_motionStart), length);
                to = from + span;
                if (to > length)
                {
                    MoveDrawnNode(from, length);
                    from = 0.0f;
                    to -= length;
                }
            }
            MoveDrawnNode(std::min(std::max(0.0f, from), length), std::min(std::max(0.0f, to), length));
        }
    }
    else
        m_rootMotionApplied = 0;
    if (m_node)
        m_rootMatrix = m_node->GetLocalMatrix();
    Dispatch();
    // The drawn actor follows the frame: its time never goes back. It advances by the frame rather
    // than taking the play list's clock, which a jump to an entry's start sets back.
    if (sgActor* actor = GetActor())
    {
        actor->SetTime(actor->GetTime() + t * 1000.0f);
        if (m_extraEvaluation)
            actor->RefreshSkin();
    }
    // A transform at its frame belongs to the simulation, which applied it from the motion data.
    if (m_current && m_currentMotion)
    {
        const float frameNow = m_currentMotion->MsToFrame(m_clock - m_motionStart);
        const uint32_t whole = frameNow >= 4294967040.0f ? 0xFFFFFFFFu : frameNow > 0.0f ? static_cast<uint32_t>(frameNow) : 0u;
        if (m_current->IsTransformFrameReached(whole))
            m_current->transformFrame = -1;
    }
    EvalActor();
}
