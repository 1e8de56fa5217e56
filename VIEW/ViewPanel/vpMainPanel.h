#pragma once
// The root of the in-game interface. It owns the camera manager, the cursor manager, the three
// full-screen in-game pages (briefing, story, scoring) and the game panel with every in-game panel,
// and forwards the interface's life to them in fixed orders: Init when the game interface starts,
// Release when it stops, Reset at each mission start, Update each frame (to an active page instead of
// the play view), and the save block. The game interface holds one for the whole run. Main thread only.
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewPanel/vpPanelTutorialPrompt.h"

#include <cstdint>
#include <memory>

class ckKeyMapper;
class kxStreamIO;
class v3CameraManager;
class v3CursorManager;
class vbaServices;
class vpPageBriefing;
class vpPageScoring;
class vpPageStory;
class vpPanelGame;
struct cglSFrameInfo;

class vpMainPanel
{
public:
    static constexpr uint8_t VERSION = 2; // version of the save block written; 1 held the cameras alone

    // Creates, in this order, the camera manager, the cursor manager, the briefing, story and scoring
    // pages and the game panel.
    vpMainPanel();
    // Releases, then destroys the owned parts in the reverse order of their creation.
    virtual ~vpMainPanel();
    vpMainPanel(const vpMainPanel&) = delete;
    vpMainPanel& operator=(const vpMainPanel&) = delete;

    // Keeps both, then the camera manager's Init, the cursor manager's (with the services' world
    // manager), the three pages' Build, the game panel's Init and the tutorial prompt's Build, each
    // run even when an earlier one failed. The AND of the seven results.
    bool Init(vbaServices* services, ckKeyMapper* keys);
    // The game panel's, the scoring, story and briefing pages', the cursor manager's and the camera
    // manager's Release; the tutorial prompt hidden; then forgets the services and the key mapper.
    // Nothing is destroyed.
    void Release();
    // Mission start and the "Delete" key: the services' input owner cleared, then the cursor manager's,
    // the game panel's and the camera manager's Reset, the tutorial prompt hidden, and last the
    // display cursor's ClearPick.
    void Reset();
    // Once a frame: the first active page of story, briefing and scoring alone gets the update; with
    // none active, the camera manager, the cursor manager and the game panel, in this order.
    void Update(const cglSFrameInfo* frame);
    // BEGIN, version 2, the camera manager's block, (version 2 on) the game panel's block, END. A wrong
    // tag or a later version is reported and reading goes on. False when the stream ended.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    ckKeyMapper* GetKeyMapper() const { return m_keys; }
    vbaServices* GetServices() const { return m_services; }
    v3CameraManager* GetCameraManager() const { return m_cameras.get(); }
    v3CursorManager* GetCursorManager() const { return m_cursors.get(); }
    vpPanelGame* GetPanelGame() const { return m_game.get(); }
    vpPageBriefing* GetPageBriefing() const { return m_briefing.get(); }
    vpPageScoring* GetPageScoring() const { return m_scoring.get(); }
    vpPageStory* GetPageStory() const { return m_story.get(); }
    // The tutorial prompt that the script native drives; built with the game panel, hidden at each
    // mission start.
    vpPanelTutorialPrompt* GetTutorialPrompt() { return &m_prompt; }
    uint32_t GetResetCount() const { return m_resets; } // Resets so far

private:
    ckKeyMapper* m_keys = nullptr;
    std::unique_ptr<v3CameraManager> m_cameras;
    std::unique_ptr<v3CursorManager> m_cursors;
    vbaServices* m_services = nullptr;
    std::unique_ptr<vpPanelGame> m_game;
    vpPanelTutorialPrompt m_prompt;
    std::unique_ptr<vpPageBriefing> m_briefing;
    std::unique_ptr<vpPageScoring> m_scoring;
    std::unique_ptr<vpPageStory> m_story;
    uint32_t m_resets = 0;
};
