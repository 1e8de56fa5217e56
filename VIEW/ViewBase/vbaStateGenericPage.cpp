#include "VIEW/ViewBase/vbaStateGenericPage.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "VIEW/ViewBase/vbaPanel.h"

bool vbaStateGenericPage::Init(vbaServices* services, vbaPanelList* panels)
{
    m_panels = panels;
    return SetServices(services);
}

void vbaStateGenericPage::Activate(bool on)
{
    vbaState::Activate(on);
    vbaPanel* page = m_panels ? m_panels->FindByName(m_page.GetText()) : nullptr;
    if (!page)
    {
        if (on) // reported once, when it was to be shown
            kxERROR(kxERR_FAILED, "Unknown Page '%s'", m_page.GetText());
        return;
    }
    // A full-screen page stops the 3D scene while it is shown.
    if (!page->KeepsView3D())
        if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
            display->SetRenderScene(!on);
    page->Activate(on);
}
