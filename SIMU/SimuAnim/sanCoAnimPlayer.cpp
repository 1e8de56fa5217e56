/*
 * Runs each animation twice: a simulated playback that moves the entity's pose in the fixed step,
 * and a drawn one handed to the play list. PlayTag and PlayDescriptor queue the simulated playback
 * at once and send the drawn one out as a request, while PlayAnim makes the entry that the play
 * list refers to. StepSimulation spends the step's time on m_simulated, and Update deletes an
 * entry once the play list has moved past it. SetTransformAtFrame must come before the play call,
 * because the next animation started takes the stored transform.
 */
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldEntity/weComponentCast.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "GRAPHIC/GraphicElement/geMotionManager.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Motion/motPlayEntry.h"
#include "KXLIB/Motion/motPlaylist.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "SIMU/SimuAnim/sanAnimHooks.h"
#include "SIMU/SimuAnim/sanCoAnimPlayList.h"
#include "SIMU/SimuAnim/sanMotionCache.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr const char* RESET_TAG = "wait1";
constexpr float RESET_FADE_MS = 100.0f; // the reset pose fades out over this
constexpr float SIM_RATE = motActorMotion::DEFAULT_RATE; // frames per second of the simulated playback

// Request ids made without a synchroniser: a process-wide counter from 1 that skips 0.
int32_t NextLocalRequestId()
{
    static int32_t counter = 0;
    // Zero is left out because m_localPending and the play methods use it for "no request".
    if (++counter == 0)
        ++counter;
    return counter;
}

// The length of a motion played at the speed, ms; 0 for a motion without keys or a broken one.
float LengthMs(const motActorMotion* motion)
{
    if (!motion)
        return 0.0f;
    // At 30 frames per second a motion ending at frame 45 lasts 1500 ms. The play list's speed and
    // the frame's clock scale have no part in this, so the simulated length depends on the motion
    // alone.
    const float ms = motion->GetEndFrame() * 1000.0f / SIM_RATE;
    return std::isfinite(ms) && ms > 0.0f ? ms : 0.0f;
}
} // namespace

sanCoAnimPlayer::~sanCoAnimPlayer()
{
    // The synchroniser may still hold requests that name this player, so they are withdrawn before
    // anything is freed.
    sanHookAnimForget(this);
    for (sanAnimEntry* entry : m_entries)
        delete entry;
}

void sanCoAnimPlayer::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    m_entity = entity;
    const uint16_t type = entity ? entity->GetType() : 0;
    const bool unit = type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE || type == sbENTITY_CIVIL;
    const uint32_t slots = unit ? UNIT_TAG_SLOTS : OTHER_TAG_SLOTS;
    UnbindTags(); // a second Init binds the new table
    // The slots need their final number before BindTags runs, since the property set is given the
    // address of each slot's fields.
    m_tags.assign(slots, sanSAnimDscr());
    m_entryIds.reserve(slots);
    m_entries.reserve(slots);
    m_boundProps = props;
    BindTags();
    weComponent::Init(entity, props, typeId);
}

namespace
{
// The keys of one slot of the tag table (index from 0; the keys count from 01).
struct SlotKeys
{
    char tag[32], file[32], flag[32];
    // Slot 0 gives "Anim01__TAG" (two underscores in this key only) and slot 9 gives
    // "Anim10_FileName". BindTags and UnbindTags both build their keys here, so what was declared
    // is what gets removed. Even a ten-digit number fits in the 32 bytes.
    explicit SlotKeys(size_t i)
    {
        std::snprintf(tag, sizeof tag, "Anim%02u__TAG", static_cast<unsigned>(i + 1));
        std::snprintf(file, sizeof file, "Anim%02u_FileName", static_cast<unsigned>(i + 1));
        std::snprintf(flag, sizeof flag, "Anim%02u_Flag", static_cast<unsigned>(i + 1));
    }
};
} // namespace

