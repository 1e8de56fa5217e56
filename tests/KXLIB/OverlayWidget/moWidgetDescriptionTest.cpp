// Widget descriptions: sections become widgets with their parents, keys and defaults; restyling
// sections; localised texts; justification words; colours and sizes given short; the memory budget
// the charts of one description share.
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetGraphicCurve.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/OverlayWidget/moWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Writes description files, loads them through the manager and looks the resulting widgets up by
// their upper-case names. The tests follow a section from its TYPE and PARENT through its keys to
// the finished widget, including what happens when a key is missing, short or unknown. Bad values
// do not fail the load: the widget is still made, and where an error is expected a capture placed
// before the load collects it. Later descriptions add to the widgets already there, so a test that
// reuses a name removes the old widget first.
class moWidgetDescriptionTest : public moWidgetFixture
{
protected:
    // Loads a description written from the text; the widgets it makes.
    bool Load(const std::string& text, const char* file = "Page.ini")
    {
        // The temporary stream closes the file at the end of this statement, before it is read.
        // Each load under the default name replaces the previous text.
        std::ofstream(file, std::ios::binary) << text;
        return manager.LoadDescription(file);
    }
    std::u16string Text(const char* name) const
    {
        const moWidget* widget = manager.FindWidget(name);
        // A missing widget gives a marker text, so the comparison fails with a readable value and
        // no null pointer is followed.
        return widget ? std::u16string(widget->GetText().GetText()) : u"<none>";
    }
};
} // namespace

TEST_F(moWidgetDescriptionTest, SectionsMakeUpperCaseNamedWidgetsUnderTheirParents)
{
    // TYPE is matched in any mix of cases, and section names are turned to upper case. PARENT is
    // compared as written, so MAIN_PAGE finds the page and Main_Page does not. The child gives its
    // place in four separate keys in place of SIZE.
    ASSERT_TRUE(Load("[Main_Page]\nTYPE = wIdGeT\nPARENT = ROOT\nSIZE = 0 0 800 600\nVISIBLE = 1\nENABLE = 1\n"
                     "[Child]\nTYPE = Widget\nPARENT = MAIN_PAGE\nX = 10\nY = 20\nWIDTH = 30\nHEIGHT = 40\nVISIBLE = 1\n"
                     "[Lost]\nTYPE = WIDGET\nPARENT = Main_Page\n"
                     "[Half]\nTYPE = WIDGET\nPARENT = MAIN_PAGE\nX = 5\nY = 5\nZPRIORITY = 0.25\nPRIORITY = 7\n"
                     "[Skipped]\nTYPE = BTN\nPARENT = ROOT\n"));
    moWidget* page = manager.FindWidget("MAIN_PAGE");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(manager.FindWidget("Main_Page"), nullptr) << "names are exact";
    EXPECT_EQ(page->GetParent(), root);
    EXPECT_TRUE(page->IsVisible() && page->IsEnabled());
    moWidget* child = manager.FindWidget("CHILD");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), page);
    EXPECT_FLOAT_EQ(child->GetX(), 10.0f);
    EXPECT_FLOAT_EQ(child->GetHeight(), 40.0f);
    EXPECT_FALSE(child->IsEnabled()) << "ENABLE defaults to false";
    moWidget* lost = manager.FindWidget("LOST");
    ASSERT_NE(lost, nullptr);
    // The widget is still made and can be found by name; it just hangs under no parent.
    EXPECT_EQ(lost->GetParent(), nullptr) << "a PARENT in the wrong case finds nothing";
    moWidget* half = manager.FindWidget("HALF");
    // Without WIDTH and HEIGHT the size keeps its unset value of -1.
    EXPECT_FLOAT_EQ(half->GetWidth(), -1.0f) << "X and Y alone do not place it";
    // ZPRIORITY and PRIORITY fill two separate values, the depth and the priority.
    EXPECT_FLOAT_EQ(half->GetDepth(), 0.25f);
    EXPECT_EQ(half->GetPriority(), 7);
    EXPECT_EQ(manager.FindWidget("SKIPPED"), nullptr) << "an unknown TYPE is skipped";
    // The folder does not exist, so the stream writes nothing and the manager finds no file to
    // load.
    EXPECT_FALSE(Load("", "Absent/None.ini"));
}

