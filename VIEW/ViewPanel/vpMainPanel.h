#pragma once
// The in-game main panel: the parent of the game panels, the tutorial prompt and the story, briefing
// and scoring pages, all owned. The game
// interface creates it, initialises it when the game interface starts and updates it each frame.
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpPageBriefing.h"
#include "VIEW/ViewPanel/vpPageScoring.h"
#include "VIEW/ViewPanel/vpPageStory.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewPanel/vpPanelHint.h"

class ckKeyMapper;
class vbaServices;

class vpMainPanel : public vbaPanel
{
public:
    // Keeps the services and the key mapper (neither owned) and builds the game panel. True.
    bool Init(vbaServices* services, ckKeyMapper* keyMapper)
    {
        m_services = services;
        m_keyMapper = keyMapper;
        m_game.Build();
        m_story.Build();
        m_briefing.Build();
        m_scoring.Build();
        return true;
    }
    // Forgets what Init kept.
    void Release() override
    {
        m_services = nullptr;
        m_keyMapper = nullptr;
    }
    // Once a frame while the game interface runs: the game panel and the pages, each while it is
    // active.
    void Update(const cglSFrameInfo* frame) override
    {
        if (m_game.IsActive())
            m_game.Update(frame);
        if (m_story.IsActive())
            m_story.Update(frame);
        if (m_briefing.IsActive())
            m_briefing.Update(frame);
        if (m_scoring.IsActive())
            m_scoring.Update(frame);
    }

    vpPanelGame* GetPanelGame() { return &m_game; }
    vpPanelHint* GetPanelHint() { return &m_hint; }
    vpPageStory* GetPageStory() { return &m_story; }
    vpPageBriefing* GetPageBriefing() { return &m_briefing; }
    vpPageScoring* GetPageScoring() { return &m_scoring; }
    vbaServices* GetServices() const { return m_services; }
    // Back to the panel's start (the "Delete" key, a reset of the interface); counted.
    void Reset() { ++m_resets; }
    uint32_t GetResetCount() const { return m_resets; }

private:
    vpPanelGame m_game;
    vpPanelHint m_hint;
    vpPageStory m_story;
    vpPageBriefing m_briefing;
    vpPageScoring m_scoring;
    vbaServices* m_services = nullptr;
    ckKeyMapper* m_keyMapper = nullptr;
    uint32_t m_resets = 0;
};