void sanCoAnimPlayer::BindTags()
{
    if (!m_boundProps)
        return;
    // Kept and bound to the slots: scripts and tools read and change a tag through the entity's set
    // while the entity plays, and the set saves them with the entity.
    for (size_t i = 0; i < m_tags.size(); ++i)
    {
        const SlotKeys keys(i);
        m_boundProps->DeclareString("ANIM_PLAYER", keys.tag, &m_tags[i].tag, wpFLAG_KEPT,
                                    "Tag of the animation. Can be : WAIT1, WAIT2, WAIT3, WALK, RUN, ATTACKFIRE, "
                                    "ATTACKFIRE_UP, ATTACKFIRE_DOWN, ATTACKFIRE_CLOCHE, FAINT, REPAIR, BREAKWINDOW, "
                                    "BREAKDOOR, CARRYWALK, CARRIEDWALK, UNMOUNT (for canon), HOLD (for canon), DEPLOY "
                                    "(for canon), WAITDEPLOY (for canon), SENSE_VICTIM, EXTRICATE_START, EXTRICATE");
        m_boundProps->DeclareString("ANIM_PLAYER", keys.file, &m_tags[i].file, wpFLAG_KEPT, "Animation filename");
        // A number (0 to 3) in the class files: the enumeration form would read only names.
        m_boundProps->DeclareU32("ANIM_PLAYER", keys.flag, &m_tags[i].flags, wpFLAG_KEPT,
                                 "Animation flag (loop, hold, ...)");
    }
}

// Works out the keys from the current number of slots, so it must run before m_tags changes size.
// It also clears m_boundProps, which makes a second call do nothing.
void sanCoAnimPlayer::UnbindTags()
{
    if (!m_boundProps)
        return;
    for (size_t i = 0; i < m_tags.size(); ++i)
    {
        const SlotKeys keys(i);
        m_boundProps->RemoveProperty("ANIM_PLAYER", keys.tag);
        m_boundProps->RemoveProperty("ANIM_PLAYER", keys.file);
        m_boundProps->RemoveProperty("ANIM_PLAYER", keys.flag);
    }
    m_boundProps = nullptr;
}

void sanCoAnimPlayer::SetAnimTags(const kxVector<sanSAnimDscr>& tags)
{
    // The kept keys are bound to the slots: a table of another size is bound again before the copy.
    if (tags.size() != m_tags.size())
    {
        // Put aside because UnbindTags clears m_boundProps, and BindTags needs it again for the
        // new slots.
        wpPropertySet* props = m_boundProps;
        UnbindTags();
        m_tags.assign(tags.size(), sanSAnimDscr());
        m_boundProps = props;
        BindTags();
    }
    // Copying into existing slots keeps their addresses, so the bound keys show the new values
    // without being declared again.
    for (size_t i = 0; i < tags.size(); ++i)
        m_tags[i] = tags[i];
}

void sanCoAnimPlayer::Release()
{
    sanHookAnimForget(this);
    UnbindTags(); // the slots stop backing the entity's keys
    weComponent::Release();
    // The entries are not deleted here: they stay owned by m_entries until the destructor or
    // another method deletes them.
    m_playList = nullptr;
    m_position = nullptr;
}

bool sanCoAnimPlayer::Serialize(kxStreamIO& stream, uint32_t version)
{
    // Before version 2 the component's block alone, as earlier builds wrote it at every version.
    if (version < 2 || s_BareBlockFollows(stream))
        return weComponent::Serialize(stream, version);
    // The chain stops at the first step that fails, so nothing after a failed tag or version is
    // read or written.
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           weComponent::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}

void sanCoAnimPlayer::s_MakeAnimPath(kxString& out, const kxString& file)
{
    // "walk" becomes "Data\Gfx\Anim\walk.anim". The play list builds its own path for the same
    // file, with forward slashes and in lower case, so a change of folder must be made in both
    // places.
    out.Format("Data\\Gfx\\Anim\\%s.anim", file.GetText());
}

bool sanCoAnimPlayer::FindAnimTag(const char* tag, sanSAnimDscr& out) const
{
    // Cleared before the search, so a miss leaves an empty file name; ReferenceOrigin and the skin
    // resets test for that instead of the result.
    out = sanSAnimDscr();
    if (!tag || !*tag)
        return false;
    // Case is ignored and the first match wins, so of two slots with the same tag the later one is
    // never found. Slots without a tag are passed over.
    for (const sanSAnimDscr& d : m_tags)
        if (!d.tag.IsEmpty() && d.tag.EqualsNoCase(tag))
        {
            out = d;
            return true;
        }
    return false;
}

