/*
 * Tests a property set that records descriptors and observers while a static recording switch is
 * on. With the switch off, Add and AddObserver can still be called but leave nothing behind. When
 * it is on, Add appends a descriptor and AddObserver attaches a callback to the first one whose
 * name matches exactly.
 */
#include "WORLD/WorldBase/wbProperty.h"
#include "WORLD/WorldBase/wbPropertySet.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

namespace
{
class wbPropertySetTest : public ::testing::Test
{
protected:
    // The switch is static and outlives a test, so it is turned off again here; the first test
    // relies on finding it off.
    void TearDown() override { wbPropertySet::s_SetRecording(false); }
    kxErrorCapture capture{kxERR_FAILED};
};

int32_t Callback(void*, void*)
{
    return 0;
}

TEST_F(wbPropertySetTest, WithRecordingOffNothingIsRecorded)
{
    EXPECT_FALSE(wbPropertySet::s_IsRecording()); // the program's state
    wbPropertySet set;
    bool active = false;
    set.Add("Active", &active, wpPROPERTY_BOOL, 1, -1);
    // Reports success although there is no descriptor to attach to, so the result does not tell
    // whether anything was recorded.
    EXPECT_TRUE(set.AddObserver("Active", &Callback, nullptr));
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(wbPropertySetTest, WithRecordingOnDescriptorsAndObserversAreKept)
{
    wbPropertySet::s_SetRecording(true);
    wbPropertySet set;
    int32_t mouseX = 0;
    char name[16] = "";
    set.Add("Mouse X", &mouseX, wpPROPERTY_S32, 3, -1);
    // A C string with size 0 draws a report but is recorded all the same, which is why the count
    // below is 3.
    set.Add("Name", name, wpPROPERTY_CSTRING, 0, -1);
    // A repeated name is neither refused nor merged: it becomes a third descriptor with its own
    // edit mode and size.
    set.Add("Mouse X", &mouseX, wpPROPERTY_S32, 4, 4);
    ASSERT_EQ(set.GetCount(), 3u);

    const wbProperty* x = set.Get(0);
    EXPECT_STREQ(x->GetName().GetText(), "Mouse X");
    EXPECT_EQ(x->GetAddress(), &mouseX);
    EXPECT_EQ(x->GetEditMode(), 3);
    EXPECT_EQ(x->GetSize(), -1);
    EXPECT_TRUE(x->GetDescription().IsEmpty());
    EXPECT_EQ(set.Get(1)->GetSize(), 0);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "Error on property Name : CString Size not specified");

    int user = 0;
    EXPECT_TRUE(set.AddObserver("Mouse X", &Callback, &user));
    EXPECT_TRUE(set.AddObserver("mouse x", &Callback, &user)); // exact names only
    // Two calls returned true but one observer was stored, as "mouse x" differs in case. The later
    // descriptor of the same name gets none.
    EXPECT_EQ(set.Get(0)->GetObserverCount(), 1u);
    EXPECT_EQ(set.Get(2)->GetObserverCount(), 0u);
    const wbPropertyObserver* observer = set.Get(0)->GetObserver(0);
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->user, &user);
    ASSERT_EQ(observer->texts.size(), 3u);
    EXPECT_STREQ(observer->texts[0].GetText(), "Not use");
    EXPECT_STREQ(observer->texts[1].GetText(), "Mouse X");
    EXPECT_STREQ(observer->texts[2].GetText(), "");

    wbProperty fresh("Other", wpPROPERTY_F32, nullptr, -1);
    // A descriptor built directly starts with edit mode 255, whereas Add stores the mode passed to
    // it.
    EXPECT_EQ(fresh.GetEditMode(), 255);
}
} // namespace