TEST_F(moWidgetDescriptionTest, JustificationWordsAreOred)
{
    struct Case
    {
        const char* words;
        uint32_t expected;
    } cases[] = {{"LEFT UP", 5}, {"CENTER LEFT", 15}, {"right\tdown", 10}, {"X", 3}, {"Y", 12}, {"bogus", 0x7F}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.words);
        ASSERT_TRUE(Load(std::string("[J]\nTYPE = WIDGET\nPARENT = ROOT\nTEXT_JUSTIFY = ") + c.words + "\n"));
        moWidget* widget = manager.FindWidget("J");
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetStyle().GetJustify(), c.expected);
        // The next pass loads a section J again, and the lookup must not find this one.
        manager.RemoveWidget(widget);
        manager.Update();
    }
}

TEST_F(moWidgetDescriptionTest, TextKeysAreLocalisedOrMarkedEmpty)
{
    // Registered before loading, because texts are looked up while the sections are read.
    manager.SetText("&Known", u"Known text");
    ASSERT_TRUE(Load("[A]\nTYPE = WIDGET\nPARENT = ROOT\nTEXT = &Known\nHINT = &Nothing\n"
                     "[B]\nTYPE = WIDGET\nPARENT = ROOT\nTEXT = &Missing\n"
                     "[C]\nTYPE = WIDGET\nPARENT = ROOT\nTEXT = Plain\n"));
    EXPECT_EQ(Text("A"), u"Known text");
    EXPECT_EQ(std::u16string(manager.FindWidget("A")->GetHint().GetText()), u"Empty HINT");
    // A text starting with & that has no entry is replaced by a marker naming its key, so the gap
    // shows on screen. Text without the & is taken as it stands.
    EXPECT_EQ(Text("B"), u"Empty TEXT");
    EXPECT_EQ(Text("C"), u"Plain");
}

TEST_F(moWidgetDescriptionTest, ARestylingSectionResetsWhatItLeavesOut)
{
    // EQUIVALENT names a widget that exists already, so the third section changes BOX instead of
    // adding a child to the page. It leaves out SIZE, VISIBLE and the sound to show which of them
    // are kept and which are reset.
    ASSERT_TRUE(Load("[Page]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 100 100\nVISIBLE = 1\n"
                     "[Box]\nTYPE = WIDGET\nPARENT = PAGE\nSIZE = 10 10 20 20\nVISIBLE = 1\nENABLE = 1\n"
                     "BACK_COLOR = 1 2 3 4\nSOUND_ON_DOWN = click\n"
                     "[Restyle]\nTYPE = WIDGET\nPARENT = PAGE\nEQUIVALENT = BOX\nENABLE = 1\nBACK_COLOR = 9\n"));
    EXPECT_EQ(manager.FindWidget("BOX"), nullptr) << "the restyled widget takes the restyling section's name";
    moWidget* box = manager.FindWidget("RESTYLE");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetParent(), manager.FindWidget("PAGE")) << "restyled, not created";
    EXPECT_EQ(manager.FindWidget("PAGE")->GetChildren().size(), 1u);
    EXPECT_FALSE(box->IsVisible()) << "VISIBLE left out: hidden";
    EXPECT_TRUE(box->IsEnabled());
    // The sound set by the first section is cleared, as the new one does not mention it.
    EXPECT_TRUE(box->GetSound(moWidget::SOUND_ON_DOWN).IsEmpty());
    EXPECT_FLOAT_EQ(box->GetWidth(), 20.0f) << "a size left out stays";
    // 1 2 3 4 is stored as 0x04010203, with alpha on top. The restyle gives one number, 9, which
    // replaces red and leaves green 2, blue 3 and alpha 4.
    EXPECT_EQ(box->GetStyle().GetBackColor(), 0x04090203u) << "a short colour keeps the components it leaves out";
}

TEST_F(moWidgetDescriptionTest, AShortSizeIsReportedAndIgnored)
{
    // Has to exist before the load, which is when the error is raised.
    kxErrorCapture capture({kxERR_FAILED});
    ASSERT_TRUE(Load("[Box]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 10 10 20\n"));
    moWidget* box = manager.FindWidget("BOX");
    ASSERT_NE(box, nullptr);
    // Three numbers out of four are not applied in part: the whole size stays unset.
    EXPECT_FLOAT_EQ(box->GetWidth(), -1.0f);
    ASSERT_EQ(capture.Texts(kxERR_FAILED).size(), 1u);
    // The report names the widget, so the faulty section can be found.
    EXPECT_NE(capture.Texts(kxERR_FAILED)[0].find("BOX"), std::string::npos);
}