void sanCoAnimPlayer::ReportMissingTag(const char* tag) const
{
    if (m_entity)
        kxERROR(kxERR_FAILED, "AnimTag '%s' not found\nin entity '%s'(%d)", tag ? tag : "",
                m_entity->GetName().GetText(), static_cast<int32_t>(m_entity->GetUID()));
    else
        kxERROR(kxERR_FAILED, "AnimTag '%s' not found\nin entity (%d)", tag ? tag : "",
                static_cast<int32_t>(m_ownerUID));
}

// Hands the request to the synchroniser when there is one. Otherwise it is only remembered here, a
// newer play replacing the one before, and the drawn animation does not start.
int32_t sanCoAnimPlayer::Request(int32_t mode, const sanSAnimDscr* descriptor)
{
    if (sanHasAnimHooks())
        return sanHookAnimRequest(this, mode, descriptor, nullptr, nullptr);
    // No synchroniser: nothing will start the request; it stays pending here.
    const int32_t id = NextLocalRequestId();
    if (mode == sanANIM_REQUEST_CANCEL)
    {
        m_localPending = 0;
        m_localPendingAnim = sanSAnimDscr();
        // Without a synchroniser the cancel takes effect at once, and it uses up an id like a play
        // does.
        ClearQueue();
    }
    else
    {
        m_localPending = id;
        m_localPendingAnim = descriptor ? *descriptor : sanSAnimDscr();
    }
    return id;
}

int32_t sanCoAnimPlayer::PlayTag(const char* tag, float value)
{
    sanSAnimDscr found;
    if (!FindAnimTag(tag, found))
    {
        ReportMissingTag(tag);
        return 0;
    }
    m_requested = found;
    m_requestedValue = value;
    // The simulated playback starts here whatever the display does, so the pose never waits for
    // the request to be carried out. The value is only recorded; the request carries the
    // descriptor alone.
    Simulate(found);
    return Request(sanANIM_REQUEST_PLAY, &found);
}

int32_t sanCoAnimPlayer::PlayDescriptor(const sanSAnimDscr& descriptor)
{
    m_requested = descriptor;
    m_requestedValue = START_BLEND_MS;
    Simulate(descriptor);
    return Request(sanANIM_REQUEST_PLAY, &descriptor);
}

// The simulated queue is emptied at once and the pose stays where the steps left it. m_simRoot and
// its origin are kept, so a later ResetSkin can still add the travel made so far.
int32_t sanCoAnimPlayer::CancelAnim()
{
    m_requested = sanSAnimDscr();
    m_requestedValue = 0.0f;
    m_simulated.clear();
    return Request(sanANIM_REQUEST_CANCEL, nullptr);
}

// Queues the drawn entry directly instead of making a request, so the result is an entry id, not a
// request id, and 0 when the tag or the file is missing.
int32_t sanCoAnimPlayer::PlayTagImmediate(const char* tag, float blendMs, sgINode* model)
{
    sanSAnimDscr found;
    if (!FindAnimTag(tag, found))
    {
        ReportMissingTag(tag);
        return 0;
    }
    // Runs before PlayAnim, so the simulated animation takes the pending transform and not the
    // drawn entry.
    Simulate(found);
    return PlayAnim(found, blendMs, model);
}

bool sanCoAnimPlayer::MotionExists(const kxString& path) const
{
    // The bank is asked first, so a motion it already holds needs no look at the disk.
    return geMotionManager::GetMotionBank().Find(path) || kxFileExists(path, true);
}

// Null for a missing animation, which Simulate, ReferenceOrigin and ResetDrawnSkeleton each take
// as nothing to do. No error is reported here; PlayAnim does that.
std::shared_ptr<motActorMotion> sanCoAnimPlayer::LoadMotion(const kxString& file) const
{
    kxString path;
    s_MakeAnimPath(path, file);
    if (!MotionExists(path))
        return nullptr;
    return geMotionManager::GetMotionBank().Get(path);
}

void sanCoAnimPlayer::ReferenceOrigin(mmMatrix44& out, const char* referenceAnim) const
{
    // Identity stays the answer when there is no reference, so the transform is then applied
    // without an origin of its own. The name given is a file, not a tag, and a named file that is
    // missing does not fall back on "wait1".
    out.SetIdentity();
    sanSAnimDscr reference;
    if (referenceAnim && *referenceAnim)
        reference.file = referenceAnim;
    else
        (void)FindAnimTag(RESET_TAG, reference);
    if (reference.file.IsEmpty())
        return;
    if (std::shared_ptr<motActorMotion> motion = LoadMotion(reference.file))
        motion->EvalNodeAtFrame(out, motActorMotion::ROOT_BONE, 0.0f);
}

