#pragma once
// The in-game interface: the main panel (with the game panels, the objectives and the tutorial
// prompt), owned, and the two menu pages a mission may open, the options page (19970) and the loading
// page (19972), found in the panel list. The main interface creates it once and starts (Init) and
// stops (Release) it with each game interface. Main thread only.
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelObjectives.h"

#include <cstdint>

class ckKeyMapper;
class kxStreamIO;
class vbaPanelList;
class vbaServices;
struct cglSFrameInfo;

class vgGameInterface
{
public:
    static constexpr uint16_t OPTIONS_PAGE_ID = 19970; // "PAGE_OPTION"
    static constexpr uint16_t LOADING_PAGE_ID = 19972; // "PAGE_LOADING"

    vgGameInterface() = default;
    virtual ~vgGameInterface(); // the main panel
    vgGameInterface(const vgGameInterface&) = delete;
    vgGameInterface& operator=(const vgGameInterface&) = delete;

    // Keeps the services and the panel list (neither owned) and creates the main panel (once). True.
    bool Create(vbaServices* services, vbaPanelList* panels);
    // Traces "GameInterface - Init"; initialises the main panel with the services and the key mapper,
    // finds the options and loading pages in the panel list; the main panel's result. False before
    // Create.
    bool Init(ckKeyMapper* keyMapper);
    // The main panel's release; not initialised any more.
    void Release();
    // The main panel back to its start.
    void Reset();
    // A mission starts: the game panels become active. Counted.
    void InitMission();
    // The main panel's update, then the options page's and the loading page's while they are active.
    void Update(const cglSFrameInfo* frame);

    // The game interface's block: BEGIN, the version, from version 2 the main panel's block (cameras
    // and game panel), END. Save games (the global settings' save-game mode 1) write version 2; level
    // files write version 1, without the main panel: the view is the player's, not the level's. A
    // later version or a wrong tag is reported and reading goes on. False when the stream ended or a
    // version-2 block meets no main panel.
    static constexpr uint8_t VERSION = 2;
    static constexpr uint8_t LEVEL_VERSION = 1;
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    bool IsInitialised() const { return m_initialised; }
    uint32_t GetMissionStarts() const { return m_missionStarts; }
    vpMainPanel* GetMainPanel() const { return m_main; } // null before Create
    vpPanelObjectives* GetPanelObjectives() const { return m_main ? m_main->GetPanelGame()->GetObjectives() : nullptr; }
    vbaPanel* GetOptionsPage() const { return m_options; } // null until Init finds it
    vbaPanel* GetLoadingPage() const { return m_loading; }

private:
    bool m_initialised = false;
    vpMainPanel* m_main = nullptr; // owned
    vbaServices* m_services = nullptr;
    vbaPanelList* m_panels = nullptr;
    vbaPanel* m_options = nullptr;
    vbaPanel* m_loading = nullptr;
    uint32_t m_missionStarts = 0;
};
