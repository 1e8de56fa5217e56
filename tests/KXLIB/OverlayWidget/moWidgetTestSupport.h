#pragma once
// A published widget manager with its root, and widgets made under it for the tests.
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <gtest/gtest.h>

class moWidgetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(manager.Init());
        root = manager.GetRoot();
        moWidget::s_GetHooks() = moWidgetCallbacks{};
        moWidget::s_SetSoundPlayer(nullptr);
    }
    void TearDown() override
    {
        moWidget::s_GetHooks() = moWidgetCallbacks{};
        moWidget::s_SetSoundPlayer(nullptr);
        manager.Shutdown();
    }

    // A visible, enabled widget of class W under parent with the screen rectangle given.
    template <class W = moWidget>
    W* Make(moWidget* parent, const char* name, float x, float y, float width, float height)
    {
        W* widget = manager.New<W>();
        EXPECT_GE(manager.AddWidget(parent, widget), 0);
        widget->SetName(name);
        widget->SetVisibleEnabled(true);
        widget->SetSize(width, height);
        widget->Move(x, y, false);
        return widget;
    }

    moWidgetManager manager;
    moWidget* root = nullptr;
};
