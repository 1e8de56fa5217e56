#include "VIEW/ViewPanel/vpMainPanel.h"

#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpPageBriefing.h"
#include "VIEW/ViewPanel/vpPageScoring.h"
#include "VIEW/ViewPanel/vpPageStory.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "WORLD/WorldBase/wbTag.h"

namespace
{
dwCursorManager* DisplayCursor()
{
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    return display ? display->GetCursorManager() : nullptr;
}
} // namespace

vpMainPanel::vpMainPanel()
{
    // Plain heap objects: their parts hold containers of the standard heap, which a leak check of a
    // process that keeps the interface to its end must still see through them.
    m_cameras = std::make_unique<v3CameraManager>();
    m_cursors = std::make_unique<v3CursorManager>();
    m_briefing = std::make_unique<vpPageBriefing>();
    m_story = std::make_unique<vpPageStory>();
    m_scoring = std::make_unique<vpPageScoring>();
    m_game = std::make_unique<vpPanelGame>();
}

vpMainPanel::~vpMainPanel()
{
    Release();
    m_game.reset();
    m_scoring.reset();
    m_story.reset();
    m_briefing.reset();
    m_cursors.reset();
    m_cameras.reset();
}

bool vpMainPanel::Init(vbaServices* services, ckKeyMapper* keys)
{
    m_services = services;
    m_keys = keys;
    bool ok = m_cameras ? m_cameras->Init(keys, services) : false;
    ok = (m_cursors ? m_cursors->Init(services ? services->GetWorldManager() : nullptr, keys) : false) && ok;
    ok = (m_briefing ? m_briefing->Build() : false) && ok;
    ok = (m_story ? m_story->Build() : false) && ok;
    ok = (m_scoring ? m_scoring->Build() : false) && ok;
    ok = (m_game ? m_game->Init(m_cameras.get(), m_cursors.get(), DisplayCursor(), keys) : false) && ok;
    ok = m_prompt.Build() && ok;
    return ok;
}

void vpMainPanel::Release()
{
    if (m_game)
        m_game->Release();
    if (m_scoring)
        m_scoring->Release();
    if (m_story)
        m_story->Release();
    if (m_briefing)
        m_briefing->Release();
    if (m_cursors)
        m_cursors->Release();
    if (m_cameras)
        m_cameras->Release();
    // The tutorial's hint leaves with the mission: once the game interface stops (an abort to the
    // menus), nothing hides it before the next mission starts, and it would sit over the menu pages.
    m_prompt.Activate(false);
    m_services = nullptr;
    m_keys = nullptr;
}

void vpMainPanel::Reset()
{
    ++m_resets;
    if (vbaServices* services = m_services ? m_services : vbaServices::s_GetInstance())
        services->SetInputOwner(nullptr);
    if (m_cursors)
        m_cursors->Reset();
    if (m_game)
        m_game->Reset();
    if (m_cameras)
        m_cameras->Reset();
    m_prompt.Activate(false);
    // The display cursor's pick only, not its whole reset: the local selection's markers have left
    // with the deselection the cursors' reset pushed, and the whole reset would also forget the other
    // players' markers while they still hang under their units (the level stays), shown for good.
    if (dwCursorManager* display = DisplayCursor())
        display->ClearPick();
}

void vpMainPanel::Update(const cglSFrameInfo* frame)
{
    vbaPanel* pages[3] = {m_story.get(), m_briefing.get(), m_scoring.get()};
    for (vbaPanel* page : pages)
        if (page && page->IsActive())
        {
            page->Update(frame);
            return;
        }
    // The cameras and cursors move over a shown level (a display without one is still loading).
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    const bool levelShown = !display || display->GetLevelLoaded();
    if (m_cameras && frame && levelShown)
        m_cameras->Update(*frame);
    if (m_cursors && levelShown)
        m_cursors->Update(frame);
    if (m_game)
        m_game->Update(frame);
}

bool vpMainPanel::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // The cameras exist once the camera manager has been initialised.
    if (m_cameras && m_cameras->GetPlayCamera() && !m_cameras->Serialize(stream, version))
        return false;
    if (stored >= 2 && m_game && !m_game->Serialize(stream, version))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
