/*
 * Exercises the key mapper from end to end. The tests write a bindings text to disk or into a pak,
 * load it, attach callbacks to action names, then feed key presses, releases and frame updates and
 * compare which keys fired. Each callback writes into a record owned by the test, while a shared
 * capture collects the error reports, so both what fired and what was complained about can be
 * checked. Loading has to come before binding, because callbacks attach to records that already
 * exist. Modifiers reach the mapper as arguments of the key calls, but the frame update takes them
 * from the process-wide keyboard state.
 */
#include "CORE/CoreKeyMap/ckKeyMapper.h"

#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "PLATFORM/System/plKeyboard.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Relative to the working folder, and quoted as it stands in the reports about invalid lines, so
// the texts expected below contain this exact path.
constexpr const char* BINDINGS = "Data/Config/KeyMapper.ini";

// What an action's callback saw: the key of each firing.
struct Fired
{
    // In firing order, so a test can compare the sequence of keys as well as their number.
    std::vector<uint32_t> keys;
    size_t Count() const { return keys.size(); }
};

// Has the mapper's callback signature. The cast is unchecked: userData must point to a Fired that
// outlives the binding.
void Record(uint32_t keyCode, void* userData)
{
    static_cast<Fired*>(userData)->keys.push_back(keyCode);
}

