#pragma once
// The in-game view states: play, briefing, scoring, buy, cinematics, occupation and story. Each knows
// the services and the main panel; what a state shows and does while current joins it with the
// mission flow (the scoring and cinematics states have their own headers). Main thread only.
#include "VIEW/ViewBase/vbaState.h"

class vpMainPanel;

class vgState : public vbaState
{
public:
    explicit vgState(int32_t type) : vbaState(type) {}
    // The services and the main panel (neither owned). True.
    bool Init(vbaServices* services, vpMainPanel* mainPanel)
    {
        m_mainPanel = mainPanel;
        return SetServices(services);
    }
    vpMainPanel* GetMainPanel() const { return m_mainPanel; }

protected:
    vpMainPanel* m_mainPanel = nullptr;
};

class vgStatePlay : public vgState
{
public:
    vgStatePlay() : vgState(vbaSTATE_PLAY) {}
};

class vgStateBriefing : public vgState
{
public:
    vgStateBriefing() : vgState(vbaSTATE_BRIEFING) {}
};

class vgStateBuy : public vgState
{
public:
    vgStateBuy() : vgState(vbaSTATE_BUY) {}
};

class vgStateOccupation : public vgState
{
public:
    vgStateOccupation() : vgState(vbaSTATE_OCCUPATION) {}
};

class vgStateStory : public vgState
{
public:
    vgStateStory() : vgState(vbaSTATE_STORY) {}
};
