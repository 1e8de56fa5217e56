#include "VIEW/ViewPanel/vpPanelGame.h"

#include "VIEW/ViewBase/vbaServices.h"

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
