/*
 * Connects the sound code to the simulation and the display through plain functions. The sound
 * side calls them through one table to find a hot point, to ask for a unit's state, driving phase
 * or water jet, and to start or stop watching an item or explosion. Watching registers a small
 * callback with the simulation component, which later passes the event to the sound object given
 * as its user pointer. Widget sounds use a separate hook, installed and removed on its own.
 */
#include "APPLI/AppliWorld/awdSoundLink.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SOUND/SoundWorld/snwCoExplosion.h"
#include "SOUND/SoundWorld/snwCoItem.h"
#include "SOUND/SoundWorld/snwSimuLink.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstdlib>

namespace
{
// Gives null without an entity manager, for an unknown id or for an entity with no hot point.
// HotPointFire accepts that null, because dynamic_cast of null yields null.
weComponent* FindHotPoint(uint32_t uid)
{
    aenEntityManager* entities = aenEntityManager::s_Get();
    weEntity* entity = entities ? entities->FindEntityByUID(uid) : nullptr;
    return entity ? entity->GetComponent(weCOMP_SFI_HOT_POINT) : nullptr;
}

// False does not mean the outputs are untouched: a hot point that is enabled and activated but
// sleeping returns false with its fire type and intensity filled in. They stay unset only when the
// component is no hot point.
bool HotPointFire(weComponent* component, float* intensity, int32_t* fireType)
{
    auto* hotPoint = dynamic_cast<sfiCoHotPoint*>(component);
    if (!hotPoint)
        return false;
    *fireType = hotPoint->GetFireType();
    *intensity = hotPoint->GetIntensity();
    return hotPoint->IsEnabled() && hotPoint->IsActivated() && !hotPoint->IsSleeping();
}

// Goes through the property's text, so "3" gives 3. A missing property and a text that does not
// start with a number both give 0, so the caller cannot tell them from a real 0.
int32_t IntProperty(weEntity* entity, const char* group, const char* name)
{
    wpProperty* property = entity->GetPropertySet()->GetProperty(group, name);
    if (!property)
        return 0;
    kxString text;
    property->ToString(&text);
    return std::atoi(text.GetText());
}

// True says only that the entity exists; a property it lacks reads as 0.
bool UnitState(weEntity* entity, int32_t* state, int32_t* type)
{
    if (!entity)
        return false;
    *state = IntProperty(entity, "UNIT", "State");
    *type = IntProperty(entity, "UNIT", "Type");
    return true;
}

// While the navigator walks its path: the speed status its path's speed controller set at the last
// step (0 idle, 1 run, 2 brake, 3 accelerate, 4 back); standing otherwise.
int32_t DrivingPhase(weEntity* entity)
{
    auto* navigator = entity ? dynamic_cast<iapCoNavigator*>(entity->GetComponent(weCOMP_IAP_NAVIGATOR)) : nullptr;
    // Standing is -1, apart from 0, which is an idle status or a walking navigator without a path.
    if (!navigator || !navigator->IsWalking())
        return -1;
    const spCoPath* path = navigator->GetPath();
    return path ? path->GetSpeedStatus() : 0;
}

// Whether the unit's jet is drawn (the display shows it once the drawn unit reached the moment the
// simulation switched it on), and where the unit's sprinkler aims.
bool WaterJet(weEntity* entity, mmPnt3<float>* target)
{
    auto* display = entity ? dynamic_cast<duCoUnit*>(entity->GetComponent(weCOMP_DU_UNIT)) : nullptr;
    const sacCoUnit* unit = display ? display->GetUnit() : nullptr;
    if (!unit)
        return false;
    *target = unit->GetSprinklerTarget();
    // The target is already written here, even when the jet is not drawn and the result is false.
    return display->GetDisplayActive();
}

// The user pointer must have been registered as a snwCoItem*, since the cast back from void*
// checks nothing.
void OnLife(sacCoDamageState*, bool stepChanged, void* user)
{
    static_cast<snwCoItem*>(user)->OnDamageStep(stepChanged);
}

void OnDoorAction(uint32_t, void* user) { static_cast<snwCoItem*>(user)->OnDoorAction(); }

// Removal must pass the same sound as the add, and the window and door tests are made again then,
// so the item's kind must not change in between. An item that is both gets both observers.
void WatchItem(weEntity* entity, snwCoItem* sound, bool add)
{
    auto* item = dynamic_cast<sacCoItem*>(entity->GetComponent(weCOMP_SAC_ITEM));
    if (!item)
        return;
    if (item->IsWindow())
        if (auto* damage = dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)))
        {
            if (add)
                damage->AddLifeObserver(&OnLife, sound);
            else
                damage->RemoveLifeObserver(&OnLife, sound);
        }
    if (item->IsDoor())
    {
        if (add)
            item->AddBackdraftObserver(sound, &OnDoorAction);
        else
            item->RemoveBackdraftObserver(sound, &OnDoorAction);
    }
}

void OnExplosion(uint32_t, void* user) { static_cast<snwCoExplosion*>(user)->OnExplosion(); }

// The explosion is handed a raw pointer to the sound, so the sound must be removed here before it
// is destroyed.
void WatchExplosion(weEntity* entity, snwCoExplosion* sound, bool add)
{
    auto* explosion = dynamic_cast<sacCoExplosion*>(entity->GetComponent(weCOMP_SAC_EXPLOSION));
    if (!explosion)
        return;
    if (add)
        explosion->AddObserver(&OnExplosion, sound);
    else
        explosion->RemoveObserver(&OnExplosion, sound);
}
// A widget's sound: opened with its element's own priority and started. Without an engine (silent
// mode, or before the sound starts) nothing plays; a label that opens no channel is skipped.
void PlayWidgetSound(const char* label)
{
    msSoundEngine* engine = msSoundEngine::s_Get();
    if (!engine || !label || !*label)
        return;
    const msSoundHandle handle = engine->OpenSound(label, -1);
    // Either 16-bit half being all ones marks a failed open: 0x0003FFFF and 0xFFFF0003 are both
    // skipped, while 0x00020003 goes on to GetWave.
    if ((handle & 0xFFFFu) == 0xFFFFu || (handle >> 16) == 0xFFFFu)
        return;
    if (msSoundWave* wave = engine->GetWave(handle))
        wave->Play();
}
} // namespace

// FindHotPoint asks for the entity manager at each call, so the table can be filled before that
// manager exists.
void awdInstallSoundLink()
{
    snwSimuLink link;
    link.findHotPoint = &FindHotPoint;
    link.hotPointFire = &HotPointFire;
    link.unitState = &UnitState;
    link.drivingPhase = &DrivingPhase;
    link.waterJet = &WaterJet;
    link.watchItem = &WatchItem;
    link.watchExplosion = &WatchExplosion;
    snwSetSimuLink(link);
}

void awdInstallWidgetSounds(bool on)
{
    // Switching off clears the hook only while it still holds this player, so one installed later
    // by other code stays in place.
    if (on)
        moWidget::s_SetSoundPlayer(&PlayWidgetSound);
    else if (moWidget::s_GetSoundPlayer() == &PlayWidgetSound)
        moWidget::s_SetSoundPlayer(nullptr);
}
