#pragma once
// The front end: the menu pages, created once (on the tracked allocator) when the interface starts and
// never deleted before shut-down. Starting the menu builds them all (each finds its widgets again),
// stopping it releases them all except the loading page, which shows the load that the menu started.
// While the menu runs, only the pages the generic page state activated are updated. Which page shows
// is the page state's business: the pages ask for one another by name.
//
// A page is added in CreatePages with AddPage, which keeps it in creation order; the typed pointers
// below are for the pages' callers.
#include "KXLIB/Core/kxVector.h"
#include "VIEW/ViewMenu/vmMenuHooks.h"

#include <cstdint>

class vbaPage;
class vbaPanelList;
class vbaServices;
class vmPageHome;
class vmPageLoadGame;
class vmPageLoading;
class vmPageNetworkLobby;
class vmPageNetworkSession;
class vmPageVideo;
class vmPageCampaign;
class vmPageOptions;
class vmPageStation;
struct cglSFrameInfo;

class vmMenuInterface
{
public:
    vmMenuInterface() = default;
    ~vmMenuInterface(); // the pages, last created first (each leaves the panel list)
    vmMenuInterface(const vmMenuInterface&) = delete;
    vmMenuInterface& operator=(const vmMenuInterface&) = delete;

    // Keeps the services and the panel list (not owned) and creates the pages (a second call keeps
    // the first ones). True.
    bool Init(vbaServices* services, vbaPanelList* panels);
    // Every page's Build in creation order, then the video and options pages found by name. True.
    bool Build();
    // Every page's Release except the loading page's.
    void Release();
    // Every active page's Update, in creation order.
    void Update(const cglSFrameInfo* frame);

    const kxVector<vbaPage*>& GetPages() const { return m_pages; }
    vbaServices* GetServices() const { return m_services; }
    vmPageHome* GetHomePage() const { return m_home; }
    vmPageLoadGame* GetLoadGamePage() const { return m_loadGame; }
    vmPageLoading* GetLoadingPage() const { return m_loading; }
    vmPageVideo* GetVideoPage() const { return m_video; }
    // The network lobby and session pages.
    vmPageNetworkLobby* GetNetworkLobbyPage() const { return m_networkLobby; }
    vmPageNetworkSession* GetNetworkSessionPage() const { return m_networkSession; }
    vbaPage* GetFoundVideoPage() const { return m_foundVideo; }     // by name at the last Build
    vbaPage* GetFoundOptionsPage() const { return m_foundOptions; } // by name at the last Build; null without

    // The campaign, options and station pages.
    vmPageCampaign* GetCampaignPage() const { return m_campaign; }
    vmPageOptions* GetOptionsPage() const { return m_options; }
    vmPageStation* GetStationPage() const { return m_station; }

private:
    void CreatePages();
    template <class Page>
    Page* AddPage()
    {
        Page* page = new Page;
        m_pages.push_back(page);
        return page;
    }

    vbaServices* m_services = nullptr;
    vbaPanelList* m_panels = nullptr;
    kxVector<vbaPage*> m_pages; // owned, in creation order
    vbaPage* m_foundVideo = nullptr;
    vbaPage* m_foundOptions = nullptr;

    vmPageHome* m_home = nullptr;
    vmPageLoadGame* m_loadGame = nullptr;
    vmPageLoading* m_loading = nullptr;
    // The network lobby and session pages.
    vmPageNetworkLobby* m_networkLobby = nullptr;
    vmPageNetworkSession* m_networkSession = nullptr;
    vmPageVideo* m_video = nullptr;

    // The campaign, options and station pages.
    vmPageCampaign* m_campaign = nullptr;
    vmPageOptions* m_options = nullptr;
    vmPageStation* m_station = nullptr;

};