int32_t sanCoAnimPlayer::PlayAnim(const sanSAnimDscr& descriptor, float blendMs, sgINode* model)
{
    kxString path;
    s_MakeAnimPath(path, descriptor.file);
    if (!MotionExists(path))
    {
        if (m_entity)
            kxERROR(kxERR_FAILED, "Anim '%s' not found\nEntity '%s'(%d)", path.GetText(), m_entity->GetName().GetText(),
                    static_cast<int32_t>(m_entity->GetUID()));
        else
            kxERROR(kxERR_FAILED, "Anim '%s' not found\nEntity (%d)", path.GetText(), static_cast<int32_t>(m_ownerUID));
        return 0;
    }
    auto* entry = new sanAnimEntry;
    entry->file = descriptor.file;
    entry->tag = descriptor.tag;
    entry->blendTime = blendMs;
    const std::shared_ptr<motActorMotion> motion = geMotionManager::GetMotionBank().Get(path);
    // Kept for ResetDrawnSkeleton, which puts the root bone back at this origin.
    motion->EvalNodeAtFrame(m_rootOrigin, motActorMotion::ROOT_BONE, 0.0f);
    if (m_transformFrame != -1)
    {
        mmMatrix44 origin;
        ReferenceOrigin(origin, m_referenceAnim.IsEmpty() ? nullptr : m_referenceAnim.GetText());
        entry->SetTransform(m_transformFrame, m_transform, origin);
        m_transformFrame = -1;
    }
    entry->rootMotion = descriptor.rootMotion != 0 ? 1 : 0;
    // Flag 0 plays once, 1 plays once and holds, 2 loops, and 3 loops with hold set. Any other
    // value plays once without hold. Simulate reads the flags the same way and must be changed
    // together with this.
    entry->playMode = (descriptor.flags == 2 || descriptor.flags == 3) ? sanPLAY_LOOP : sanPLAY_ONCE;
    entry->hold = (descriptor.flags == 1 || descriptor.flags == 3) ? 1 : 0;
    entry->entryId = ++m_entryCounter;
    // Ids and entries are pushed in the same order, so the fronts of both lists belong to the same
    // animation. Update and DeleteOldest rely on that.
    m_entryIds.push_back(static_cast<uint32_t>(entry->entryId));
    // The given model wins over the position's node. Without a play list the entry is still
    // recorded, and the next Update finds nothing playing and deletes it.
    if (m_playList)
        m_playList->Queue(entry, model ? model : PositionComponent() ? PositionComponent()->GetNode() : nullptr);
    m_entries.push_back(entry);
    PlayAnimSound(descriptor);
    return entry->entryId;
}

void sanCoAnimPlayer::PlayAnimSound(const sanSAnimDscr& descriptor)
{
    const msSoundDatabase* database = msSoundDatabase::s_Get();
    if (!database)
        return;
    kxString label;
    // The tag is tried as the sound's name first, then the file's title. When the database knows
    // neither, the method returns and a sound already looping goes on.
    if (database->FindElement(descriptor.tag.GetText()))
        label = descriptor.tag;
    else
    {
        kxString title;
        kxGetFileTitle(title, descriptor.file);
        if (database->FindElement(title.GetText()))
            label = title;
        else
            return;
    }
    auto* sound = m_entity ? weComponentCast<snwSound3DObject>(m_entity->GetComponent(weCOMP_SNW_SOUND3D_OBJECT)) : nullptr;
    if (!sound)
        return;
    // Remembered so that StopAnimSound can end the loop without looking the component up again.
    m_animSound = sound;
    if (label.IsEmpty())
        sound->StopLoopedSounds();
    else
        sound->PlaySound(label.GetText(), true);
}

void sanCoAnimPlayer::StopAnimSound()
{
    if (m_animSound)
        m_animSound->StopLoopedSounds();
    m_animSound = nullptr;
}

// The play list lets go of its entries first, because it holds plain pointers to what is deleted
// next. The simulated queue is left alone; CancelAnim empties that one itself.
void sanCoAnimPlayer::ClearQueue()
{
    if (m_playList)
        m_playList->Clear();
    for (sanAnimEntry* entry : m_entries)
        delete entry;
    m_entries.clear();
    m_entryIds.clear();
    StopAnimSound();
    m_currentRequest = 0;
}

