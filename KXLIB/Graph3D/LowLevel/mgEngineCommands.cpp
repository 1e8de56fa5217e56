/*
 * Turns the words of a console command into calls on the engine. Most handlers follow one path:
 * the words after the name are joined into one text, a mgCommandArgs cursor reads numbers and
 * quoted texts from it, and the values go to the engine if one exists. A handler that cannot read
 * its required values reports that and changes nothing. Handlers are reached through the kCommands
 * table, which registration walks up to its null callback.
 */
#include "KXLIB/Graph3D/LowLevel/mgEngineCommands.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include <cctype>
#include <cstring>

// Leading blanks are consumed even on failure, but sign and digits only on success, so the caller
// can try another reading at the same place. For "12,-5" the first call gives 12 and leaves the
// cursor on '-', the second gives -5 and stops at the end.
bool mgCommandArgs::ReadNumber(int32_t& value)
{
    while (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r')
        ++m_at;
    const char* p = m_at;
    bool negative = false;
    if (*p == '-')
        negative = true, ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)))
    {
        n = n * 10 + (*p - '0');
        // Clamping after each digit keeps the next multiplication far inside 64 bits:
        // "99999999999" reads as 2147483647, with a minus as -2147483647.
        if (n > 0x7FFFFFFF)
            n = 0x7FFFFFFF;
        ++p;
    }
    value = int32_t(negative ? -n : n);
    m_at = *p ? p + 1 : p; // over the separator
    return true;
}

// Searches forward for the next quote, so text before it is passed over. Without a closing quote
// the cursor stays where it was.
bool mgCommandArgs::ReadQuoted(kxString& value)
{
    const char* open = std::strchr(m_at, '"');
    const char* close = open ? std::strchr(open + 1, '"') : nullptr;
    if (!close)
        return false;
    value = kxString(std::string(open + 1, close).c_str());
    m_at = close + 1;
    if (*m_at)
        ++m_at; // over the separator
    return true;
}

