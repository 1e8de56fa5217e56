/*
 * Owns the menu pages and passes builds, releases and frame updates on to them. Init must come
 * before Build, because it creates the pages and keeps the panel list that Build searches. The
 * menu hooks are one shared object, made at the first request.
 */
#include "VIEW/ViewMenu/vmMenuInterface.h"

#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewMenu/vmPageHome.h"
#include "VIEW/ViewMenu/vmPageLoadGame.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "VIEW/ViewMenu/vmPageNetworkLobby.h"
#include "VIEW/ViewMenu/vmPageNetworkSession.h"
#include "VIEW/ViewMenu/vmPageVideo.h"
#include "VIEW/ViewMenu/vmPageCampaign.h"
#include "VIEW/ViewMenu/vmPageOptions.h"
#include "VIEW/ViewMenu/vmPageStation.h"

vmMenuHooks& vmGetMenuHooks()
{
    static vmMenuHooks hooks;
    return hooks;
}

vmMenuInterface::~vmMenuInterface()
{
    // The index is tested before it is lowered, so 9 pages are deleted from 8 down to 0.
    for (size_t i = m_pages.size(); i-- > 0;)
        delete m_pages[i];
}

bool vmMenuInterface::Init(vbaServices* services, vbaPanelList* panels)
{
    m_services = services;
    m_panels = panels;
    if (m_pages.empty())
        CreatePages();
    return true;
}

void vmMenuInterface::CreatePages()
{
    // In this order: it is the order of the builds, of the updates and of the panel list.
    m_home = AddPage<vmPageHome>();
    m_options = AddPage<vmPageOptions>();
    m_loadGame = AddPage<vmPageLoadGame>();
    m_loading = AddPage<vmPageLoading>();
    m_campaign = AddPage<vmPageCampaign>();
    m_networkLobby = AddPage<vmPageNetworkLobby>();
    m_networkSession = AddPage<vmPageNetworkSession>();
    m_station = AddPage<vmPageStation>();
    m_video = AddPage<vmPageVideo>();
}

bool vmMenuInterface::Build()
{
    for (vbaPage* page : m_pages)
        page->Build();
    // Searched afresh at each build; a panel of that name that is no vbaPage gives null.
    m_foundVideo = m_panels ? dynamic_cast<vbaPage*>(m_panels->FindByName("PAGE_VIDEO")) : nullptr;
    m_foundOptions = m_panels ? dynamic_cast<vbaPage*>(m_panels->FindByName("PAGE_OPTION")) : nullptr;
    return true;
}

void vmMenuInterface::Release()
{
    // The loading page is recognised by its name, whatever the case of its letters.
    for (vbaPage* page : m_pages)
        if (kxStrICmp(page->GetName().GetText(), "PAGE_LOADING") != 0)
            page->Release();
}

void vmMenuInterface::Update(const cglSFrameInfo* frame)
{
    for (vbaPage* page : m_pages)
        if (page->IsActive())
            page->Update(frame);
}
