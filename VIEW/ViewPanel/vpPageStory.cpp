#include "VIEW/ViewPanel/vpPageStory.h"

#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpMissionText.h"

vpPageStory::vpPageStory()
    : vbaPage(ID, "PAGE_STORY", "BACKGROUND_BRIEFING_800")
{
}

void vpPageStory::Activate(bool on)
{
    vbaPage::Activate(on);
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    if (moWidget* page = widgets ? widgets->FindWidget("WID_PAGE_STORY") : nullptr)
        page->SetVisible(on);
    if (!on)
        return;
    if (!vpMissionString("BRIEFING", "StoryTextKey").IsEmpty() && !m_skipOnce)
        return; // the story shows
    m_skipOnce = false;
    vbaServices* services = vbaServices::s_GetInstance();
    if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
        events->PushChangeState(vbaSTATE_BRIEFING, nullptr, 0);
}
