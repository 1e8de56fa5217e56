/*
 * Checks a table that holds display plugins by id, and an include handler that reads effect files
 * relative to a base folder. The table part watches entries through weak pointers, so that a
 * plugin dropped by a resize is seen to be released. The include part writes small files into the
 * working folder, opens them through the handler, compares the bytes and closes them again; failed
 * opens are judged by the captured error reports.
 */
#include "KXLIB/Graph3D/Disp/dispEffectInclude.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneGraph/sgRollOverDispPlugin.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST(dispPluginList, EntriesAreFoundByIdWithinTheTable)
{
    dispPluginList list;
    list.Resize(7);
    auto shadow = std::make_shared<dispShadowPlugin>();
    auto dummy = std::make_shared<dispShowDummyPlugin>();
    auto current = std::make_shared<dispCurrentGraphicObjectPlugin>();
    auto rollOver = std::make_shared<sgRollOverDispPlugin>();
    EXPECT_EQ(rollOver->m_target, 0u);
    // The slot comes from the plugin itself, not from the order of the calls: this one, set first,
    // is found at 5, and the shadow plugin, set next, at 0.
    EXPECT_TRUE(list.SetPlugin(rollOver));
    EXPECT_EQ(list.GetPlugin(5), rollOver.get());
    EXPECT_TRUE(list.SetPlugin(shadow));
    EXPECT_TRUE(list.SetPlugin(dummy));
    EXPECT_TRUE(list.SetPlugin(current));
    EXPECT_EQ(list.GetPlugin(0), shadow.get());
    EXPECT_EQ(list.GetPlugin(4), dummy.get());
    EXPECT_EQ(list.GetPlugin(1), nullptr); // empty entry
    EXPECT_EQ(list.GetPlugin(7), nullptr); // the number of entries
    EXPECT_TRUE(shadow->GetCastShadow());
    EXPECT_TRUE(shadow->GetReceiveShadow());
    EXPECT_EQ(shadow->m_density, 0.5f);
    EXPECT_EQ(dummy->m_distance, 10.0f);

    // Shrinking to 3 releases ids 3 to 6; clearing beyond the table does nothing.
    std::weak_ptr<dispPlugin> watched = dummy;
    std::weak_ptr<dispPlugin> watchedRollOver = rollOver;
    // With these local pointers given up, the table is the last owner; otherwise the weak pointers
    // could not expire when it shrinks.
    rollOver.reset();
    dummy.reset();
    current.reset();
    EXPECT_FALSE(watched.expired());
    list.Resize(3);
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(watchedRollOver.expired());
    EXPECT_EQ(list.GetPlugin(3), nullptr);
    // The dummy plugin's id is 4, but a table of 3 entries ends at id 2, so it is refused.
    EXPECT_FALSE(list.SetPlugin(std::make_shared<dispShowDummyPlugin>()));
    list.ClearPlugin(5);
    list.ClearPlugin(0);
    EXPECT_EQ(list.GetPlugin(0), nullptr);
    EXPECT_EQ(shadow.use_count(), 1);
}

namespace
{
void WriteFile(const std::string& path, const std::string& text)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the text is written out
    // before the handler opens the file.
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(dispEffectInclude, NestedIncludesKeepTheirBytesUntilTheirClose)
{
    WriteFile("Fx/common.fxh", "float4 tint;");
    WriteFile("Fx/light/point.fxh", "#include \"common.fxh\"");
    dispEffectInclude include;
    include.SetBaseFolder(kxString("Fx/"));
    const void* outer = nullptr;
    const void* inner = nullptr;
    uint32_t outerBytes = 0, innerBytes = 0;
    ASSERT_EQ(include.Open(pl3DINCLUDE_LOCAL, "light/point.fxh", nullptr, &outer, &outerBytes), 0);
    // The name is joined to the base folder, not to the including file's folder: Fx/common.fxh is
    // found although the parent data came from Fx/light.
    ASSERT_EQ(include.Open(pl3DINCLUDE_LOCAL, "common.fxh", outer, &inner, &innerBytes), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(outer), outerBytes), "#include \"common.fxh\"");
    EXPECT_EQ(std::string(static_cast<const char*>(inner), innerBytes), "float4 tint;");
    EXPECT_EQ(include.Close(inner), 0);
    // Read again after the inner close, since closing one file must leave the buffer of another
    // open one intact.
    EXPECT_EQ(std::string(static_cast<const char*>(outer), outerBytes), "#include \"common.fxh\"");
    EXPECT_EQ(include.Close(outer), 0);
    EXPECT_EQ(include.GetOpenCount(), 0u);
}

TEST(dispEffectInclude, NamesAreJoinedToTheBaseAsTheyAreAndAMissingOrOutsideOneIsReportedByItsOwnName)
{
    WriteFile("shared.fxh", "float4 shared;");
    WriteFile("Fx/a/present.fxh", "float x;");
    dispEffectInclude include;
    include.SetBaseFolder(kxString("Fx/"));
    // One step up from Fx/ is still inside the data folder, so ../shared.fxh is found, while
    // ../../ climbs a level above it and is refused. The path a/../../missing.fxh goes down one
    // and up two, which is allowed but leads to no file.
    const struct
    {
        const char* name;
        const char* text; // null: not found
        bool outside;     // the path leaves the data folder: refused before it is tried
    } cases[] = {{"missing.fxh", nullptr, false},
                 {"../shared.fxh", "float4 shared;", false},
                 {"a/../a/present.fxh", "float x;", false},
                 {"a/../../missing.fxh", nullptr, false},
                 {"../../shared.fxh", nullptr, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxErrorCapture capture({kxERR_STREAM, kxERR_FAILED, kxERR_FILE});
        const void* data = nullptr;
        uint32_t bytes = 0;
        const pl3DResult result = include.Open(pl3DINCLUDE_LOCAL, c.name, nullptr, &data, &bytes);
        if (c.text)
        {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(std::string(static_cast<const char*>(data), bytes), c.text);
            EXPECT_TRUE(capture.Reports().empty());
            EXPECT_EQ(include.Close(data), 0);
            continue;
        }
        EXPECT_NE(result, 0);
        EXPECT_EQ(data, nullptr);
        ASSERT_FALSE(capture.Reports().empty());
        // The handler's own report comes last, after any from the path check, and quotes the name
        // as it was asked for.
        EXPECT_EQ(capture.Reports().back().text, std::string("include fx file not found <") + c.name + ">");
        bool refused = false;
        for (const kxCapturedReport& r : capture.Reports())
            refused |= r.text.rfind("Path leaves the data folder", 0) == 0;
        EXPECT_EQ(refused, c.outside);
    }
    EXPECT_EQ(include.GetOpenCount(), 0u);
}
