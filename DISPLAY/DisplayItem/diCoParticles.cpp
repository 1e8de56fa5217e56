/*
 * Plays the particle effects of one entity, switching them on and off as its explosion or item
 * component reports events. Init fills a fixed set of diParticles slots and registers the
 * observers, Link then loads the particle files, and Release undoes both. Events come in through
 * static callbacks that receive the component as their user pointer. Each handler looks its effect
 * up by a fixed name, so an entity with no effect of that name ignores the event. For doors and
 * windows, some handlers first turn the effect's scene according to the side the acting entity
 * stands on.
 */
#include "DISPLAY/DisplayItem/diCoParticles.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
constexpr float HALF_PI = 1.5707963f;
constexpr float PI = 3.1415927f;
constexpr uint32_t MAX_TEXT = 4096;

// The full entity position wins over the simple one. A null entity, a missing component or one of
// another class all give null, so callers test only the result.
sbCoSimplePosition* PositionOf(const weEntity* entity)
{
    if (!entity)
        return nullptr;
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return dynamic_cast<sbCoSimplePosition*>(c);
}
} // namespace

diCoParticles::diCoParticles(sgGraphEngine* graph)
{
    // The graph is set on the diParticles class rather than on this object; a null graph leaves
    // the earlier setting in place.
    if (graph)
        diParticles::SetLevelGraph(graph);
}

diCoParticles::~diCoParticles()
{
    // Release empties all three, so a component already released is not released twice.
    if (!m_effects.empty() || m_item || m_explosion)
        diCoParticles::Release();
}

void diCoParticles::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    m_entity = entity;
    m_position = PositionOf(entity);
    m_common = entity ? dynamic_cast<sbCoCommunEntity*>(entity->GetComponent(weCOMP_SB_COMMUN_ENTITY)) : nullptr;
    m_effects.clear();
    for (uint32_t i = 0; i < EFFECT_COUNT; ++i)
    {
        // The slot index is handed to the effect. Setup comes before Link, which asks each effect
        // for its particle file.
        m_effects.push_back(std::make_unique<diParticles>(static_cast<int32_t>(i)));
        m_effects.back()->Setup(props, m_position, m_common);
    }
    if (!entity)
        return;
    if (auto* explosion = dynamic_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION)))
    {
        explosion->AddObserver(&s_OnExplode, this);
        m_explosion = explosion;
    }
    auto* item = dynamic_cast<sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM));
    // Doors register five observers, windows only the two smoke ones. m_doorEvents records which
    // set was taken, so that StopObserving removes exactly that set.
    if (item && (item->IsDoor() || item->IsWindow()))
    {
        m_item = item;
        m_doorEvents = item->IsDoor();
        if (m_doorEvents)
        {
            item->AddBackdraftObserver(this, &s_OnBackdraft);
            item->AddCrossingObserver(this, &s_OnSleepingStart);
            item->AddBurstObserver(this, &s_OnSleepingStop);
        }
        item->AddSmokeObserver(this, &s_OnExtraction);
        item->AddSmokeFlowObserver(this, &s_OnExtractionRate);
    }
}

void diCoParticles::StopObserving()
{
    // The entity releases its components in id order: one already gone is no longer in it, and its
    // observer list went with it.
    if (m_explosion && m_entity && m_entity->GetComponent(weCOMP_SAC_EXPLOSION) == m_explosion)
        m_explosion->RemoveObserver(&s_OnExplode, this);
    if (m_item && m_entity && m_entity->GetComponent(weCOMP_SAC_ITEM) == m_item)
    {
        if (m_doorEvents)
        {
            m_item->RemoveBackdraftObserver(this, &s_OnBackdraft);
            m_item->RemoveCrossingObserver(this, &s_OnSleepingStart);
            m_item->RemoveBurstObserver(this, &s_OnSleepingStop);
        }
        m_item->RemoveSmokeObserver(this, &s_OnExtraction);
        m_item->RemoveSmokeFlowObserver(this, &s_OnExtractionRate);
    }
    // Cleared even when the removal above was skipped, so a later call finds nothing left to
    // detach.
    m_explosion = nullptr;
    m_item = nullptr;
    m_doorEvents = false;
}

void diCoParticles::Release()
{
    weComponent::Release();
    UnloadEffects();
    m_effects.clear();
    // Needs m_entity to check that the observed components still exist, so the pointers are
    // cleared only afterwards.
    StopObserving();
    m_backdraftBase.reset();
    m_entity = nullptr;
    m_position = nullptr;
    m_common = nullptr;
}

