// Writes the seed corpora of the localisation and widget fuzz targets (fuzzLoc, fuzzWidgets):
//   BRIGADE_SEED_DIR=<tests/fuzz/corpus> test_moOverlayWidget --gtest_also_run_disabled_tests
//     --gtest_filter='*WriteOverlayFuzzSeeds*'   (one command line)
// Each seed is a file set (tests/fuzz/fuzzFileSet.h): the main file, then the files it includes.
#include "tests/fuzz/fuzzFileSet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A ".loc" text in UTF-16 with its byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian)
{
    std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char16_t c : text)
    {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

void Seed(const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}
} // namespace

TEST(moFuzzSeeds, DISABLED_WriteOverlayFuzzSeeds)
{
    const char* root = std::getenv("BRIGADE_SEED_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path loc = std::filesystem::path(root) / "loc";
    const std::u16string fields = u"#FILE_VERSION 3\r\n"
                                  u"#= the menu texts\r\n"
                                  u"#FIELD_ID &Unit\r\nfireman\r\n"
                                  u"#FIELD_ID Title\r\nSend the &Unit, now!\r\n"
                                  u"#FIELD_ID Twice\r\n&Title &Title\r\n";
    Seed(loc, "fields-le", fuzzJoinFileSet({Utf16(fields, false)}));
    Seed(loc, "fields-be", fuzzJoinFileSet({Utf16(fields, true)}));
    Seed(loc, "include",
         fuzzJoinFileSet({Utf16(u"#FILE_VERSION 3\r\n#INCLUDE f1\r\n#FIELD_ID Main\r\nsee &Shared\r\n", false),
                          Utf16(u"#FILE_VERSION 3\r\n#INCLUDE f2\r\n#FIELD_ID &Shared\r\nfrom f1\r\n", false),
                          Utf16(u"#FILE_VERSION 3\r\n#INCLUDE main\r\n#FIELD_ID Deep\r\nf2\r\n", true)}));
    const std::u16string quoted = u"FILE_VERSION=\"2\"\r\n"
                                  u"FIELD_ID=\"&Name\"\r\nTEXT=\"Hose\"\r\nLAST_MODIFIED=\"1\"\r\n"
                                  u"FIELD_ID=\"Line\"\r\nTEXT=\"One<BR>&Name two\"\r\nTIME_CODE=\"00:01\"\r\n"
                                  u"LAST_MODIFIED=\"2\"\r\n";
    Seed(loc, "quoted-le", fuzzJoinFileSet({Utf16(quoted, false)}));
    Seed(loc, "quoted-be", fuzzJoinFileSet({Utf16(quoted, true)}));

    // Widgets: the first byte is the mode (0 description, 1 graphics, 2 settings text, 3 events, 4 lists,
    // 5 class events).
    const std::filesystem::path widgets = std::filesystem::path(root) / "widgets";
    Seed(widgets, "description",
         std::string(1, '\0') + fuzzJoinFileSet({"[#INCLUDE]\nFILE0 = f1.ini\n"
                                   "[Main_Page]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 800 600\nVISIBLE = 1\n"
                                   "ENABLE = 1\n"
                                   "[Ok]\nTYPE = BUTTON\nPARENT = MAIN_PAGE\nSIZE = 50 50 100 30\nVISIBLE = 1\n"
                                   "ENABLE = 1\nBORDER = 1\nBACK_COLOR = 1 2 3 4\nTEXT = &Ok\nTEXT_JUSTIFY = CENTER\n"
                                   "SOUND_ON_DOWN = click\n"
                                   "[Name]\nTYPE = EDIT\nPARENT = MAIN_PAGE\nSIZE = 50 100 200 20\nVISIBLE = 1\n"
                                   "EDIT_MAX_LENGTH = 12\nEDIT_TO_UPPER = 1\nEDIT_TYPE = alphanum\n"
                                   "[Units]\nTYPE = LIST\nPARENT = MAIN_PAGE\nSIZE = 300 50 200 300\n"
                                   "[Cell]\nTYPE = WIDGET\nPARENT = UNITS\nEQUIVALENT = L3i1\n"
                                   "[Restyle]\nTYPE = WIDGET\nPARENT = MAIN_PAGE\nEQUIVALENT = OK\nENABLE = 1\n",
                                   "[FromBase]\nTYPE = WIDGET\nPARENT = MAIN_PAGE\nSIZE = 0 0 10\n"}));
    Seed(widgets, "curves-views",
         std::string(1, '\0') + fuzzJoinFileSet({"[Chart]\nTYPE = CURVE\nPARENT = ROOT\nSIZE = 0 0 200 1\nVISIBLE = 1\n"
                                   "ENABLE = 1\nGC_NB_CURVES = 100000\nGC_SAMPLES_PER_CURVE = -3\nGC_AUTO_SCALE = 1\n"
                                   "GC_UPDATE_TIME = 0\nGC_CURVE2_VISIBLE = 1\nGC_CURVE2_COLOR = 1 2\n"
                                   "[Chart2]\nTYPE = CURVE\nPARENT = CHART\nGC_SAMPLES_PER_CURVE = 99999999\n"
                                   "GC_MIN_SCALE = -2147483648\nGC_MAX_SCALE = 2147483647\n"
                                   "[View]\nTYPE = RENDER\nPARENT = ROOT\nSIZE = -50 -50 100000 3\nVISIBLE = 1\n"
                                   "ENABLE = 1\nRV_ZMIN = 5\nRV_ZMAX = -1\nRV_SCENEGRAPH = ../outside\n"}));
    Seed(widgets, "graphics",
         std::string(1, '\1') + fuzzJoinFileSet({"[#INCLUDE]\nFILE0 = f1.ini\n"
                                   "[Button]\nSIZE = 1 2 30 40\nFILENAME = skin.tga\nNB_OBJECTS = 12\n"
                                   "SKIP_LIST = 1 33 4\n"
                                   "[Short]\nSIZE = 1 2\nWIDTH = 9\n"
                                   "[View]\nSCENEGRAPH = 1\nFILENAME = view.sg\nSPEED = 2\n",
                                   "[Shared]\nFILENAME = parent.tga\nX = 3\nNB_OBJECTS = 2\n"}));
    Seed(widgets, "settings",
         std::string(1, '\2') + fuzzJoinFileSet({"Width", "1024", "# video\n  Width 800\nHeight 600\nWidthScale 1\n"}));
    // Events: operation, two arguments (0 move to 2a-20, 2b-20; 1 down; 2 up; 3 double click; 4 wheel;
    // 5 char; 6 key down; 7 key up; 8 update; 9 edit focus).
    const unsigned char events[] = {3,
                                    0, 30, 30, 8, 0, 0, 1, 0, 0, 2, 0, 0, 8, 0, 0,      // remove
                                    0, 80, 30, 8, 0, 0, 1, 0, 0, 2, 0, 0, 8, 0, 0,      // replace
                                    1, 0, 0, 2, 0, 0, 8, 0, 0,                          // the replacement
                                    0, 180, 30, 8, 0, 0, 4, 1, 0, 8, 0, 0,              // wheel
                                    0, 130, 80, 8, 0, 0, 0, 30, 80, 8, 0, 0,            // leaving
                                    0, 30, 140, 1, 0, 0, 5, 'a', 0, 6, 8, 0, 2, 0, 0,   // edit
                                    0, 30, 80, 1, 2, 0, 0, 40, 90, 2, 2, 0, 8, 0, 0,    // drag
                                    9, 1, 0, 5, 'b', 0, 9, 0, 0,                        // edit focus
                                    0, 130, 30, 8, 0, 0, 1, 0, 0, 2, 0, 0, 8, 0, 0};    // remove parent
    Seed(widgets, "events", std::string(reinterpret_cast<const char*>(events), sizeof(events)));
    // Lists: operations 0 to 7 as for events (7 update), then 8 add a line, 9 add a typed line, 10 remove
    // a line, 11 clear or select, 12 column count, 13 column width, 14 line height, 15 first visible
    // line, 16 cell type, 17 add text, 18 edit cursor, 19 scroll bar position.
    const unsigned char lists[] = {4,
                                   0, 30, 30, 7, 0, 0, 4, 255, 0, 7, 0, 0, 4, 1, 0, 7, 0, 0,   // wheel
                                   0, 40, 25, 7, 0, 0, 1, 0, 0, 2, 0, 0, 1, 2, 0, 2, 2, 0,   // select, clear
                                   8, 1, 0, 9, 2, 5, 10, 1, 0, 16, 2, 1, 7, 0, 0,             // lines and cells
                                   12, 20, 0, 13, 16, 9, 14, 0, 0, 7, 0, 0, 14, 20, 0,        // refused values
                                   17, 1, 1, 17, 1, 3, 15, 200, 0, 19, 9, 11, 7, 0, 0,        // text, scrolling
                                   11, 0, 0, 7, 0, 0,                                         // clear
                                   0, 30, 135, 1, 0, 0, 2, 0, 0, 5, 'a', 0, 18, 90, 0, 5, 8, 0, 6, 0x24, 0};
    Seed(widgets, "lists", std::string(reinterpret_cast<const char*>(lists), sizeof(lists)));
    // Classes: the same three bytes (0 move, 1 down, 2 up, 3 double click, 4 wheel, 5 frame of 4a ms,
    // 6 and 7 bar positions, 8 bar size, 9 deploy, 10 select, 11 combo size, 12 progress values,
    // 13 remove a part) on the page of a combo box, scroll bars, a radio group and a progress bar.
    const unsigned char classes[] = {5,
        0, 106, 15, 5, 0, 0, 1, 0, 0, 2, 0, 0, 5, 0, 0,                  // open the combo box
        10, 1, 0, 0, 35, 35, 5, 0, 0, 1, 0, 0, 2, 0, 0, 5, 0, 0,          // pick a line
        0, 124, 60, 5, 0, 0, 4, 0xFF, 0, 4, 1, 60, 5, 0, 0,               // wheel on the bar
        0, 124, 60, 5, 0, 0, 1, 0, 0, 0, 124, 85, 0, 124, 210, 2, 0, 0,   // drag its thumb
        0, 124, 106, 5, 0, 0, 1, 0, 0, 5, 13, 0, 5, 13, 0, 5, 13, 0,      // hold its arrow
        5, 13, 0, 5, 13, 0, 5, 13, 0, 5, 13, 0, 2, 0, 0,
        0, 160, 14, 5, 0, 0, 1, 0, 0, 2, 0, 0, 0, 200, 14, 5, 0, 0, 1, 0, 0, 0, 240, 14, 2, 0, 0,
        0, 124, 124, 5, 0, 0, 1, 0, 0, 0, 124, 130, 0, 124, 140, 2, 0, 0, // the bar without travel
        0, 140, 40, 5, 0, 0, 1, 0, 0, 2, 0, 0, 0, 170, 40, 5, 0, 0, 1, 0, 0, 2, 0, 0,
        0, 200, 40, 5, 0, 0, 1, 0, 0, 2, 0, 0, 1, 2, 0, 2, 2, 0,           // the radio group
        12, 200, 9, 12, 5, 0, 12, 0, 0, 5, 1, 0,                           // progress values
        6, 0x7F, 0x81, 6, 3, 1, 7, 0x80, 0x7F, 8, 3, 7, 8, 200, 2, 11, 10, 3, 5, 1, 0,
        13, 0, 0, 0, 124, 60, 5, 0, 0, 1, 0, 0, 0, 124, 90, 2, 0, 0,        // a bar without its thumb
        13, 3, 0, 13, 5, 0, 9, 1, 0, 0, 106, 15, 5, 0, 0, 1, 0, 0, 2, 0, 0, 5, 0, 0};
    Seed(widgets, "classes", std::string(reinterpret_cast<const char*>(classes), sizeof(classes)));
}
