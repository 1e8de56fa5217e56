#pragma once
// The view state that shows a page of the panel list by name (menu pages and full-screen in-game
// pages). Entering it activates the page; a page without the keeps-3D flag stops the 3D scene while
// it is shown (the display's Render_Scene). A name the list does not know is reported ("Unknown Page
// '%s'") and the state stays current with no page shown. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaState.h"

class vbaPanel;
class vbaPanelList;

class vbaStateGenericPage : public vbaState
{
public:
    vbaStateGenericPage() : vbaState(vbaSTATE_GENERIC_PAGE) {}

    // The services and the panel list (neither owned; the list may be null: every page is unknown).
    // True.
    bool Init(vbaServices* services, vbaPanelList* panels);
    void SetPageName(const char* name) { m_page = name ? name : ""; } // null: empty
    const kxString& GetPageName() const { return m_page; }
    void Activate(bool on) override;

private:
    vbaPanelList* m_panels = nullptr;
    kxString m_page;
};
