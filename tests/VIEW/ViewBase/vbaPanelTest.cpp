// Panels and pages: the global list, the "Active" property, the page's background picture and the
// script's special background.
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"

#include <gtest/gtest.h>

#include <memory>

TEST(vbaPanel, ThePanelListFindsTheFirstPanelOfAnIdAndNamesWithoutCase)
{
    vbaPanel before(7, "PANEL_BEFORE"); // made before the list: never listed
    vbaPanelList list;
    EXPECT_EQ(vbaPanelList::s_Get(), &list);
    {
        vbaPanel first(39695, "PANEL_HINT");
        vbaPanel second(39695, "PANEL_HINT_TOO");
        vbaPage page(19969, "PAGE_HOME", "BACKGROUND_HOME");
        vbaPanel unnamed;
        EXPECT_EQ(list.GetCount(), 2u) << "the second of an id and the unnamed panel stay out";
        EXPECT_EQ(list.FindById(39695), &first);
        EXPECT_EQ(list.FindByName("panel_hint_too"), nullptr);
        EXPECT_EQ(list.FindByName("page_Home"), &page);
        EXPECT_EQ(list.FindById(7), nullptr);
        EXPECT_TRUE(first.KeepsView3D());
        EXPECT_FALSE(page.KeepsView3D());
    }
    EXPECT_EQ(list.GetCount(), 0u) << "a panel leaves the list when it goes";
    EXPECT_EQ(list.FindById(39695), nullptr);
}

TEST(vbaPanel, TheActivePropertyDeactivatesOnZeroAndActivatesOnAnyOtherText)
{
    const struct
    {
        const char* text;
        bool active;
    } cases[] = {{"0", false}, {"1", true}, {"true", true}, {"", true}, {"00", true}, {"false", true}, {nullptr, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        vbaPanel panel(1, "P");
        panel.Activate(!c.active);
        EXPECT_TRUE(panel.SetProperty("active", c.text));
        EXPECT_EQ(panel.IsActive(), c.active);
    }
    vbaPanel panel(1, "P");
    EXPECT_FALSE(panel.SetProperty("Visible", "1"));
    EXPECT_FALSE(panel.IsActive());
}

TEST(vbaPage, APageShowsItsBackgroundWhileActiveAndTheSpecialBackgroundRestoresThePreviousPicture)
{
    // No graphics catalogue here: every name gives an empty picture, which is what matters for the
    // bookkeeping (one picture at a time, the special one put back).
    vbaPage page(19972, "PAGE_LOADING", "BACKGROUND_LOADING");
    EXPECT_EQ(vbaPage::s_GetPicture(), nullptr);
    page.Activate(true);
    ASSERT_NE(vbaPage::s_GetPicture(), nullptr);
    EXPECT_EQ(vbaPage::s_GetPicture()->GetWidth(), 0u) << "an unknown name: an empty picture";
    EXPECT_STREQ(vbaPage::s_GetBackground().GetText(), "BACKGROUND_LOADING");

    page.SetBackground("BACKGROUND_OTHER"); // active: shown at once, the old picture freed
    EXPECT_STREQ(vbaPage::s_GetBackground().GetText(), "BACKGROUND_OTHER");
    mgImageClass* pagePicture = vbaPage::s_GetPicture();

    vbaPage::s_SetSpecialBackground("");
    EXPECT_EQ(vbaPage::s_GetPicture(), pagePicture) << "an empty name does nothing";
    vbaPage::s_SetSpecialBackground("SPECIAL_A");
    vbaPage::s_SetSpecialBackground("SPECIAL_B"); // a second special replaces the first
    EXPECT_STREQ(vbaPage::s_GetBackground().GetText(), "SPECIAL_B");
    EXPECT_STREQ(vbaPage::s_GetSpecialBackground().GetText(), "SPECIAL_B");
    vbaPage::s_ClearSpecialBackground();
    EXPECT_EQ(vbaPage::s_GetPicture(), pagePicture) << "the remembered picture comes back";
    EXPECT_STREQ(vbaPage::s_GetBackground().GetText(), "BACKGROUND_OTHER");
    EXPECT_TRUE(vbaPage::s_GetSpecialBackground().IsEmpty());

    page.Activate(false);
    EXPECT_EQ(vbaPage::s_GetPicture(), nullptr);
    page.SetBackground("BACKGROUND_HIDDEN"); // inactive: nothing shown
    EXPECT_EQ(vbaPage::s_GetPicture(), nullptr);
    page.RefreshBackground(true);
    EXPECT_STREQ(vbaPage::s_GetBackground().GetText(), "BACKGROUND_HIDDEN");
    vbaPage::s_FreeBackground();
}
