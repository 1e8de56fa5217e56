#pragma once
// What the menu page tests share: a fresh working folder (the data root and the player's save
// folder), a widget manager whose widgets the test makes by name (no
// description file, no device), the interface services with a reader of their event stack, a display
// manager for the fades, and a record of the graphic name last given to each widget (the catalogue
// is empty, so the style's texture index tells nothing).
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetHScrollBar.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldBase/wbEvent.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "PLATFORM/System/plFileSystem.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The property tables come first: the display manager declares properties when it is made.
struct vmPropertyTables
{
    vmPropertyTables()
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
    }
};

class vmMenuTest : public kxFileTestFolder, private vmPropertyTables
{
protected:
    void SetUp() override
    {
        kxFileTestFolder::SetUp();
        m_widgets = std::make_unique<moWidgetManager>();
        ASSERT_TRUE(m_widgets->Init());
        m_services.Create();
        m_reader = Events()->AllocConsumer();
        s_textures.clear();
        moWidget::s_GetHooks().onEvent = &s_RecordTexture;
    }

    void TearDown() override
    {
        moWidget::s_GetHooks().onEvent = nullptr;
        Events()->FreeConsumer(m_reader);
        m_services.Release();
        moWidgetManager::s_Set(nullptr);
        kxFileTestFolder::TearDown();
    }

    // Writes a file of the working folder and forgets the cached listings.
    static void Write(const std::string& path, const std::string& bytes)
    {
        WriteFile(path, bytes);
        plFlushDirectoryCache();
    }

    // A widget (a button, a slider or a list by the name's prefix) under the named parent, at the
    // given place. As the descriptions make them: a page (under the root, parent "") hidden and
    // disabled, the widgets inside it shown and enabled.
    moWidget* Add(const std::string& name, const std::string& parent = "", float x = 0, float y = 0)
    {
        moWidget* widget = name.rfind("BUT_", 0) == 0   ? m_widgets->New<moWidgetButton>()
                           : name.rfind("HSC_", 0) == 0 ? m_widgets->New<moWidgetHScrollBar>()
                           : name.rfind("LIS_", 0) == 0 ? m_widgets->New<moWidgetListBox>()
                                                        : m_widgets->New<moWidget>();
        moWidget* owner = parent.empty() ? m_widgets->GetRoot() : m_widgets->FindWidget(parent.c_str());
        EXPECT_NE(owner, nullptr) << parent;
        EXPECT_GE(m_widgets->AddWidget(owner, widget), 0);
        widget->SetName(name.c_str());
        widget->SetSize(40, 20);
        widget->MoveTo(x, y);
        widget->SetVisibleEnabled(!parent.empty());
        return widget;
    }

    moWidget* W(const std::string& name) const
    {
        moWidget* widget = m_widgets->FindWidget(name.c_str());
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Presses the widget with the primary button, as the widget manager does when the mouse goes down.
    bool Press(const std::string& name, E_MO_ACTION action = MO_ACTION_PRIMARY)
    {
        moWidget* widget = W(name);
        if (!widget || !widget->GetCallbacks() || !widget->GetCallbacks()->onButtonDown)
            return false;
        T_MO_INPUT_STATE input{};
        return widget->GetCallbacks()->onButtonDown(widget, action, input);
    }

    int32_t State(const std::string& name) const
    {
        const auto* button = dynamic_cast<const moWidgetButton*>(W(name));
        return button ? button->GetState() : -1;
    }

    static std::string Texture(const moWidget* widget)
    {
        auto it = s_textures.find(widget);
        return it == s_textures.end() ? std::string() : it->second;
    }

    vbaInterfaceEventStack* Events() { return m_services.GetEventStack(); }

    // The events pushed since the last call.
    std::vector<const wbEvent*> NewEvents()
    {
        std::vector<const wbEvent*> events;
        const wbEvent* event = nullptr;
        while ((event = Events()->GetNext(m_reader, event)))
            events.push_back(event);
        return events;
    }

    // The page names of the state requests among the new events.
    std::vector<std::string> RequestedPages()
    {
        std::vector<std::string> pages;
        for (const wbEvent* event : NewEvents())
            if (event->type == vbaEVENT_CHANGE_STATE && event->argument1 == vbaSTATE_GENERIC_PAGE)
                pages.push_back(event->text1.GetText());
        return pages;
    }

    std::unique_ptr<moWidgetManager> m_widgets;
    vbaServices m_services;
    dwDisplayManager m_display;
    uint32_t m_reader = 0;

private:
    static int32_t s_RecordTexture(moWidget* widget, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
    {
        if (code == moWidget::EV_TEXTURE)
            s_textures[widget] = a ? reinterpret_cast<const char*>(a) : "";
        return 0;
    }

    static inline std::map<const moWidget*, std::string> s_textures;
};
