// Fuzz target: the main interface's input that comes from files and peers. The interface is made
// once per process; the first byte chooses the reader, the rest is its input:
//   0 the interface's block of a save game (the state manager's and the game interface's blocks
//     inside), read into the live interface
//   1 a player-facing text in UTF-16 units (little-endian byte pairs) whose tags are replaced, with
//     the message player's name and the star's names taken from the input's first units up to a
//     zero unit each
//   2 the main panel's block (the cameras' and the game panel's blocks inside), read into the live
//     main panel
//   3 the game panel's block (the minimap panel's and its view's blocks inside: the marker count and
//     the markers), read into the live game panel
#include "KXLIB/Core/kxStreamBin.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "VIEW/ViewWorld/vwMainInterface.h"

#include "tests/fuzz/fuzzSilence.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
std::u16string Units(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return text;
}

// The part of text up to the first zero unit (taken out of it).
std::u16string TakeName(std::u16string& text)
{
    const size_t end = text.find(u'\0');
    if (end == std::u16string::npos)
        return {};
    std::u16string name = text.substr(0, end);
    text.erase(0, end + 1);
    return name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    static vwMainInterface* const main = vwMainInterface::s_CreateInstance();
    if (size == 0)
        return 0;
    const uint8_t kind = data[0];
    ++data;
    --size;
    switch (kind % 4)
    {
    case 3:
    {
        vpPanelGame* game = main->GetGameInterface()->GetMainPanel()->GetPanelGame();
        kxStreamBin in;
        in.CopyFrom(data, static_cast<uint32_t>(size), 0);
        in.SetDirection(kxSTREAM_READ);
        (void)game->Serialize(in, 18);
        // What it read still writes a block of the current version.
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        if (!game->Serialize(out, 18) || out.GetSize() == 0)
            __builtin_trap();
        break;
    }
    case 2:
    {
        vpMainPanel* panel = main->GetGameInterface()->GetMainPanel();
        kxStreamBin in;
        in.CopyFrom(data, static_cast<uint32_t>(size), 0);
        in.SetDirection(kxSTREAM_READ);
        (void)panel->Serialize(in, 18);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        if (!panel->Serialize(out, 18) || out.GetSize() == 0)
            __builtin_trap();
        break;
    }
    case 0:
    {
        kxStreamBin in;
        in.CopyFrom(data, static_cast<uint32_t>(size), 0);
        in.SetDirection(kxSTREAM_READ);
        (void)main->Serialize(in, 18);
        // What it read still writes a block of the current version.
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        if (!main->Serialize(out, 18) || out.GetSize() == 0)
            __builtin_trap();
        break;
    }
    default:
    {
        std::u16string text = Units(data, size);
        const std::u16string player = TakeName(text);
        const std::u16string first = TakeName(text);
        const std::u16string last = TakeName(text);
        vbaServices::s_SetMessagePlayerName(kxWString(player.c_str()));
        vbaServices::s_SetStarNames(kxWString(first.c_str()), kxWString(last.c_str()));
        kxWString out;
        vbaServices::s_ReplaceTextTags(kxWString(text.c_str()), out);
        // A value is never scanned again: the text grows at most by the values' lengths per tag.
        const size_t longest = std::max({player.size(), first.size(), last.size(), size_t{3}});
        if (static_cast<size_t>(out.GetLength()) > text.size() + (text.size() / 2 + 1) * longest)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