// The play list must no longer refer to the front entry when this is called. The id goes with it,
// which keeps the two lists in step.
void sanCoAnimPlayer::DeleteOldest()
{
    if (m_entries.empty())
        return;
    delete m_entries.front();
    m_entries.erase(m_entries.begin());
    if (!m_entryIds.empty())
        m_entryIds.erase(m_entryIds.begin());
}

void sanCoAnimPlayer::DropCurrent()
{
    if (!m_simulated.empty())
        m_simulated.pop_front();
    // With A playing and B queued, the stop makes B current, so A is no longer at index 0 and the
    // second branch deletes it. With A queued into an idle list, the stop only starts A, and the
    // first branch has to stop it again.
    if (m_playList)
        m_playList->Stop();
    if (m_playList && !m_entries.empty() && m_playList->GetEntry(0) == m_entries.front())
    {
        // The oldest entry had not started yet and the stop made it current: the play list leaves
        // it before it is deleted, so that it never plays an entry that is gone.
        m_playList->Stop();
        DeleteOldest();
    }
    else if (!m_entries.empty())
    {
        // The oldest animation has ended: deleted at once rather than by the next Update, with the
        // same outcome (no current request).
        DeleteOldest();
        m_currentRequest = 0;
    }
    StopAnimSound();
}

int32_t sanCoAnimPlayer::GetCurrentRequest() const
{
    if (sanHasAnimHooks())
    {
        // A pending request goes before the one playing. A pending cancel also answers 0, so the
        // current request is returned then; HasPendingRequest tells the two cases apart.
        if (const int32_t pending = sanHookAnimPending(const_cast<sanCoAnimPlayer*>(this), nullptr, nullptr))
            return pending;
    }
    else if (m_localPending)
        return m_localPending;
    return m_currentRequest;
}

bool sanCoAnimPlayer::HasPendingRequest() const
{
    if (sanHasAnimHooks())
        return sanHookAnimHasPending(const_cast<sanCoAnimPlayer*>(this));
    return m_localPending != 0;
}

// Looks in the same order as GetCurrentRequest: pending first, then what the play list has at
// index 0. On false the output is unchanged when there is no current request, and emptied when
// there is one but no entry.
bool sanCoAnimPlayer::GetCurrentAnimTag(kxString& out) const
{
    kxString tag;
    if (sanHasAnimHooks())
    {
        if (sanHookAnimPending(const_cast<sanCoAnimPlayer*>(this), &tag, nullptr))
        {
            out = tag;
            return true;
        }
    }
    else if (m_localPending)
    {
        out = m_localPendingAnim.tag;
        return true;
    }
    if (m_currentRequest == 0)
        return false;
    const sanAnimEntry* entry = m_playList ? m_playList->GetEntry(0) : nullptr;
    if (!entry)
    {
        out = "";
        return false;
    }
    out = entry->tag;
    return true;
}

// Only stores the values, so a second call before the next play replaces the first. A frame of -1
// means no transform, and a null reference selects the first pose of "wait1".
void sanCoAnimPlayer::SetTransformAtFrame(int32_t frame, const mmMatrix44& transform, const char* referenceAnim)
{
    m_transformFrame = frame;
    m_transform = transform;
    m_referenceAnim = referenceAnim ? referenceAnim : "";
}

// Touches only what is drawn; unlike ResetSkin it leaves the simulated pose as it is.
void sanCoAnimPlayer::ResetDrawnSkin(const char* tag)
{
    if (m_playList)
        m_playList->ResetDrawnNode();
    sanSAnimDscr pose;
    (void)FindAnimTag(tag && *tag ? tag : RESET_TAG, pose);
    // An unknown tag leaves the file empty, and the null passed on then selects "wait1".
    ResetDrawnSkeleton(pose.file.IsEmpty() ? nullptr : pose.file.GetText());
}