void WriteFile(const char* path, const std::string& bytes)
{
    // SetUp removes the whole Data folder, so the parent folders have to be made again before the
    // file can be opened.
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps the \r\n pairs and the Windows-1252 bytes exactly as the test spells them;
    // truncation lets a loop rewrite the same file for each case.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> Texts(const kxErrorCapture& capture)
{
    // Keeps the order of reporting, so comparing with an expected vector also catches extra or
    // swapped reports.
    std::vector<std::string> texts;
    for (const kxCapturedReport& r : capture.Reports())
        texts.push_back(r.text);
    return texts;
}

// The capture is declared before the mapper, so it is built first and destroyed last, and covers
// the mapper's whole life.
class ckKeyMapperTest : public ::testing::Test
{
protected:
    // Tests of one process share its folder: each starts without a Data folder.
    void SetUp() override
    {
        // The keyboard state belongs to the process, not to the mapper. A modifier left down by
        // another test would stop the repeats that Update fires, hence the reset before and after
        // each test.
        plResetKeyboard();
        fs::remove_all("Data");
    }
    void TearDown() override { plResetKeyboard(); }

    // Writes the bytes as the bindings file and loads it into the fixture's mapper.
    void Load(const std::string& bytes)
    {
        WriteFile(BINDINGS, bytes);
        // A failed ASSERT leaves only this helper, not the test that called it, so tests check the
        // number of records before they index them.
        ASSERT_TRUE(m_mapper.Load(BINDINGS));
    }

    // A press and a release of the key with the same modifiers.
    void Tap(uint16_t key, bool shift, bool alt, bool control)
    {
        // No Update runs between the two calls, so whatever fires comes from the press or the
        // release alone.
        m_mapper.OnKeyDown(key, shift, alt, control);
        m_mapper.OnKeyUp(key, shift, alt, control);
    }

    // An empty Reports() in these tests speaks for the kxERR_FAILED code given here.
    kxErrorCapture m_capture{kxERR_FAILED};
    ckKeyMapper m_mapper;
};

TEST_F(ckKeyMapperTest, KeyDownBindingFiresOncePerPressAndNeverWithExtraModifiers)
{
    Load("PauseGame KeyDown p\n");
    ASSERT_EQ(m_mapper.size(), 1u);
    // The file says 'p', yet the record holds 'P': the virtual key code of a letter is its
    // upper-case character.
    EXPECT_EQ(m_mapper[0].key, 'P');
    EXPECT_EQ(m_mapper[0].event, ckKEY_DOWN);
    EXPECT_EQ(m_mapper[0].GetModifiers(), 0);
    Fired pause;
    ASSERT_TRUE(m_mapper.BindAction("PauseGame", Record, &pause));

    m_mapper.OnKeyDown('P', false, false, false);
    EXPECT_EQ(pause.keys, std::vector<uint32_t>{'P'});
    // The record remembers that its key is held. This is what lets the repeated presses below be
    // told from a new one.
    EXPECT_EQ(m_mapper.FindAction("PauseGame")->down, 1);
    m_mapper.OnKeyDown('P', false, false, false); // the platform's auto-repeat
    m_mapper.OnKeyDown('P', false, false, false);
    // A KeyDown binding gets nothing from Update even while held; only KeyRepeat bindings do.
    m_mapper.Update();
    m_mapper.OnKeyUp('P', false, false, false);
    EXPECT_EQ(pause.Count(), 1u);
    EXPECT_EQ(m_mapper.FindAction("PauseGame")->down, 0);

    // Modifiers must match exactly: the binding asks for none, so Shift with P is another
    // combination and the count stays at 1.
    Tap('P', true, false, false); // Shift held
    EXPECT_EQ(pause.Count(), 1u);
    EXPECT_EQ(m_mapper.FindAction("PauseGame")->down, 0);

    // The refused press left nothing behind that blocks the next plain one.
    Tap('P', false, false, false);
    EXPECT_EQ(pause.Count(), 2u);
    EXPECT_TRUE(m_capture.Reports().empty());
}

TEST_F(ckKeyMapperTest, RepeatBindingFiresAtThePressAndOncePerUpdateWhileHeld)
{
    // \350 is the Windows-1252 byte of the accented letter. It is written in octal because an
    // octal escape ends after three digits, while a hexadecimal one would also swallow the 'c'
    // that follows.
    Load("CamLeft KeyRepeat Fl\350cheGauche\n");
    ASSERT_EQ(m_mapper.size(), 1u);
    EXPECT_EQ(m_mapper[0].key, plVK_LEFT);
    Fired left;
    ASSERT_TRUE(m_mapper.BindAction("CamLeft", Record, &left));

    m_mapper.Update(); // not held yet
    EXPECT_EQ(left.Count(), 0u);
    m_mapper.OnKeyDown(plVK_LEFT, false, false, false);
    // The press itself fires, without waiting for the next Update.
    EXPECT_EQ(left.Count(), 1u);
    for (int frame = 0; frame < 3; ++frame)
        m_mapper.Update();
    // One firing from the press and one from each of the three updates: 1 + 3 = 4.
    EXPECT_EQ(left.Count(), 4u);
    m_mapper.OnKeyDown(plVK_LEFT, false, false, false); // auto-repeat adds nothing
    EXPECT_EQ(left.Count(), 4u);

    // Update reads the keyboard's own state: a Shift pressed meanwhile stops the repeats.
    plSetKeyDown(plVK_LSHIFT, true);
    m_mapper.Update();
    EXPECT_EQ(left.Count(), 4u);
    // Releasing Shift resumes the repeats without a new press: the record stayed held while its
    // modifiers did not match, so the next Update brings the count from 4 to 5.
    plSetKeyDown(plVK_LSHIFT, false);
    m_mapper.Update();
    EXPECT_EQ(left.Count(), 5u);

    m_mapper.OnKeyUp(plVK_LEFT, false, false, false);
    m_mapper.Update();
    EXPECT_EQ(left.Count(), 5u);
    // Firings from Update hand over the virtual key code too, just as those from the press do.
    EXPECT_EQ(left.keys.back(), static_cast<uint32_t>(plVK_LEFT));
}

// A window procedure is a plain function and cannot capture the fixture, so the mapper reaches it
// through this pointer. It is set before the window is made and cleared once the batch is gone.
ckKeyMapper* s_keyTarget = nullptr;

// Gives the window's keys to the mapper with the modifiers of the keyboard state, as the game's main
// interface does.
plLRESULT ToMapper(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    if ((message == plWM_KEYDOWN || message == plWM_KEYUP) && s_keyTarget)
    {
        // A negative state means the key is down, as with GetKeyState on Windows. The generic
        // codes cover the left and right keys alike, which the test below needs for its right
        // Control and left Shift.
        const bool shift = plGetKeyState(plVK_SHIFT) < 0;
        const bool alt = plGetKeyState(plVK_MENU) < 0;
        const bool control = plGetKeyState(plVK_CONTROL) < 0;
        if (message == plWM_KEYDOWN)
            s_keyTarget->OnKeyDown(static_cast<uint16_t>(wParam), shift, alt, control);
        else
            s_keyTarget->OnKeyUp(static_cast<uint16_t>(wParam), shift, alt, control);
    }
    // Key messages are passed on as well, so the default handling still sees every message.
    return plDefWindowProc(window, message, wParam, lParam);
}

TEST_F(ckKeyMapperTest, ModifiersAreThoseHeldWhenEachKeyOfAFrameWentDown)
{
    // S is bound twice, with Control and without, so a wrong modifier state would fire the wrong
    // action rather than none.
    Load("QuickSave KeyDown s +Control\nSelect KeyDown s\nBack KeyUp b +Shift\n");
    Fired save, select, back;
    ASSERT_TRUE(m_mapper.BindAction("QuickSave", Record, &save));
    ASSERT_TRUE(m_mapper.BindAction("Select", Record, &select));
    ASSERT_TRUE(m_mapper.BindAction("Back", Record, &back));
    s_keyTarget = &m_mapper;
    {
        // The inner scope ends the batch, and its window, while s_keyTarget still points to the
        // mapper.
        plKeyBatch keys(ToMapper);
        ASSERT_NE(keys.GetWindow(), 0u);
        // All ten events are queued before any is dispatched, as when they fall into one frame. At
        // the end both modifiers are up again. A mapper given that final state would fire Select
        // twice and the other two never; with the state at each event, the first S fires
        // QuickSave, the second Select, and the release of B fires Back.
        ASSERT_TRUE(keys.Queue({{SDL_SCANCODE_RCTRL, true},
                                {SDL_SCANCODE_S, true},
                                {SDL_SCANCODE_S, false},
                                {SDL_SCANCODE_RCTRL, false},
                                {SDL_SCANCODE_S, true},
                                {SDL_SCANCODE_S, false},
                                {SDL_SCANCODE_LSHIFT, true},
                                {SDL_SCANCODE_B, true},
                                {SDL_SCANCODE_B, false},
                                {SDL_SCANCODE_LSHIFT, false}}));
        plKeyBatch::Dispatch();
    }
    s_keyTarget = nullptr;
    EXPECT_EQ(save.Count(), 1u);
    EXPECT_EQ(select.Count(), 1u);
    EXPECT_EQ(back.Count(), 1u);
}

TEST_F(ckKeyMapperTest, TwoModifiersMustBothBeHeldAndNothingMore)
{
    // The plus in "Pad+" belongs to the key's name; the plus that starts a later word marks a
    // modifier.
    Load("SpeedUp KeyDown Pad+ +Control +Shift\n");
    ASSERT_EQ(m_mapper.size(), 1u);
    EXPECT_EQ(m_mapper[0].key, plVK_ADD);
    // The two modifiers are stored in the order of the file, while matching looks at both
    // together.
    EXPECT_EQ(m_mapper[0].firstModifier, ckMOD_CONTROL);
    EXPECT_EQ(m_mapper[0].secondModifier, ckMOD_SHIFT);
    Fired speedUp;
    ASSERT_TRUE(m_mapper.BindAction("SpeedUp", Record, &speedUp));

    const struct
    {
        // The first three are the keys held, in the argument order of Tap; the last tells whether
        // that combination should fire. Only Shift with Control does: one of them is too few, and
        // adding Alt is one too many.
        bool shift, alt, control, fires;
    } cases[] = {
        {false, false, false, false}, {true, false, false, false}, {false, false, true, false},
        {true, false, true, true},    {true, true, true, false},   {false, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "shift " << c.shift << " alt " << c.alt << " control " << c.control);
        // The record keeps counting over all cases, so each case compares the growth and not the
        // total.
        const size_t before = speedUp.Count();
        Tap(plVK_ADD, c.shift, c.alt, c.control);
        EXPECT_EQ(speedUp.Count() - before, c.fires ? 1u : 0u);
    }
}

TEST_F(ckKeyMapperTest, KeyUpBindingFiresAtTheReleaseWithTheModifiersThenHeld)
{
    Load("Drop KeyUp Espace +Alt\n");
    Fired drop;
    ASSERT_TRUE(m_mapper.BindAction("Drop", Record, &drop));
    m_mapper.OnKeyDown(plVK_SPACE, false, true, false);
    // Neither the press nor an update while held may fire a KeyUp binding, even though Alt matches
    // throughout.
    m_mapper.Update();
    EXPECT_EQ(drop.Count(), 0u);
    m_mapper.OnKeyUp(plVK_SPACE, false, true, false);
    EXPECT_EQ(drop.Count(), 1u);
    // Pressed with Alt, released without: no match at the release.
    m_mapper.OnKeyDown(plVK_SPACE, false, true, false);
    // The modifiers of the release decide: Alt was down at the press but not now, so the count
    // stays at 1.
    m_mapper.OnKeyUp(plVK_SPACE, false, false, false);
    EXPECT_EQ(drop.Count(), 1u);
}

TEST_F(ckKeyMapperTest, OneActionOnSeveralKeysAndOneKeyForSeveralActions)
{
    Load("Fire KeyDown f\n"
         "Fire KeyDown Pad5\n"
         "Other KeyDown f\n");
    Fired fire, other;
    ASSERT_TRUE(m_mapper.BindAction("Fire", Record, &fire));
    ASSERT_TRUE(m_mapper.BindAction("Other", Record, &other));
    // With several records of one name, FindAction returns the first in file order.
    EXPECT_EQ(m_mapper.FindAction("Fire"), &m_mapper[0]);

    Tap('F', false, false, false);
    // The codes of the keypad digits follow one another, so NUMPAD0 + 5 is the key named Pad5.
    Tap(plVK_NUMPAD0 + 5, false, false, false);
    // One BindAction call reached both records named Fire, and each firing carries the key that
    // caused it.
    EXPECT_EQ(fire.keys, (std::vector<uint32_t>{'F', plVK_NUMPAD0 + 5}));
    EXPECT_EQ(other.keys, std::vector<uint32_t>{'F'});

    // Unbinding clears every record of the name; the other action on the same key still fires.
    ASSERT_TRUE(m_mapper.UnbindAction("Fire"));
    Tap('F', false, false, false);
    Tap(plVK_NUMPAD0 + 5, false, false, false);
    // Fire keeps its two earlier firings, while Other rises from 1 to 2 with the second F.
    EXPECT_EQ(fire.Count(), 2u);
    EXPECT_EQ(other.Count(), 2u);
    // Index 1 is the second Fire record, which shows that unbinding does not stop at the first
    // match.
    EXPECT_EQ(m_mapper[1].callback, nullptr);
    EXPECT_EQ(m_mapper[1].userData, nullptr);
    EXPECT_TRUE(m_capture.Reports().empty());
}

TEST_F(ckKeyMapperTest, MalformedLinesAreReportedAndSkippedOrCompletedWithZero)
{
    // Two outcomes are covered. A line with fewer than three words is dropped whole. A line with
    // an unknown word in a later place is kept, with that part at its default: key 0, ckKEY_REPEAT
    // for the event, or no modifier. Names are case-sensitive and modifiers need their plus sign,
    // so "keydown", "espace" and "control" are all unknown.
    const struct
    {
        const char* line;
        const char* report; // null: none
        // When false, the three fields after it are not compared.
        bool kept;
        uint16_t key;
        int32_t event;
        // Both modifiers combined with OR, as GetModifiers returns them. In "+Shift control" the
        // second word is unknown, but the Shift before it still counts.
        int32_t modifiers;
    } cases[] = {
        {"PauseGame KeyDown",
         "Invalid ckKeyMapper config file Data/Config/KeyMapper.ini. Line 'PauseGame KeyDown'", false, 0, 0,
         0},
        {"PauseGame", "Invalid ckKeyMapper config file Data/Config/KeyMapper.ini. Line 'PauseGame'", false, 0,
         0, 0},
        {"Zoom KeyPress p", "Unknown KeyMapper EventName : 'KeyPress'", true, 'P', ckKEY_REPEAT, 0},
        {"Zoom keydown p", "Unknown KeyMapper EventName : 'keydown'", true, 'P', ckKEY_REPEAT, 0},
        {"Zoom KeyUp p +Ctrl", "Unknown KeyMapper ModifierName : '+Ctrl'", true, 'P', ckKEY_UP, 0},
        {"Zoom KeyUp p +Shift control", "Unknown KeyMapper ModifierName : 'control'", true, 'P', ckKEY_UP,
         ckMOD_SHIFT},
        {"Zoom KeyDown Gauche", "Unknown KeyMapper KeyName : 'Gauche'", true, 0, ckKEY_DOWN, 0},
        {"Zoom KeyDown espace", "Unknown KeyMapper KeyName : 'espace'", true, 0, ckKEY_DOWN, 0},
        // The UTF-8 spelling of a Windows-1252 name is another name.
        {"Zoom KeyDown Fl\303\250cheGauche", "Unknown KeyMapper KeyName : 'Fl\303\250cheGauche'", true, 0,
         ckKEY_DOWN, 0},
        // A character that no key of the layout types.
        {"Zoom KeyDown \xE9", "Unknown KeyMapper KeyName : '\xE9'", true, 0, ckKEY_DOWN, 0},
        // Words after the second modifier are ignored.
        {"Zoom KeyDown p +Shift +Alt +Control", nullptr, true, 'P', ckKEY_DOWN, ckMOD_SHIFT | ckMOD_ALT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Leaves only this line's reports in the capture, so the comparison below can demand
        // exactly one or none.
        m_capture.Clear();
        WriteFile(BINDINGS, std::string(c.line) + "\n");
        // A new mapper for each case, so that record 0 can only come from this line.
        ckKeyMapper mapper;
        // Bad lines do not fail the load; they show only in the reports and in the records.
        EXPECT_TRUE(mapper.Load(BINDINGS));
        EXPECT_EQ(Texts(m_capture),
                  c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
        // Guards the index below: if the report is absent, the comparison above has already failed
        // and there is no element to read.
        if (c.report && !m_capture.Reports().empty())
        {
            EXPECT_EQ(m_capture.Reports()[0].code, kxERR_FAILED);
        }
        ASSERT_EQ(mapper.size(), c.kept ? 1u : 0u);
        if (!c.kept)
            continue;
        EXPECT_STREQ(mapper[0].actionName, "Zoom");
        EXPECT_EQ(mapper[0].key, c.key);
        EXPECT_EQ(mapper[0].event, c.event);
        EXPECT_EQ(mapper[0].GetModifiers(), c.modifiers);
    }
}

TEST_F(ckKeyMapperTest, CommentsBlankLinesAndLineEndsVanishBeforeParsing)
{
    // Seven lines of which three are bindings. The blanks and the \r after "+Control" must go
    // before the line is split, or they could be taken for part of a word. The last line checks
    // that a file may end without a line end.
    Load("// PauseGame KeyDown p\r\n"
         "   \t\r\n"
         "\r\n"
         "CamLeft KeyRepeat Fl\350cheGauche // the left arrow\r\n"
         "  // an indented comment\n"
         "SpeedUp KeyDown Pad+ +Control\t \r\n"
         "Leave KeyUp Esc"); // no line end at the end of the file
    // The streamed text is evaluated only when the check fails, which is exactly when the list has
    // a first element.
    EXPECT_TRUE(m_capture.Reports().empty()) << Texts(m_capture).front();
    ASSERT_EQ(m_mapper.size(), 3u);
    EXPECT_STREQ(m_mapper[0].actionName, "CamLeft");
    EXPECT_EQ(m_mapper[0].key, plVK_LEFT);
    EXPECT_EQ(m_mapper[1].GetModifiers(), ckMOD_CONTROL);
    EXPECT_STREQ(m_mapper[2].actionName, "Leave");
    EXPECT_EQ(m_mapper[2].key, plVK_ESCAPE);
    EXPECT_EQ(m_mapper[2].event, ckKEY_UP);
}

TEST_F(ckKeyMapperTest, BindingsComeFromThePakWhenItHoldsTheFile)
{
    // Only the folder is made, not the file, so the bindings can come from nowhere but the pak.
    fs::create_directories("Data/Config");
    {
        // The scope destroys the archive object before the registry opens the same file.
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("Data/Config.pak", "w"));
        const std::string bytes = "PauseGame KeyDown p\r\nSpeedUp KeyDown Pad+ +Shift\r\n";
        kxStreamBin source;
        source.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        // The entry's name has no folder: the pak's own path without its extension, Data/Config,
        // supplies it.
        ASSERT_TRUE(zip.AddFile("KeyMapper.ini", source, static_cast<uint32_t>(bytes.size()),
                                kxDateTime(2005, 7, 14, 10, 20, 30), false));
    }
    kxPakRegistry registry;
    // Nothing hands the registry to the mapper; adding the pak is enough for Load to find the
    // entry.
    ASSERT_TRUE(registry.AddPak("Data/Config.pak"));
    // Written with backslashes and in lower case on purpose: the lookup in the pak depends on
    // neither the separator nor the case.
    EXPECT_TRUE(m_mapper.Load("data\\config\\keymapper.ini"));
    EXPECT_TRUE(m_capture.Reports().empty());
    ASSERT_EQ(m_mapper.size(), 2u);
    EXPECT_EQ(m_mapper[0].key, 'P');
    EXPECT_EQ(m_mapper[1].key, plVK_ADD);
    EXPECT_EQ(m_mapper[1].GetModifiers(), ckMOD_SHIFT);
}

TEST_F(ckKeyMapperTest, AMissingFileAddsNothingSilently)
{
    // An absent file counts as a load with no bindings, so a caller cannot tell the two apart by
    // the result.
    EXPECT_TRUE(m_mapper.Load("Data/Config/Absent.ini"));
    EXPECT_TRUE(m_mapper.empty());
    EXPECT_TRUE(m_capture.Reports().empty());
    // The room for the records is there even though none was read.
    EXPECT_GE(m_mapper.capacity(), static_cast<size_t>(ckKeyMapper::RESERVED));
}

TEST_F(ckKeyMapperTest, ActionNamesLongerThanFourteenCharactersAreRefused)
{
    // The limit lies between these two names: A to N is 14 characters and is kept, A to O is 15
    // and is refused.
    Load("ABCDEFGHIJKLMN KeyDown a\n"
         "ABCDEFGHIJKLMNO KeyDown b\n");
    EXPECT_EQ(Texts(m_capture),
              std::vector<std::string>{"KeyMapper Action Name too long 'ABCDEFGHIJKLMNO' (max 14)"});
    ASSERT_EQ(m_mapper.size(), 1u);
    EXPECT_STREQ(m_mapper[0].actionName, "ABCDEFGHIJKLMN");
    EXPECT_NE(m_mapper.FindAction("ABCDEFGHIJKLMN"), nullptr);

    m_capture.Clear();
    // The length check also holds for bindings added from code, where the refusal shows in the
    // result as well.
    EXPECT_FALSE(m_mapper.AddBinding("0123456789ABCDEF", 'C', ckKEY_DOWN, 0, 0));
    EXPECT_EQ(Texts(m_capture),
              std::vector<std::string>{"KeyMapper Action Name too long '0123456789ABCDEF' (max 14)"});
    // Only the upper length is limited; an empty name is accepted and becomes the second record.
    EXPECT_TRUE(m_mapper.AddBinding("", 'C', ckKEY_DOWN, 0, 0));
    EXPECT_EQ(m_mapper.size(), 2u);
    // A new record starts with its key not held and with no callback.
    EXPECT_EQ(m_mapper[1].down, 0);
    EXPECT_EQ(m_mapper[1].callback, nullptr);
}

TEST_F(ckKeyMapperTest, UnknownActionNamesAreReportedWhenBindingAndUnbinding)
{
    Load("PauseGame KeyDown p\n");
    Fired pause;
    // The loaded name is PauseGame. A shorter beginning, another case and a longer name must all
    // miss, so the comparison covers the whole name exactly.
    const struct
    {
        const char* name;
        bool unbind;
    } cases[] = {{"Pause", false}, {"pausegame", false}, {"PauseGame2", false}, {"Nothing", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_capture.Clear();
        // Binding and unbinding give the same report and the same false result.
        EXPECT_FALSE(c.unbind ? m_mapper.UnbindAction(c.name) : m_mapper.BindAction(c.name, Record, &pause));
        EXPECT_EQ(Texts(m_capture), std::vector<std::string>{std::string("KeyMapper Error : ActionName '") +
                                                             c.name + "' not found"});
        EXPECT_EQ(m_mapper.FindAction(c.name), nullptr);
    }
    // The failed calls did not touch the existing record.
    EXPECT_EQ(m_mapper[0].callback, nullptr);
    m_capture.Clear();
    EXPECT_TRUE(m_mapper.BindAction("PauseGame", Record, &pause));
    EXPECT_TRUE(m_capture.Reports().empty());
}

// A one-character name whose key needs Shift ('+' is Shift with '=' on the US layout) binds the key
// with Shift required, so that it fires when typed.
TEST_F(ckKeyMapperTest, ACharacterTypedWithShiftBindsItsKeyWithShiftRequired)
{
    // Shift implied by the character and Shift written in the line merge: "+" with "+Shift" needs
    // Shift once, and "+" with "+Control" needs both.
    const struct
    {
        const char* name;
        const char* modifier;
        uint16_t key;
        int32_t modifiers;
    } cases[] = {
        {"=", "", plVK_OEM_PLUS, 0},
        {"+", "", plVK_OEM_PLUS, ckMOD_SHIFT},
        {"+", " +Shift", plVK_OEM_PLUS, ckMOD_SHIFT},
        {"+", " +Control", plVK_OEM_PLUS, ckMOD_SHIFT | ckMOD_CONTROL},
        {"?", "", plVK_OEM_2, ckMOD_SHIFT},
        {"!", "", '1', ckMOD_SHIFT},
        {"1", "", '1', 0},
        {"P", "", 'P', 0}, // letters are lower-cased first
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + c.modifier);
        // In "Act KeyDown + +Control" the lone plus in third place is the key, and the next plus
        // starts a modifier.
        WriteFile(BINDINGS, std::string("Act KeyDown ") + c.name + c.modifier + "\n");
        ckKeyMapper mapper;
        mapper.Load(BINDINGS);
        ASSERT_EQ(mapper.size(), 1u);
        EXPECT_EQ(mapper[0].key, c.key);
        EXPECT_EQ(mapper[0].GetModifiers(), c.modifiers);
        Fired act;
        ASSERT_TRUE(mapper.BindAction("Act", Record, &act));
        // The press uses the expected modifiers, since anything more or less would not fire.
        const bool shift = (c.modifiers & ckMOD_SHIFT) != 0;
        const bool control = (c.modifiers & ckMOD_CONTROL) != 0;
        mapper.OnKeyDown(c.key, shift, false, control);
        mapper.OnKeyUp(c.key, shift, false, control);
        // The callback gets the key's code and not the typed character: for "!" it is '1'.
        EXPECT_EQ(act.keys, std::vector<uint32_t>{c.key});
    }
    // The capture is not cleared in the loop, so this covers all the cases at once.
    EXPECT_TRUE(m_capture.Reports().empty());
}

TEST_F(ckKeyMapperTest, NamedKeysMatchTheirWindows1252Spelling)
{
    // The codes are given as numbers rather than plVK_ constants, so the check does not depend on
    // those constants.
    const struct
    {
        const char* name;
        uint16_t key;
    } cases[] = {
        {"Fl\350cheGauche", 37}, {"Fl\350cheDroit", 39}, {"Fl\350cheHaut", 38}, {"Fl\350cheBas", 40},
        {"Espace", 32},             {"Esc", 27},               {"Back", 8},                {"Tab", 9},
        {"CapsLock", 20},           {"Entr\351e", 13},      {"Pause", 19},              {"Fin", 35},
        {"PageDown", 34},           {"PageUp", 33},            {"Home", 36},               {"Insert", 45},
        {"Suppr", 46},              {"Pad+", 107},             {"Pad-", 109},              {"Pad0", 96},
        {"Pad5", 101},              {"Pad9", 105},             {"ControlD", 163},          {"ControlG", 162},
        {"ShiftD", 161},            {"ShiftG", 160},           {"F1", 112},                {"F10", 121},
        {"F12", 123},
    };
    // All names go into one file under the same action. Repeated actions are kept as separate
    // records in file order, so record i belongs to case i.
    std::string text;
    for (const auto& c : cases)
        text += std::string("Key KeyDown ") + c.name + "\n";
    Load(text);
    EXPECT_TRUE(m_capture.Reports().empty()) << Texts(m_capture).front();
    ASSERT_EQ(m_mapper.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(m_mapper[i].key, cases[i].key);
        // A Shift or Control key bound by its name is an ordinary key here and adds no modifier
        // requirement.
        EXPECT_EQ(m_mapper[i].GetModifiers(), 0);
    }
}

TEST_F(ckKeyMapperTest, CallbacksMayAddBindingsWhileAKeyFires)
{
    Load("Grow KeyDown g\n"
         "Count KeyDown g\n");
    Fired count;
    ASSERT_TRUE(m_mapper.BindAction("Count", Record, &count));
    // Adds more bindings than the reserved room, so that the records move while the key is handled.
    auto grow = [](uint32_t, void* userData) {
        // The mapper is its own user data, so the callback can change the list that is being
        // walked.
        ckKeyMapper* mapper = static_cast<ckKeyMapper*>(userData);
        for (uint32_t i = 0; i < 2 * ckKeyMapper::RESERVED; ++i)
            mapper->AddBinding("Added", 'G', ckKEY_DOWN, 0, 0);
    };
    ASSERT_TRUE(m_mapper.BindAction("Grow", grow, &m_mapper));
    // Record 0 fires first and makes the vector reallocate. Count in record 1 must still be
    // reached, so the walk cannot hold pointers or iterators to records across a callback.
    m_mapper.OnKeyDown('G', false, false, false);
    EXPECT_EQ(count.Count(), 1u);
    EXPECT_EQ(m_mapper.size(), 2 + 2 * ckKeyMapper::RESERVED);
    // The held mark of a record that was there at the start is set in its new place after the
    // move.
    EXPECT_EQ(m_mapper[1].down, 1);
    EXPECT_EQ(m_mapper[2].down, 0); // added during the message: takes part from the next one
}

TEST_F(ckKeyMapperTest, TheGamesBindingsFileLoadsWithoutReports)
{
    fs::create_directories("Data/Config");
    // Works on a copy, so the load uses the usual relative path. BRIGADE_DATA_FOLDER is a macro
    // that has to name the game's data folder.
    fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Config" / "KeyMapper.ini", BINDINGS,
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(m_mapper.Load(BINDINGS));
    EXPECT_TRUE(m_capture.Reports().empty()) << Texts(m_capture).front();

    const struct
    {
        const char* action;
        uint16_t key;
        int32_t event;
        int32_t modifiers;
    } expected[] = {
        {"PauseGame", 'P', ckKEY_DOWN, 0},         {"CamLeft", plVK_LEFT, ckKEY_REPEAT, 0},
        {"CamRight", plVK_RIGHT, ckKEY_REPEAT, 0}, {"CamUp", plVK_UP, ckKEY_REPEAT, 0},
        {"CamDown", plVK_DOWN, ckKEY_REPEAT, 0},   {"SpeedUp", plVK_ADD, ckKEY_DOWN, 0},
        {"SpeedDown", plVK_SUBTRACT, ckKEY_DOWN, 0}, {"Escape", plVK_ESCAPE, ckKEY_DOWN, 0},
    };
    // Looks records up by name, so neither the order nor additional bindings in the file matter.
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.action);
        const ckKeyMapElt* record = m_mapper.FindAction(e.action);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->key, e.key);
        EXPECT_EQ(record->event, e.event);
        EXPECT_EQ(record->GetModifiers(), e.modifiers);
    }
}
} // namespace
