#pragma once
// The in-game view states: play, briefing, scoring, buy, cinematics, occupation and story (each in its
// own header). Each knows the services and the main panel; entering and leaving it decide which page
// shows, whether the game clock runs, which cursor mode is active, which music plays and what the 3D
// view shows. What the states share is here. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaState.h"

class vbaInterfaceEventStack;
class vbaPanel;
class vpMainPanel;
class vpPanelGame;
class weEntity;

class vgState : public vbaState
{
public:
    // The pages and panels the states show, found by id in the panel list.
    static constexpr uint16_t BRIEFING_PAGE_ID = 39682;    // "PAGE_BRIEFING"
    static constexpr uint16_t SCORING_PAGE_ID = 39683;     // "PAGE_SCORING"
    static constexpr uint16_t STORY_PAGE_ID = 39706;       // "PAGE_STORY"
    static constexpr uint16_t CINEMATICS_PANEL_ID = 39699; // "PANEL_CINEMATICS"
    // The music of the pages.
    static constexpr const char* BRIEFING_MUSIC = "BRIEFING_MUSIC";

    explicit vgState(int32_t type) : vbaState(type) {}
    // The services and the main panel (neither owned). True.
    bool Init(vbaServices* services, vpMainPanel* mainPanel)
    {
        m_mainPanel = mainPanel;
        return SetServices(services);
    }
    void Release() override
    {
        vbaState::Release();
        m_mainPanel = nullptr;
    }
    vpMainPanel* GetMainPanel() const { return m_mainPanel; }

    // The text of a string property of the mission settings' configuration; empty when the settings,
    // the property or a string type is missing.
    static kxString s_MissionString(const char* group, const char* key);
    // The mission settings' "Name" (group "MISSION") equals the name, without regard to case.
    static bool s_IsMission(const char* name);
    // An integer of the global settings; the fallback without settings.
    static int32_t s_GlobalInt(const char* name, int32_t fallback);

protected:
    vpPanelGame* PanelGame() const; // null without a main panel
    // A full-screen page (story, briefing, scoring) is shown: the play view's panels (the minimap, the
    // unit and action panels), shown at the mission's start, go until play shows them again.
    void HidePlayPanels() const;
    vbaInterfaceEventStack* Events() const;
    // The game clock paused (true) or running (false), through the services.
    void PauseClock(bool pause) const;
    static void RenderScene(bool on); // the display's Render_Scene
    // The 3D cursor of the mode (2 grab, 4 play, 5 occupation) through the main panel's cursor manager,
    // which also tells the display's cursor; without one the display's cursor alone.
    void SetCursorMode(int32_t mode) const;
    static void SetHoverEntity(weEntity* entity); // the display's hover entity
    // The play cursor (when the main panel has one) suspended or not, its selection rectangle reset
    // either way: a page or a cinematic over the view takes no clicks or box on the level.
    void SuspendPlayCursor(bool on) const;
    // The music: a stream by label, stopped, or faded; nothing without a sound manager.
    static void PlayMusic(const char* label);
    static void StopMusic();
    static void FadeMusic(int32_t volume);
    static void Set3DVolume(int32_t volume); // 0 to 100; nothing without a sound engine
    static void Play2DSound(const char* label);
    static vbaPanel* FindPanel(uint16_t id); // null without a list or a panel of that id
    // Activates (on) or deactivates the listed panel of that id.
    static void ActivatePanel(uint16_t id, bool on);

    vpMainPanel* m_mainPanel = nullptr;
};