void diCoParticles::Link(uint32_t ownerUID)
{
    weComponent::Link(ownerUID);
    // The load result is dropped on purpose: an effect that fails to load does not keep the
    // following ones from loading.
    for (auto& effect : m_effects)
        (void)effect->Load(effect->GetParticleFile());
    diParticles* sleeping = FindEffect("backdraft_sleeping");
    // The offset is applied only when the effect hangs somewhere other than its dedicated attach
    // point; the comparison ignores case.
    if (sleeping && sleeping->GetScene() &&
        kxStrICmp(sleeping->GetAttachPoint().GetText(), "Dum_backdraft_sleeping") != 0)
        sleeping->GetScene()->SetLocalPosition(mmPnt3<float>(0.0f, 0.0f, SLEEPING_DROP));
}

// The slots stay in m_effects, so this can run from diCoItem::Release and again from this
// component's own Release.
void diCoParticles::UnloadEffects()
{
    for (auto& effect : m_effects)
        effect->Unload();
}

void diCoParticles::UpdateParticles(float elapsedMs, double nowMs)
{
    for (auto& effect : m_effects)
        effect->UpdateParticles(elapsedMs, nowMs);
}

// Ignores case and returns the first match when names repeat. A null name is compared as an empty
// one, so it finds the first unnamed slot. The slot remains owned by m_effects: don't keep the
// pointer past Init or Release.
diParticles* diCoParticles::FindEffect(const char* name) const
{
    for (const auto& effect : m_effects)
        if (kxStrICmp(effect->GetName().GetText(), name ? name : "") == 0)
            return effect.get();
    return nullptr;
}

