#include "VIEW/ViewPanel/vpPanelGame.h"

#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wbTag.h"

bool vpPanelGame::Build()
{
    m_cinematics.Build();
    m_cutScene.Build();
    m_gameMenu.Build();
    return true;
}

void vpPanelGame::Update(const cglSFrameInfo* frame)
{
    if (m_cutScene.IsActive())
        m_cutScene.Update(frame);
    UpdateUnitPanels(frame);
}

void vpPanelGame::OnEscape()
{
    ++m_escapes;
    if (!IsActive())
        return;
    if (m_cutScene.IsActive())
    {
        m_cutScene.Play(false, "");
        if (vbaServices* services = vbaServices::s_GetInstance(); services && services->IsPaused())
            services->SetPause(false);
        return;
    }
    m_gameMenu.Activate(!m_gameMenu.IsActive());
}

bool vpPanelGame::Init(v3CameraManager* cameras, v3CursorManager* cursors, dwCursorManager* displayCursor,
                       ckKeyMapper* keys)
{
    m_cameras = cameras;
    m_cursors = cursors;
    m_displayCursor = displayCursor;
    m_keys = keys;
    const bool built = Build();
    InitUnitPanels();
    return built;
}

void vpPanelGame::Release()
{
    ReleaseUnitPanels();
    m_cameras = nullptr;
    m_cursors = nullptr;
    m_displayCursor = nullptr;
    m_keys = nullptr;
}

bool vpPanelGame::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           wbSerializeTag(stream, wbTAG_END);
}

// ---- the action panel and the unit control column -------------------------------------------------

void vpPanelGame::InitUnitPanels()
{
    m_action.Init(m_cursors);
    m_unitControl.Init(m_cameras, m_cursors, &m_messages, nullptr);
}

void vpPanelGame::ReleaseUnitPanels()
{
    m_action.Release();
    m_unitControl.Release();
}

void vpPanelGame::ActivateUnitPanels(bool on)
{
    m_action.Activate(on);
    m_unitControl.Activate(on);
}

void vpPanelGame::UpdateUnitPanels(const cglSFrameInfo* frame)
{
    if (m_action.IsActive())
        m_action.Update(frame);
    if (m_unitControl.IsActive())
        m_unitControl.Update(frame);
}

void vpPanelGame::RefreshUnitPanels()
{
    if (m_action.IsActive())
        m_action.Refresh();
    if (m_unitControl.IsActive())
        m_unitControl.RefreshSelection();
}