void sanCoAnimPlayer::ResetDrawnSkeleton(const char* file)
{
    sgActor* actor = m_playList ? m_playList->GetActor() : nullptr;
    if (!actor)
        return; // nothing drawn with bones
    // The root bone back at the origin of the animation last started.
    if (sgINode* root = actor->GetRootBone())
    {
        mmPnt3<float> origin;
        m_rootOrigin.GetTranslation(origin);
        root->SetLocalPosition(origin);
    }
    // The skeleton takes the first pose of the file (null: the tag "wait1"), which then fades out over
    // 100 ms. The actor's layer queues behind what plays, so it is emptied first, and its clock is set
    // so that the pose is current before the stop fades it.
    sanSAnimDscr pose;
    if (file && *file)
        pose.file = file;
    else
        (void)FindAnimTag(RESET_TAG, pose);
    const std::shared_ptr<motActorMotion> motion = pose.file.IsEmpty() ? nullptr : LoadMotion(pose.file);
    if (!motion)
        return;
    actor->StopMotion(0, motPlaylist::NO_BLEND);
    actor->PlayMotion(0, motion, 0.0f, motPLAY_ONCE);
    actor->SetTime(actor->GetTime());
    actor->StopMotion(0, RESET_FADE_MS);
    actor->Eval(m_evalFlag != 0);
}

// Only the drawn playback jumps; the simulated one keeps its time.
void sanCoAnimPlayer::JumpToStart()
{
    if (m_playList)
        m_playList->JumpToStart();
}

void sanCoAnimPlayer::JumpToEnd()
{
    if (m_playList)
        m_playList->JumpToEnd();
}

void sanCoAnimPlayer::JumpPendingToStart()
{
    sanHookAnimSetJump(this, sanANIM_JUMP_START);
}

void sanCoAnimPlayer::JumpPendingToEnd()
{
    if (!m_simulated.empty())
    {
        // The last element is the latest animation queued. Its time is set to the end without
        // stepping through it, so its root travel is not applied to the pose. When it plays once,
        // the next step passes over it without using time, or holds it if it is held and alone.
        SimulatedAnim& anim = m_simulated.back();
        anim.playedMs = LengthMs(anim.motion.get());
        anim.transformFrame = -1; // passed over
    }
    sanHookAnimSetJump(this, sanANIM_JUMP_END);
}

void sanCoAnimPlayer::SetEvalFlag(bool on)
{
    m_evalFlag = on ? 1 : 0;
    if (m_playList)
        m_playList->SetEvalFlag(on);
}

void sanCoAnimPlayer::PreloadTag(const char* tag)
{
    sanSAnimDscr found;
    // Unlike the play methods, an unknown tag is passed over without a report.
    if (!FindAnimTag(tag, found))
        return;
    if (sanMotionCache* cache = sanMotionCache::s_Get())
    {
        kxString path;
        s_MakeAnimPath(path, found.file);
        cache->Add(path);
    }
}

void sanCoAnimPlayer::Update(const cglSFrameInfo*)
{
    ++m_updates;
    if (m_entryIds.empty())
    {
        m_currentRequest = 0;
        return;
    }
    // Index 0 is the first queued entry while the list is idle, so an entry that has not started
    // yet counts as current and is kept.
    const sanAnimEntry* current = m_playList ? m_playList->GetEntry(0) : nullptr;
    const uint32_t oldest = m_entryIds.front();
    if ((current && current->entryId == 0) || (!current && oldest == 0))
        return;
    if (current && oldest == static_cast<uint32_t>(current->entryId))
        return; // still playing
    // With entries 4 and 5 and the play list on 5, entry 4 is deleted here. At most one goes per
    // update, so several ended entries take several updates.
    DeleteOldest(); // the oldest animation has ended
    m_currentRequest = 0;
}

// A position set in m_position wins, then the entity position, then the simple position. The
// lookup is not stored, so it is repeated while m_position is null.
sbCoSimplePosition* sanCoAnimPlayer::PositionComponent() const
{
    if (m_position)
        return weComponentCast<sbCoSimplePosition>(m_position);
    if (!m_entity)
        return nullptr;
    weComponent* position = m_entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!position)
        position = m_entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return weComponentCast<sbCoSimplePosition>(position);
}

// ---- The simulation side -------------------------------------------------------------------------