bool diCoParticles::HasNamedEffect() const
{
    for (const auto& effect : m_effects)
        if (!effect->GetName().IsEmpty())
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Events

void diCoParticles::OnExplode()
{
    if (diParticles* effect = FindEffect("explode"))
        effect->SetActive(true);
}

void diCoParticles::OnBackdraft(uint32_t actingUID)
{
    diParticles* effect = FindEffect("backdraft");
    if (!effect)
        return;
    if (sgActor* scene = effect->GetScene())
    {
        // Which side of the door the burst came from, in the door's own frame.
        float localY = 0.0f;
        sgINode* node = m_position ? m_position->GetNode() : nullptr;
        sbCoSimplePosition* acting = PositionOf(sacCoUnit::s_FindEntity(actingUID));
        mmMatrix44 inverse;
        // The inverse of the door's world matrix brings the acting entity's position into the
        // door's frame. If the node, the position or the inverse is missing, localY stays 0.
        if (node && acting && inverse.SetInverse(node->GetWorldMatrix()))
        {
            sbSPosition pose;
            acting->GetPosition(pose);
            mmPnt3<float> local;
            mmTransformPoint(local, inverse, pose.position);
            localY = local.y;
        }
        // The scene's matrix is saved at the first burst, and each burst turns a copy of it.
        // Turning the current matrix instead would add up: two bursts from the same side would
        // give 180 degrees rather than 90.
        if (!m_backdraftBase)
            m_backdraftBase = std::make_unique<mmMatrix44>(scene->GetLocalMatrix());
        mmMatrix44 turned = *m_backdraftBase;
        // A local y of 40 turns the scene by +90 degrees; -40, or exactly 0, turns it by -90.
        turned.RotateX(localY > 0.0f ? HALF_PI : -HALF_PI);
        scene->SetLocalMatrix(turned);
    }
    effect->SetActive(true);
}

// Yaw in radians: 0 when the acting entity is on the item's front side, otherwise half a turn. An
// unknown entity, or a component observing no door or window, also gives half a turn. The drawn
// node's position is preferred to the simulated pose.
float diCoParticles::SideAngle(uint32_t actingUID) const
{
    weEntity* acting = sacCoUnit::s_FindEntity(actingUID);
    sbCoSimplePosition* position = PositionOf(acting);
    if (!position || !m_item)
        return PI;
    mmPnt3<float> at;
    if (sgINode* node = position->GetNode())
        at = node->GetWorldPosition();
    else
    {
        sbSPosition pose;
        position->GetPosition(pose);
        at = pose.position;
    }
    return m_item->IsOnFrontSide(at) ? 0.0f : PI;
}

void diCoParticles::OnBackdraftSleepingStart(uint32_t actingUID)
{
    diParticles* effect = FindEffect("backdraft_sleeping");
    if (!effect || !effect->GetScene())
        return;
    mmMatrix44 m;
    m.SetRotationY(SideAngle(actingUID));
    m.SetTranslation(mmPnt3<float>(0.0f, -135.0f, 0.0f));
    // This replaces the whole local transform, so the offset set in Link does not survive and the
    // translation has to be given here with the rotation.
    effect->GetScene()->SetLocalMatrix(m);
    effect->SetActive(true);
}

void diCoParticles::OnBackdraftSleepingStop()
{
    if (diParticles* effect = FindEffect("backdraft_sleeping"))
        effect->SetActive(false);
}

void diCoParticles::OnExtraction(uint32_t actingUID)
{
    diParticles* effect = FindEffect("extraction");
    if (!effect)
        return;
    // An acting UID of 0 means the extraction ended; any other value orients the effect and starts
    // it.
    if (actingUID != 0)
    {
        if (sgActor* scene = effect->GetScene())
        {
            mmMatrix44 m;
            m.SetRotationY(SideAngle(actingUID));
            scene->SetLocalMatrix(m);
        }
        effect->SetActive(true);
    }
    else if (effect->IsActive())
        effect->SetActive(false);
}

// Drives the same effect as OnExtraction, so whichever event comes last decides its state. A rate
// of 0.5 starts the effect if it is off and scales it to 0.5; a rate of 0 or less stops it.
void diCoParticles::OnExtractionRate(float rate)
{
    diParticles* effect = FindEffect("extraction");
    if (!effect)
        return;
    if (rate > 0.0f)
    {
        if (!effect->IsActive())
            effect->SetActive(true);
        effect->SetScaleValue(rate);
    }
    else if (effect->IsActive())
        effect->SetActive(false);
}

void diCoParticles::s_OnExplode(uint32_t, void* user)
{
    if (user)
        static_cast<diCoParticles*>(user)->OnExplode();
}

void diCoParticles::s_OnBackdraft(uint32_t argument, void* user)
{
    if (user)
        static_cast<diCoParticles*>(user)->OnBackdraft(argument);
}

void diCoParticles::s_OnSleepingStart(uint32_t argument, void* user)
{
    if (user)
        static_cast<diCoParticles*>(user)->OnBackdraftSleepingStart(argument);
}

void diCoParticles::s_OnSleepingStop(uint32_t, void* user)
{
    if (user)
        static_cast<diCoParticles*>(user)->OnBackdraftSleepingStop();
}

void diCoParticles::s_OnExtraction(uint32_t argument, void* user)
{
    if (user)
        static_cast<diCoParticles*>(user)->OnExtraction(argument);
}

void diCoParticles::s_OnExtractionRate(uint32_t, void* user, const float* rate)
{
    // The rate arrives by pointer, and a null one is ignored rather than taken as 0, which would
    // stop the effect.
    if (user && rate)
        static_cast<diCoParticles*>(user)->OnExtractionRate(*rate);
}

// ---------------------------------------------------------------------------------------------------
// Saving

bool diCoParticles::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored) ||
        !weComponent::Serialize(stream, version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    // Writing always uses this counted layout; the two older layouts below are only ever read.
    if (!reading || stored >= 3)
    {
        uint32_t count = static_cast<uint32_t>(m_effects.size());
        if (!stream.Move(count))
            return false;
        // When reading, count comes from the stream. With three slots and a stored count of 5,
        // blocks 0 to 2 are loaded and 3 and 4 skipped; with a count of 1, the other two slots
        // keep their state.
        for (uint32_t i = 0; i < count; ++i)
        {
            if (i < m_effects.size())
            {
                if (!m_effects[i]->Serialize(stream, version))
                    return false;
            }
            else if (!diParticles::s_SkipBlock(stream)) // beyond the three effects: read and dropped
                return false;
        }
    }
    else if (stored == 2)
    {
        // This layout has no count, just two blocks. A block without a slot must still be
        // consumed, or the END tag would be read from the wrong place.
        for (uint32_t i = 0; i < 2; ++i)
        {
            diParticles* effect = GetEffect(i);
            if (effect ? !effect->Serialize(stream, version) : !diParticles::s_SkipBlock(stream))
                return false;
        }
    }
    else
    {
        // The first effect's fields inline, then a word that is not used.
        kxString name, file;
        uint8_t active = 0;
        uint32_t playMode = 0, unused = 0;
        // All five fields are read before the slot is looked up, so the stream advances equally
        // whether or not the slot exists.
        if (!stream.MoveText(name, MAX_TEXT, "particle name") || !stream.MoveText(file, MAX_TEXT, "particle file") ||
            !stream.Move(active) || !stream.Move(playMode) || !stream.Move(unused))
            return false;
        if (diParticles* effect = GetEffect(0))
        {
            effect->SetName(name);
            effect->SetPlayMode(playMode);
            (void)effect->Load(file);
            // The active flag is applied after the load, and only when a file was named; otherwise
            // the effect's state is left alone.
            if (!file.IsEmpty())
                effect->SetActive(active != 0);
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}