namespace
{
// The argument text: the words after the name, joined by blanks.
kxString Arguments(const kxVString& words)
{
    // A blank works as a separator just like a comma, so "mgWindow 0 0 640 480" and "mgWindow
    // 0,0,640,480" read the same.
    kxString text("");
    for (size_t i = 1; i < words.size(); ++i)
    {
        if (i > 1)
            text += " ";
        text.Append(words[i]);
    }
    return text;
}

mgEngineDx* Engine()
{
    return mgEngineDx::s_GetEngine();
}

void Undone(const kxVString& words)
{
    kxERROR(kxERR_FAILED, "%s: a number was expected, command ignored", words.empty() ? "" : words[0].GetText());
}

// Reads n numbers; false (reported) when one is missing.
bool Numbers(const kxVString& words, mgCommandArgs& args, int32_t* out, int32_t n)
{
    // Numbers read before the missing one stay in out, so out counts only after true.
    for (int32_t i = 0; i < n; ++i)
        if (!args.ReadNumber(out[i]))
        {
            Undone(words);
            return false;
        }
    return true;
}

bool Boolean(const kxVString& words, bool& on)
{
    const kxString text = Arguments(words);
    mgCommandArgs args(text.GetText());
    int32_t value = 0;
    if (!Numbers(words, args, &value, 1))
        return false;
    on = value != 0;
    return true;
}

void BkColor(const kxVString& words)
{
    const kxString text = Arguments(words);
    mgCommandArgs args(text.GetText());
    int32_t rgb[3] = {};
    if (!Numbers(words, args, rgb, 3))
        return;
    int32_t alpha = 255;
    // The separator after blue was a comma when more text follows.
    if (!args.AtEnd() && !args.ReadNumber(alpha))
    {
        Undone(words);
        return;
    }
    // Each component keeps its low 8 bits, so 256 turns into 0. Red 255, green 128, blue 0 with
    // the default alpha gives 0xFFFF8000.
    if (mgEngineDx* engine = Engine())
        engine->SetClearColor((uint32_t(alpha & 0xFF) << 24) | (uint32_t(rgb[0] & 0xFF) << 16) |
                              (uint32_t(rgb[1] & 0xFF) << 8) | uint32_t(rgb[2] & 0xFF));
}

void FrameRate(const kxVString& words)
{
    bool on = false;
    if (Boolean(words, on) && Engine())
        Engine()->SetStatsFPS(on);
}

void Memory(const kxVString& words)
{
    bool on = false;
    if (Boolean(words, on) && Engine())
        Engine()->SetStatsMemory(on);
}

void Alloc(const kxVString& words)
{
    bool on = false;
    if (Boolean(words, on) && Engine())
        Engine()->SetStatsAlloc(on);
}

void Nodes(const kxVString& words)
{
    bool on = false;
    if (Boolean(words, on) && Engine())
        Engine()->SetStatsNodes(on);
}

void WindowName(const kxVString& words)
{
    mgEngineDx::s_SetEngineName(Arguments(words).GetText());
}

void Window(const kxVString& words)
{
    const kxString text = Arguments(words);
    mgCommandArgs args(text.GetText());
    int32_t v[4] = {};
    if (Numbers(words, args, v, 4) && Engine())
        Engine()->SetWindowRect(v[0], v[1], v[2], v[3]);
}

void FullScreen(const kxVString& words)
{
    const kxString text = Arguments(words);
    mgCommandArgs args(text.GetText());
    int32_t on = 0;
    if (!Numbers(words, args, &on, 1) || !Engine())
        return;
    // The mode is copied, changed and stored back whole, so fields this command does not name keep
    // their values. The option can only switch vsync off; leaving it out keeps the earlier
    // setting.
    mgRequestedMode mode = Engine()->GetRequestedMode();
    mode.windowed = on == 0;
    kxString option;
    if (args.ReadQuoted(option))
    {
        option.MakeUpper();
        if (std::strcmp(option.GetText(), "NOVSYNC") == 0)
            mode.vsync = false;
    }
    Engine()->SetRequestedMode(mode);
}

void FullScreenSize(const kxVString& words)
{
    const kxString text = Arguments(words);
    mgCommandArgs args(text.GetText());
    int32_t v[2] = {};
    if (Numbers(words, args, v, 2) && Engine())
        Engine()->SetFullScreenSize(v[0], v[1]);
}

void Set3D(const kxVString& words)
{
    const kxString text = Arguments(words);
    mgCommandArgs args(text.GetText());
    int32_t adapter = 0, depth = 0, stencil = 0, zbits = 16;
    kxString type, processing;
    if (!args.ReadNumber(adapter) || !args.ReadQuoted(type) || !args.ReadQuoted(processing) || !args.ReadNumber(depth))
    {
        kxERROR(kxERR_FAILED, "mgSet3D: expected AdapterNumber,\"DeviceType\",\"VertexProcessing\",Depth; ignored");
        return;
    }
    // The two minimums are optional: an unreadable one falls back to its default instead of
    // cancelling the command.
    if (!args.AtEnd() && !args.ReadNumber(stencil))
        stencil = 0;
    if (!args.AtEnd() && !args.ReadNumber(zbits))
        zbits = 16;
    if (mgEngineDx* engine = Engine())
        engine->Set3D(adapter, type.GetText(), processing.GetText(), depth, stencil, zbits);
}

void DebugDraw(const kxVString& words)
{
    bool on = false;
    if (Boolean(words, on) && Engine())
        Engine()->SetImmediateMode(on);
}

void Stats(const kxVString& words)
{
    bool on = false;
    if (Boolean(words, on) && Engine())
        Engine()->ShowStats(on);
}

// New records belong above the last one, where registration stops.
const kxInstructionDecl kCommands[] = {
    {"mgBkColor", BkColor, 1, 1, "mgBkColor Red,Green,Blue"},
    {"mgFPS", FrameRate, 1, 1, "(same as mgFrameRate) : mgFPS Boolean"},
    {"mgFR", FrameRate, 1, 1, "(same as mgFrameRate) : mgFR Boolean"},
    {"mgFrameRate", FrameRate, 1, 1, "mgFrameRate Boolean"},
    {"mgMemory", Memory, 1, 1, "mgMemory Boolean"},
    {"mgAlloc", Alloc, 1, 1, "mgAlloc Boolean"},
    {"mgNodes", Nodes, 1, 1, "mgNodes Boolean"},
    {"mgWindowName", WindowName, 1, 1, "kxWindowName Name_without_space"},
    {"mgWindow", Window, 1, 1, "mgWindow X,Y,Width,Height"},
    {"mgFullScreen", FullScreen, 1, 2, "mgFullScreen Boolean,novsync"},
    {"mgFullScreenSize", FullScreenSize, 1, 1, "mgFullScreenSize Width,Height"},
    {"mgSet3D", Set3D, 1, 1, "mgSet3D AdapterNumber,DeviceType,VertexProcessing,Depth"},
    {"mgDebugDraw", DebugDraw, 1, 1, "Turn on/off immediate mode (mgDebugDraw Boolean)"},
    {"mgStats", Stats, 1, 1, "mgStats Boolean"},
    {"mgEndOfList", nullptr, 0, -1, ""},
};
} // namespace

const kxInstructionDecl* mgGetEngineCommands()
{
    return kCommands;
}

int32_t mgRegisterEngineCommands(kxInstruction& table)
{
    int32_t count = 0;
    for (const kxInstructionDecl* r = kCommands; r->callback; ++r)
        if (table.Register(*r))
            ++count;
    return count;
}
