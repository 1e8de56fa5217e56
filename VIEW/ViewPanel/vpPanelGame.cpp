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
    return Build();
}

void vpPanelGame::Release()
{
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
