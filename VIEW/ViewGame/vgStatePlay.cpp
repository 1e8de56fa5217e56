/*
 * Runs the view while the mission is played. Entering starts the clock, the cursor, the music and
 * the game panels, depending on which state was left last. Update then reads the interface events
 * with the consumer bit taken on entry: selections refresh the game panel and may be answered by a
 * unit's voice, hovers set or clear the highlighted entity. Leaving empties the selection unless a
 * menu page asked to keep it, gives the bit back and hides the panels.
 */
#include "VIEW/ViewGame/vgStatePlay.h"

#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

vgStatePlay::~vgStatePlay()
{
    // Returns the bit of a state destroyed while in play; the services must still be alive or
    // already null here.
    if (m_consumer)
        if (vbaInterfaceEventStack* events = Events())
            events->FreeConsumer(m_consumer);
}

void vgStatePlay::Activate(bool on)
{
    vbaState::Activate(on);
    vbaInterfaceEventStack* events = Events();
    if (on)
    {
        // A bit already held is kept, so a repeated entry does not take another one.
        if (events && !m_consumer)
            m_consumer = events->AllocConsumer();
        PauseClock(false);
        SetCursorMode(dwCURSOR_MODE_FIRE_PICKING);
        // The gauges follow the active and selected entities, not the buy view's fire points.
        dwDisplayStatusManager::s_Get().firePointMode = false;
        const int32_t last = s_GetLastLeftState();
        // A cinematic only faded the music stream and fades it back itself on leaving, so the
        // track is not restarted. From other states the mission's music is started and the 3D
        // volume restored, which the briefing had set to 0.
        if (last != vbaSTATE_CINEMATICS)
        {
            const kxString music = s_MissionString("MISSION", "AmbienceMusic");
            // A mission without ambience music leaves the stream as the previous state left it.
            if (!music.IsEmpty())
                PlayMusic(music.GetText());
            Set3DVolume(s_GlobalInt("snd3DVolume", snwSoundManager::DEFAULT_VOLUME));
        }
        // The briefing had switched the 3D scene off, so the picture comes back with a fade and
        // not at once.
        if (last == vbaSTATE_BRIEFING)
            if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
                display->FadeIn(FADE_FROM_BRIEFING);
    }
    else
    {
        // Leaving play deselects all, except for a page of the game menu (save, options), which comes
        // back to play with the selection as it was.
        if (events && !vmMenuFlags::s_keepSelectionInPlay)
            events->PushEntityDeselected(0);
        // The flag serves one leaving and is cleared whether or not it was set; otherwise a later
        // exit would also keep the selection.
        vmMenuFlags::s_keepSelectionInPlay = false;
        // Called directly because the bit is given back just below: this state's Update will not
        // read the deselect event pushed above.
        if (vpPanelGame* game = PanelGame())
            game->OnSelectionChanged();
        if (events && m_consumer)
            events->FreeConsumer(m_consumer);
        // Zero makes Update return at once until the state is entered again.
        m_consumer = 0;
        dwDisplayStatusManager::s_Get().firePointMode = true; // the status display back to its mode outside play
    }
    if (vpPanelGame* game = PanelGame())
        game->Activate(on);
}

// Decides which entities light up under the pointer in play: people and fire vehicles by type
// alone, items by what can be done with them.
bool vgStatePlay::s_IsHighlighted(const weEntity* entity)
{
    if (!entity)
        return false;
    switch (entity->GetType())
    {
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL: return true;
    case sbENTITY_ITEM:
    {
        const auto* capacity = static_cast<const sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        const sacItemCapacitiesSet* set = capacity ? capacity->GetItemSet() : nullptr;
        // One of the three abilities is enough; an item without a capacity component or an item
        // set is not highlighted.
        return set && (set->couldBeCarry || set->couldBeBreak || set->couldBeUse);
    }
    default: return false;
    }
}

kxString vgStatePlay::s_PickSelectionVoice(const weEntity* entity)
{
    // Civilians and items can be selected or hovered but have no selection voice; an empty string
    // tells the caller to stay silent.
    if (!entity || (entity->GetType() != sbENTITY_FIREMAN && entity->GetType() != sbENTITY_FIREVEHICLE))
        return kxString();
    const auto* unit = static_cast<const sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT));
    if (!unit)
        return kxString();
    // The bound is the number of voice entries, so the index stays inside the table. An entry may
    // be empty, in which case nothing is played.
    return unit->GetProps().vocalSelection[s_voices.NextBelow(static_cast<int32_t>(sacUnitProps::VOCAL_COUNT))];
}

// The event's uid is not used: the voice comes from the head of the selection list, so each event
// of a group selection asks the same unit.
void vgStatePlay::OnEntitySelected(uint32_t)
{
    // The voice of the first unit of the selection, when there is someone to hear it.
    snwSoundManager* sound = snwSoundManager::s_Get();
    vpPanelGame* game = PanelGame();
    // Tested before a voice is picked, so none is drawn from s_voices when it could not be played.
    if (!sound || !sound->Get2DManager() || !game || !m_services || m_services->GetSelectionList().empty())
        return;
    // An entity that no longer exists gives null here, which s_PickSelectionVoice answers with an
    // empty string.
    const kxString voice = s_PickSelectionVoice(sacCoUnit::s_FindEntity(m_services->GetSelectionList()[0]));
    if (!voice.IsEmpty())
        game->GetMessagesManager()->PlayUnitVocal(voice.GetText());
}

void vgStatePlay::Update(const cglSFrameInfo*)
{
    vbaInterfaceEventStack* events = Events();
    // The bit is held between entering and leaving, so this also stops updates outside play.
    if (!events || !m_consumer)
        return;
    for (wbEvent* event = events->GetNext(m_consumer, nullptr); event; event = events->GetNext(m_consumer, event))
    {
        const vbaInterfaceEvent* typed = vbaInterfaceEvent::s_From(event);
        // An event that is not a typed interface event carries the uid in its first argument.
        const uint32_t uid = typed ? typed->GetUid() : static_cast<uint32_t>(event->argument1);
        switch (event->type)
        {
        case vbaEVENT_ENTITY_SELECTED:
            OnEntitySelected(uid);
            // A selection needs the same panel refresh as a deselection, after its voice has been
            // started.
            [[fallthrough]];
        case vbaEVENT_ENTITY_DESELECTED:
            if (vpPanelGame* game = PanelGame())
                game->OnSelectionChanged();
            break;
        case vbaEVENT_TARGET_HOVERED:
        {
            weEntity* entity = sacCoUnit::s_FindEntity(uid);
            // Hovering something that is not highlighted, such as a plain item, leaves the current
            // hover entity in place; it is cleared by the unhover event and not here.
            if (s_IsHighlighted(entity))
                SetHoverEntity(entity);
            break;
        }
        case vbaEVENT_TARGET_UNHOVERED: SetHoverEntity(nullptr); break;
        default: break;
        }
    }
}
