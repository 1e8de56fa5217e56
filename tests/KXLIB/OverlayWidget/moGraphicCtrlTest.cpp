// The graphics catalogue without a device: graphic databases, frame rectangles and placements; the
// style's packed fields.
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetStyle.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
// Writes small graphic databases into the working directory, loads them into a catalogue and
// checks which entries are found, what they hold and what is refused with a report. The frame
// tests need no database: they fill one entry by hand and ask the static functions for its
// rectangles and placements. The last test gives a style values too wide for its packed fields.
// Each test builds its own catalogue, entry or style, so none depends on the order they run in.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

TEST(moGraphicCtrlTest, DatabasesFillTheCatalogueAndTheLaterNameWins)
{
    Write("Parent.ini", "[SHARED]\nFILENAME = parent.tga\n[FROM_PARENT]\nX = 3\n");
    // The parent has to be on disk before Load, which follows the FILE0 entry from here.
    Write("Graphics.ini", "[#INCLUDE]\nFILE0 = Parent.ini\n"
                          "[Button]\nSIZE = 1 2 30 40\nFILENAME = Data/skin.tga\nNB_OBJECTS = 4\nSKIP_LIST = 1 33\n"
                          "[Short]\nSIZE = 1 2\nWIDTH = 9\n"
                          "[Outside]\nFILENAME = ../../etc/passwd\n"
                          "[SHARED]\nFILENAME = child.tga\n"
                          "[View]\nSCENEGRAPH = 1\nFILENAME = view.sg\nSPEED = 2\n");
    Write("More.ini", "[button]\nSIZE = 5 6 7 8\n");
    kxErrorCapture capture({kxERR_FAILED});
    moGraphicCtrl catalogue;
    ASSERT_TRUE(catalogue.Load("Graphics.ini"));
    ASSERT_TRUE(catalogue.Load("More.ini")); // entries accumulate

    const moGraphicTexture* button = catalogue.GetTexture(catalogue.FindTexture("BUTTON"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->x, 5) << "the later definition of the name is found";
    // Both definitions stay in the catalogue: the one from More.ini is its last entry and is the
    // one found, in whatever case the name is asked, while index 0 still holds the first.
    EXPECT_EQ(catalogue.FindTexture("bUtToN"), catalogue.GetTextureCount() - 1);
    const moGraphicTexture* first = catalogue.GetTexture(0);
    EXPECT_EQ(first->width, 30);
    EXPECT_EQ(first->frameCount, 4);
    // Each listed frame sets the bit of its number modulo 32, so 1 and 33 both set bit 1 and the
    // mask is 0x2.
    EXPECT_EQ(first->skipMask, 0x2u) << "33 mod 32 is 1 again";
    EXPECT_STREQ(first->fileName.GetText(), "Data/skin.tga");

    const moGraphicTexture* shortSize = catalogue.GetTexture(catalogue.FindTexture("Short"));
    EXPECT_EQ(shortSize->width, 9) << "a short SIZE is ignored";
    const moGraphicTexture* outside = catalogue.GetTexture(catalogue.FindTexture("Outside"));
    EXPECT_STREQ(outside->fileName.GetText(), "NULL") << "no file outside the data folder";
    const auto reports = capture.Texts(kxERR_FAILED);
    // The reports come in the order of the sections: the short SIZE first, then the refused path.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("SHORT"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("../../etc/passwd"), std::string::npos);

    EXPECT_STREQ(catalogue.GetTexture(catalogue.FindTexture("SHARED"))->fileName.GetText(), "parent.tga")
        << "the parent file is read after the including one";
    EXPECT_EQ(catalogue.GetTexture(catalogue.FindTexture("FROM_PARENT"))->x, 3);
    const moGraphicSceneGraph* view = catalogue.FindSceneGraph("view");
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->speed, 2.0f);
    // The section gives no shadow density, so this is the default.
    EXPECT_FLOAT_EQ(view->shadowDensity, 0.75f);
    EXPECT_EQ(catalogue.FindTexture("View"), -1) << "a scene graph is no texture";
    EXPECT_EQ(catalogue.FindTexture(nullptr), -1);
    // Entry 0 is the first Button with the mask 0x2: bit 1 hides frame 1, bit 2 is clear.
    EXPECT_FALSE(catalogue.IsFrameDrawn(0, 1));
    EXPECT_TRUE(catalogue.IsFrameDrawn(0, 2));
}

