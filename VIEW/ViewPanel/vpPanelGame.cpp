#include "VIEW/ViewPanel/vpPanelGame.h"

#include "VIEW/ViewBase/vbaServices.h"

bool vpPanelGame::Build()
{
    m_gameMenu.Build();
    return true;
}

void vpPanelGame::OnEscape()
{
    ++m_escapes;
    if (!IsActive())
        return;
    if (m_cutScene.IsActive())
    {
        m_cutScene.Activate(false, nullptr);
        if (vbaServices* services = vbaServices::s_GetInstance(); services && services->IsPaused())
            services->SetPause(false);
        return;
    }
    m_gameMenu.Activate(!m_gameMenu.IsActive());
}