void sanCoAnimPlayer::Simulate(const sanSAnimDscr& descriptor)
{
    SimulatedAnim anim;
    anim.motion = LoadMotion(descriptor.file);
    if (!anim.motion)
        return; // reported when the display plays it
    anim.loop = descriptor.flags == 2 || descriptor.flags == 3;
    anim.hold = descriptor.flags == 1 || descriptor.flags == 3;
    anim.rootMotion = descriptor.rootMotion != 0;
    if (m_transformFrame != -1)
    {
        anim.transformFrame = m_transformFrame;
        anim.transform = m_transform;
        ReferenceOrigin(anim.referenceOrigin, m_referenceAnim.IsEmpty() ? nullptr : m_referenceAnim.GetText());
        m_transformFrame = -1; // taken by this request
    }
    m_simulated.push_back(std::move(anim));
    // Only the first in the queue sets the root bone's start. One queued behind others gets it
    // when StepSimulation reaches it.
    if (m_simulated.size() == 1)
    {
        m_simRootOrigin = m_simulated.front().motion->GetRootTranslationAtFrame(0.0f);
        m_simRoot = m_simRootOrigin;
    }
}

// Plays one stretch that does not cross the motion's end; StepSimulation cuts a step at each end
// or loop before calling this.
void sanCoAnimPlayer::SimulateSpan(SimulatedAnim& anim, float fromMs, float toMs)
{
    const float toFrame = toMs * SIM_RATE * 0.001f;
    const mmPnt3<float> from = anim.motion->GetRootTranslationAtFrame(fromMs * SIM_RATE * 0.001f);
    const mmPnt3<float> to = anim.motion->GetRootTranslationAtFrame(toFrame);
    // Followed even for motions that do not carry the entity, because ResetSkin works out the
    // body's travel from it.
    m_simRoot = to;
    sbCoSimplePosition* position = PositionComponent();
    if (anim.rootMotion && position)
    {
        // The root bone's travel, in the entity's frame, moves the simulated pose.
        sbSPosition pose;
        position->GetPosition(pose);
        mmMatrix44 world;
        sbCoSimplePosition::s_BuildNodeMatrix(world, pose.position, pose.rotation);
        const mmPnt3<float> travel(to.x - from.x, to.y - from.y, to.z - from.z);
        mmPnt3<float> moved;
        // The matrix holds the pose's position as well as its rotation, so the result is the new
        // position itself: an unturned entity at x = 100 with a travel of 5 comes to 105.
        mmTransformPoint(moved, world, travel);
        // A motion whose travel overflows leaves the pose where it is.
        if ((travel.x != 0.0f || travel.y != 0.0f || travel.z != 0.0f) && std::isfinite(moved.x) &&
            std::isfinite(moved.y) && std::isfinite(moved.z))
        {
            pose.position = moved;
            position->Move(pose, false, 0);
        }
    }
    // Comes after the travel because it replaces the whole pose; in the other order the travel
    // would shift the new pose.
    ApplySimulatedTransform(anim, toFrame);
}

void sanCoAnimPlayer::ApplySimulatedTransform(SimulatedAnim& anim, float frame)
{
    // A float outside the range of uint32_t has no defined conversion, so the value is limited
    // first: 4294967040 is the largest float below 2^32, and negative or NaN frames give 0. With a
    // transform at frame 10, a span ending at 10.4 gives 10 and applies it, using the root bone at
    // 10.4.
    const uint32_t whole = frame >= 4294967040.0f ? 0xFFFFFFFFu : frame > 0.0f ? static_cast<uint32_t>(frame) : 0u;
    if (anim.transformFrame == -1 || whole < static_cast<uint32_t>(anim.transformFrame))
        return;
    // Cleared before the checks below, so the transform is tried once even when there is no
    // position or the result overflows.
    anim.transformFrame = -1;
    sbCoSimplePosition* position = PositionComponent();
    if (!position)
        return;
    // The new pose: the inverse of the root bone's transform at the frame, then the reference
    // origin, then the pending transform.
    mmMatrix44 root, inverse, partial, product;
    anim.motion->EvalNodeAtFrame(root, motActorMotion::ROOT_BONE, frame);
    // A root matrix that cannot be inverted counts as identity, so the origin and the pending
    // transform still apply. When the root equals the reference origin, the two cancel and the
    // pose becomes the pending transform itself.
    if (!inverse.SetInverse(root))
        inverse.SetIdentity();
    partial.SetProduct(anim.referenceOrigin, inverse);
    product.SetProduct(anim.transform, partial);
    geTransform transform;
    geMatrixToTransform(product, transform);
    for (float v : {transform.position.x, transform.position.y, transform.position.z, transform.angles.x,
                    transform.angles.y, transform.angles.z})
        if (!std::isfinite(v))
            return; // a transform that overflows leaves the pose where it is
    sbSPosition pose;
    position->GetPosition(pose);
    pose.position = transform.position;
    pose.rotation = transform.angles;
    position->Move(pose, false, 0);
}