TEST(moGraphicCtrlTest, AMissingDatabaseIsReportedAndChangesNothing)
{
    kxErrorCapture capture({kxERR_WARNING});
    moGraphicCtrl catalogue;
    EXPECT_FALSE(catalogue.Load("Missing.ini"));
    EXPECT_EQ(catalogue.GetTextureCount(), 0);
    EXPECT_EQ(capture.Texts(kxERR_WARNING),
              (std::vector<std::string>{"moGraphicCtrl::Load () : Cannot load file : Missing.ini"}));
}

TEST(moGraphicCtrlTest, FramesRunInRowsAndSkippedOnesTakeNoPlace)
{
    moGraphicTexture entry;
    entry.x = 32;
    entry.y = 0;
    entry.width = 32;
    entry.height = 16;
    entry.frameCount = 6;
    // In an image 128 wide, frame 2 starts at 32 + 2 * 32 = 96 and ends at 128; frame 3 would
    // start at 128, so it wraps to x = 0, y = 16. Placements count the drawn frames alone, hence 1
    // for frame 2 under the mask 0x2.
    struct Case
    {
        uint32_t skip;
        int32_t frame;
        float x, y;
        int32_t placement;
    } cases[] = {
        {0, 0, 32, 0, 0},
        {0, 2, 96, 0, 2},  // ends exactly at the right edge (128): stays in the row
        {0, 3, 0, 16, 3},  // the next row starts at 0
        {0x2, 2, 64, 0, 1}, // frame 1 skipped: frame 2 takes its slot
        {0x2, 1, 64, 0, 0}, // a skipped frame draws the first placement
        {0, 6, 32, 32, 0},  // past the count: the first placement
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        entry.skipMask = c.skip;
        float rect[4];
        moGraphicCtrl::s_GetFrameRect(entry, c.frame, 128, rect);
        // The position is compared for frames below the count; the width and the placement for
        // every case.
        if (c.frame < entry.frameCount)
        {
            EXPECT_FLOAT_EQ(rect[0], c.x);
            EXPECT_FLOAT_EQ(rect[1], c.y);
        }
        EXPECT_FLOAT_EQ(rect[2], 32.0f);
        EXPECT_EQ(moGraphicCtrl::s_GetPlacementIndex(entry, c.frame), c.placement);
    }
}

TEST(moWidgetStyleTest, PackedFieldsKeepTheirWidths)
{
    moWidgetStyle style;
    EXPECT_FALSE(style.HasTexture());
    EXPECT_EQ(style.GetJustify(), 0x7F) << "not set: centred both ways";
    EXPECT_EQ(style.GetBorderColor(), 0xFF000000u);
    EXPECT_EQ(style.GetTextureColor(), 0xFFFFFFFFu);
    // Sixteen bits are kept, so 0x12345 loses its top digit.
    style.SetFrame(0x12345);
    EXPECT_EQ(style.GetFrame(), 0x2345);
    EXPECT_EQ(style.GetTexture(), 0xFFFF) << "the frame leaves the texture alone";
    style.SetTexture(0x10007);
    EXPECT_EQ(style.GetTexture(), 7);
    style.SetJustify(0xFF);
    EXPECT_EQ(style.GetJustify(), 0x7F) << "seven bits; bit 23 stays 0";
    style.SetMosaic(3);
    EXPECT_TRUE(style.GetMosaic());
    style.SetTextHeight(0x1FF);
    EXPECT_EQ(style.GetTextHeight(), 0xFF);
    EXPECT_EQ(style.GetFont(), 0xFF);
    style.Reset();
    EXPECT_FALSE(style.GetMosaic());
    EXPECT_EQ(style.GetFrame(), 0xFFFF);
}
