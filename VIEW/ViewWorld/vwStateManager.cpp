/*
 * Switches the interface between view states, with at most one of them current. Init builds the
 * state objects and takes a consumer on the event stack. Direct calls, ResetState and the
 * change-state events drained by Update all end in SetState, which keeps the order of leaving
 * before entering. The current index is what they share; it may be set while its slot has no
 * object, so object pointers are tested before use.
 */
#include "VIEW/ViewWorld/vwStateManager.h"

#include "CORE/CoreGameLoop/cglGameClock.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "SIMU/SimuBase/sbSimuSettings.h"

#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaStateGenericPage.h"
#include "VIEW/ViewGame/vgStateBriefing.h"
#include "VIEW/ViewGame/vgStateBuy.h"
#include "VIEW/ViewGame/vgStateCinematics.h"
#include "VIEW/ViewGame/vgStateOccupation.h"
#include "VIEW/ViewGame/vgStatePlay.h"
#include "VIEW/ViewGame/vgStateScoring.h"
#include "VIEW/ViewGame/vgStateStory.h"
#include "WORLD/WorldBase/wbTag.h"

vwStateManager::~vwStateManager()
{
    // A consumer of 0 means none was taken, as when Init never ran or was given no event stack.
    if (m_events && m_consumer)
        m_events->FreeConsumer(m_consumer);
}

void vwStateManager::Init(vbaInterfaceEventStack* events, vbaServices* services, vpMainPanel* mainPanel,
                          vbaPanelList* panels)
{
    // On a repeated Init the old consumer must go back to the old stack before both members are
    // overwritten.
    if (m_events && m_consumer)
        m_events->FreeConsumer(m_consumer);
    m_events = events;
    m_consumer = events ? events->AllocConsumer() : 0;
    m_states.clear();
    m_states.resize(STATE_COUNT);
    for (int32_t index = 0; index < STATE_COUNT; ++index)
        m_states[static_cast<size_t>(index)] = s_CreateState(index, services, mainPanel, panels);
}

std::unique_ptr<vbaState> vwStateManager::s_CreateState(int32_t index, vbaServices* services, vpMainPanel* mainPanel,
                                                        vbaPanelList* panels)
{
    std::unique_ptr<vgState> state;
    switch (index)
    {
    case vbaSTATE_PLAY: state = std::make_unique<vgStatePlay>(); break;
    case vbaSTATE_BRIEFING: state = std::make_unique<vgStateBriefing>(); break;
    case vbaSTATE_SCORING: state = std::make_unique<vgStateScoring>(); break;
    case vbaSTATE_BUY: state = std::make_unique<vgStateBuy>(); break;
    case vbaSTATE_CINEMATICS: state = std::make_unique<vgStateCinematics>(); break;
    case vbaSTATE_OCCUPATION: state = std::make_unique<vgStateOccupation>(); break;
    case vbaSTATE_STORY: state = std::make_unique<vgStateStory>(); break;
    case vbaSTATE_GENERIC_PAGE:
    {
        // Handled apart from the game states because its Init takes the panel list instead of the
        // main panel.
        auto page = std::make_unique<vbaStateGenericPage>();
        page->Init(services, panels);
        return page;
    }
    default: return nullptr;
    }
    state->Init(services, mainPanel);
    return state;
}

vbaState* vwStateManager::GetStateObject(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(m_states.size()) ? m_states[static_cast<size_t>(index)].get()
                                                                         : nullptr;
}

bool vwStateManager::SetState(int32_t index, const char* page, int32_t argument)
{
    if (index == m_index && index != vbaSTATE_GENERIC_PAGE && argument == 0)
        return true;
    // Tested before the current state is left, so a refusal has nothing to undo.
    if (index == vbaSTATE_OCCUPATION)
        if (const sbSimuSettings* simu = sbSimuSettings::s_Get(); simu && simu->networkGame)
        {
            if (kxScreenLog* log = kxScreenLog::s_GetInstance())
                log->AddLine(REFUSED_OCCUPATION, REFUSED_MESSAGE_TIME);
            return false;
        }
    if (m_index != vbaSTATE_NONE)
    {
        if (vbaState* current = GetStateObject(m_index))
            current->Activate(false);
        m_index = vbaSTATE_NONE; // the current state is left
    }
    // Index 8 or a negative one stops here: the old state is already left, nothing is entered and
    // the enter count stays.
    if (index >= vbaSTATE_NONE || index < 0)
        return true;
    vbaState* next = GetStateObject(index);
    if (index == vbaSTATE_GENERIC_PAGE)
    {
        m_page = page ? page : "";
        // The cast holds because s_CreateState puts a vbaStateGenericPage in this slot and Init
        // keeps slot and index equal.
        if (next)
            static_cast<vbaStateGenericPage*>(next)->SetPageName(m_page.GetText());
    }
    // Handed over before Activate, so the state has it on entry. A zero leaves the last stored
    // argument as it was.
    if (argument != 0)
    {
        m_argument = argument;
        if (next)
            next->SetArgument(argument);
    }
    if (next)
        next->Activate(true);
    m_index = index;
    ++m_enters;
    if (index == vbaSTATE_PLAY && m_clock)
        m_clock->Resume();
    return true;
}

void vwStateManager::ResetState(bool gameMode)
{
    if (m_index == vbaSTATE_PLAY || m_index == vbaSTATE_NONE)
        return;
    if (m_index == vbaSTATE_GENERIC_PAGE)
    {
        if (m_page.EqualsNoCase("PAGE_LOADING"))
            return;
        // The home page belongs to the menu: over a game a page gives way to the game's own state.
        if (!gameMode)
        {
            SetState(vbaSTATE_GENERIC_PAGE, "PAGE_HOME", 0);
            return;
        }
    }
    // Reached by a page over a game as well as by the remaining states, such as briefing: buy
    // normally, play in a network game.
    const sbSimuSettings* simu = sbSimuSettings::s_Get();
    SetState(simu && simu->networkGame ? vbaSTATE_PLAY : vbaSTATE_BUY, nullptr, 0);
}

void vwStateManager::Update(const cglSFrameInfo* frame)
{
    // Passing the previous event back moves the walk on. With requests for 3 and then 0 queued,
    // buy is entered and left again, play ends up current and the enter count grows by 2.
    if (m_events && m_consumer)
        for (wbEvent* event = m_events->GetNext(m_consumer, nullptr); event;
             event = m_events->GetNext(m_consumer, event))
            if (event->type == vbaEVENT_CHANGE_STATE)
                SetState(event->argument1, event->text1.GetText(), event->argument2);
    // Looked up after the events, so a state entered just now is updated in this same call. Index
    // 8 gives null and nothing runs.
    if (vbaState* current = GetCurrentState())
        current->Update(frame);
}

bool vwStateManager::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}