void sanCoAnimPlayer::StepSimulation(const cglSFrameInfo* step)
{
    // Written as a negated comparison so that a NaN step is turned away as well.
    if (!step || !(step->dt > 0.0f))
        return;
    float remaining = step->dt * 1000.0f;
    while (remaining > 0.0f && !m_simulated.empty())
    {
        SimulatedAnim& anim = m_simulated.front();
        const float length = LengthMs(anim.motion.get());
        // A loop uses up the whole step and is never popped here, so animations behind it wait
        // until it is dropped or cancelled.
        if (anim.loop)
        {
            if (length <= 0.0f)
                break; // a looping motion without length plays nothing until dropped
            // Up to the loop's end, then from its start again; whole loops at once.
            float left = remaining;
            remaining = 0.0f;
            // With a length of 1000 ms, 900 played and a step of 2250, 100 goes to the loop's end,
            // 2000 to two whole loops, and 150 is left as the new played time.
            const float toEnd = length - anim.playedMs;
            if (left < toEnd)
            {
                SimulateSpan(anim, anim.playedMs, anim.playedMs + left);
                anim.playedMs += left;
                break;
            }
            SimulateSpan(anim, anim.playedMs, length);
            left -= toEnd;
            const float loops = std::floor(left / length);
            // Past 64 loops the travel is no longer added, but the line below still takes off all
            // the loops, so the played time stays under the length.
            for (float i = 0.0f; i < loops && i < 64.0f; i += 1.0f) // a step holds few loops
                SimulateSpan(anim, 0.0f, length);
            left -= loops * length;
            SimulateSpan(anim, 0.0f, left);
            anim.playedMs = left;
            break;
        }
        // Takes no more than is left of this motion, and the rest goes to the next one: with 40 ms
        // left here, a step of 100 gives the next animation 60. A motion of zero length is passed
        // without using time.
        const float span = std::min(remaining, std::max(0.0f, length - anim.playedMs));
        if (span > 0.0f)
            SimulateSpan(anim, anim.playedMs, anim.playedMs + span);
        anim.playedMs += span;
        remaining -= span;
        if (anim.playedMs < length)
            break;
        // Hold counts only for the last animation; one with a follower gives way at its end.
        if (anim.hold && m_simulated.size() == 1)
            break; // held on its last frame
        // When the queue runs empty, m_simRoot and its origin keep the values of the motion that
        // ended, so ResetSkin can still use its travel.
        m_simulated.pop_front();
        if (!m_simulated.empty())
        {
            m_simRootOrigin = m_simulated.front().motion->GetRootTranslationAtFrame(0.0f);
            m_simRoot = m_simRootOrigin;
        }
    }
}

void sanCoAnimPlayer::ResetSkin(const char* file)
{
    sbCoSimplePosition* position = PositionComponent();
    if (m_playList)
        m_playList->ResetDrawnNode();
    ResetDrawnSkeleton(file);
    if (!position)
        return;
    const mmPnt3<float> travel(m_simRoot.x - m_simRootOrigin.x, m_simRoot.y - m_simRootOrigin.y,
                               m_simRoot.z - m_simRootOrigin.z);
    // A second call finds no travel and leaves the position unchanged.
    m_simRoot = m_simRootOrigin; // the body is back at its origin
    sbSPosition pose;
    position->GetPosition(pose);
    mmMatrix44 rotation;
    // Built without a position, so the travel is only turned by the pose's rotation and then added
    // to the position below.
    sbCoSimplePosition::s_BuildNodeMatrix(rotation, mmPnt3<float>(0.0f, 0.0f, 0.0f), pose.rotation);
    mmPnt3<float> turned;
    mmTransformPoint(turned, rotation, travel);
    const mmPnt3<float> placed = pose.position + turned;
    if (!std::isfinite(placed.x) || !std::isfinite(placed.y) || !std::isfinite(placed.z))
        return;
    pose.position = placed;
    position->Move(pose, true, 0);
}
