#include "VIEW/ViewPanel/vpPageBriefing.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpMissionText.h"

vpPageBriefing::vpPageBriefing()
    : vbaPage(ID, "PAGE_BRIEFING", "BACKGROUND_BRIEFING_800")
{
}

void vpPageBriefing::Activate(bool on)
{
    vbaPage::Activate(on);
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    if (moWidget* page = widgets ? widgets->FindWidget("WID_PAGE_BRIEFING") : nullptr)
        page->SetVisible(on);
    if (!on)
        return;
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (display)
        display->FadeIn(SKIP_FADE); // shown or passed, the page fades in
    if (!vpMissionString("BRIEFING", "VideoFeedFile").IsEmpty() && !m_skipOnce)
        return; // the briefing shows
    m_skipOnce = false;
    vbaServices* services = vbaServices::s_GetInstance();
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
        events->PushChangeState(vbaSTATE_PLAY, nullptr, 0);
}