TEST_F(moWidgetDescriptionTest, IncludedFilesComeAfterAndListCellsMakeTheirLines)
{
    std::ofstream("Base.ini", std::ios::binary) << "[FromBase]\nTYPE = WIDGET\nPARENT = MAIN\n";
    // The include stands first in the file, yet its section has MAIN as parent, which works only
    // if the including file's sections are made first. The cell in turn needs its list to be made
    // before it.
    ASSERT_TRUE(Load("[#INCLUDE]\nFILE0 = Base.ini\n[Main]\nTYPE = WIDGET\nPARENT = ROOT\n"
                     "[Units]\nTYPE = LIST\nPARENT = MAIN\nLB_NB_COLUMNS = 4\n"
                     "[Cell]\nTYPE = WIDGET\nPARENT = UNITS\nEQUIVALENT = L12i3\n"
                     "[NotACell]\nTYPE = WIDGET\nPARENT = MAIN\nEQUIVALENT = L12i3\n"));
    moWidget* base = manager.FindWidget("FROMBASE");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetParent(), manager.FindWidget("MAIN")) << "the included file's sections see the including one's";
    auto* list = static_cast<moWidgetListBox*>(manager.FindWidget("UNITS"));
    ASSERT_TRUE(list && list->IsListBox());
    EXPECT_EQ(list->GetLineCount(), 13u) << "lines made up to line 12";
    moWidget* plain = manager.FindWidget("NOTACELL");
    ASSERT_NE(plain, nullptr) << "outside a list the name is a plain widget name";
    EXPECT_EQ(plain->GetParent(), manager.FindWidget("MAIN"));
}

TEST_F(moWidgetDescriptionTest, EditTextsReadTheirOwnKeys)
{
    ASSERT_TRUE(Load("[Name]\nTYPE = Edit\nPARENT = ROOT\nEDIT_MAX_LENGTH = 12\nEDIT_TO_UPPER = 1\nEDIT_TYPE = alphanum\n"
                     "[Other]\nTYPE = EDIT\nPARENT = ROOT\nEDIT_TYPE = words\n"));
    auto* name = static_cast<moWidgetEditText*>(manager.FindWidget("NAME"));
    ASSERT_TRUE(name && name->IsEditText());
    EXPECT_EQ(name->GetMaxLength(), 12);
    EXPECT_TRUE(name->IsToUpper());
    EXPECT_FALSE(name->IsToLower());
    // The word alphanum stands for type 5. In the other section, words is not a known type and
    // falls back to 0, and a missing EDIT_MAX_LENGTH leaves -1.
    EXPECT_EQ(name->GetEditType(), 5);
    auto* other = static_cast<moWidgetEditText*>(manager.FindWidget("OTHER"));
    ASSERT_TRUE(other && other->IsEditText());
    EXPECT_EQ(other->GetMaxLength(), -1);
    EXPECT_EQ(other->GetEditType(), 0);
}

TEST_F(moWidgetDescriptionTest, ATextMarginIsReadAndTheCellsOfAListTakeTheirLists)
{
    ASSERT_TRUE(Load("[Field]\nTYPE = Edit\nPARENT = ROOT\nTEXT_MARGIN = 8\n"
                     "[Rows]\nTYPE = List\nPARENT = ROOT\nLB_NB_COLUMNS = 2\nTEXT_MARGIN = 12\n"
                     "[Plain]\nTYPE = Widget\nPARENT = ROOT\n"));
    EXPECT_EQ(manager.FindWidget("FIELD")->GetStyle().GetTextMargin(), 8);
    EXPECT_EQ(manager.FindWidget("PLAIN")->GetStyle().GetTextMargin(), 0) << "none without the key";
    auto* rows = static_cast<moWidgetListBox*>(manager.FindWidget("ROWS"));
    ASSERT_TRUE(rows && rows->IsListBox());
    // The margin is given to the list alone; its cells must pick it up when the line is made.
    moWidgetListBoxLine* line = rows->AddLine(moWidgetListBox::CELL_PLAIN);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetCell(1)->GetStyle().GetTextMargin(), 12);
    // Clearing lets the list hand out an old line again, so the margin has to be right on that
    // path as well as on a new line.
    rows->Clear();
    line = rows->AddLine(moWidgetListBox::CELL_PLAIN);
    EXPECT_EQ(line->GetCell(0)->GetStyle().GetTextMargin(), 12) << "a line used again too";
}

TEST_F(moWidgetDescriptionTest, ChartsShareTheDescriptionsMemoryBudget)
{
    // Three charts of 256 x 4096 samples (4.2 MB each) fit in the 16 MB budget, a fourth does not; the
    // sections after a refused key still load, and the included file spends the same budget.
    const std::string big = "TYPE = CURVE\nPARENT = ROOT\nSIZE = 0 0 200 50\nGC_NB_CURVES = 256\nGC_SAMPLES_PER_CURVE = 4096\n";
    // Written before the load that includes it. Its chart is the same size as the others but is
    // read last, when too little of the budget is left.
    std::ofstream("ChartBase.ini", std::ios::binary) << "[Inc]\n" << big;
    kxErrorCapture capture({kxERR_FAILED});
    // One chart takes 256 x 4096 samples of 4 bytes, about 4.2 MB, so C0 to C2 spend about 12.6 MB
    // and C3 no longer fits. SMALL needs 8 x 16384 x 4, about 0.5 MB, and does. GROW would need
    // 100 x 16384 x 4, about 6.6 MB.
    ASSERT_TRUE(Load("[#INCLUDE]\nFILE0 = ChartBase.ini\n[C0]\n" + big + "[C1]\n" + big + "[C2]\n" + big + "[C3]\n" +
                         big +
                         "[Small]\nTYPE = CURVE\nPARENT = ROOT\nGC_NB_CURVES = 8\nGC_SAMPLES_PER_CURVE = 16384\n"
                         "[Grow]\nTYPE = CURVE\nPARENT = ROOT\nEQUIVALENT = SMALL\nGC_NB_CURVES = 100\n",
                     "Charts.ini"));
    // Returns an empty chart when the widget is missing or of another class. It is static so that
    // the returned reference stays valid after the call.
    const auto chart = [&](const char* name) -> const moGraphicCurve& {
        auto* widget = dynamic_cast<moWidgetGraphicCurve*>(manager.FindWidget(name));
        EXPECT_NE(widget, nullptr) << name;
        static const moGraphicCurve none;
        return widget ? widget->GetCurve() : none;
    };
    for (const char* name : {"C0", "C1", "C2"})
    {
        EXPECT_EQ(chart(name).GetSamplesPerCurve(), 4096) << name;
        // Curve 255 is the last of the 256, so the samples reached the end of the row.
        EXPECT_EQ(chart(name).GetCurve(255)->samples.size(), 4096u) << name;
    }
    // The two keys are charged separately, so refusing the samples does not undo the curves.
    EXPECT_EQ(chart("C3").GetCurveCount(), 256) << "the curves fitted";
    EXPECT_EQ(chart("C3").GetSamplesPerCurve(), 0) << "their samples did not";
    EXPECT_EQ(chart("C3").GetCurve(0)->samples.size(), 0u);
    // SMALL, restyled by GROW, takes that name.
    EXPECT_EQ(chart("GROW").GetSamplesPerCurve(), 16384) << "a later chart that fits is made";
    // The refused count leaves the chart as it was, with the 8 curves and the samples it had from
    // SMALL.
    EXPECT_EQ(chart("GROW").GetCurveCount(), 8) << "the restyle's 100 curves of 16384 samples do not fit";
    EXPECT_EQ(chart("INC").GetSamplesPerCurve(), 0);

    // In the order the reports are raised: the main file's sections first, the included file's
    // last. Section names appear in upper case even where the file writes them otherwise.
    struct Expected
    {
        const char* file;
        const char* section;
        const char* key;
    } expected[] = {{"Charts.ini", "[C3]", "GC_SAMPLES_PER_CURVE"},
                    {"Charts.ini", "[GROW]", "GC_NB_CURVES"},
                    {"ChartBase.ini", "[INC]", "GC_SAMPLES_PER_CURVE"}};
    const std::vector<std::string> reports = capture.Texts(kxERR_FAILED);
    // Stops the test on a different count, since the loop uses the report index on the expected
    // table.
    ASSERT_EQ(reports.size(), std::size(expected));
    for (size_t i = 0; i < reports.size(); ++i)
    {
        SCOPED_TRACE(reports[i]);
        EXPECT_NE(reports[i].find(expected[i].file), std::string::npos);
        EXPECT_NE(reports[i].find(expected[i].section), std::string::npos);
        EXPECT_NE(reports[i].find(std::string(expected[i].key) + " asks for"), std::string::npos);
        EXPECT_NE(reports[i].find("budget of 16 MB"), std::string::npos);
    }

    // The next description has a budget of its own.
    capture.Clear();
    // This chart needs 4.2 MB, more than the roughly 2.9 MB the last load left over. The earlier
    // charts still exist, so the budget counts what one load asks for and not what is alive.
    ASSERT_TRUE(Load("[Next]\n" + big, "Next.ini"));
    EXPECT_EQ(chart("NEXT").GetSamplesPerCurve(), 4096);
    EXPECT_TRUE(capture.Texts(kxERR_FAILED).empty());
}
