#include "VIEW/ViewMenu/vmPageLoadGame.h"

#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

#include <string>

namespace
{
// A date field, held as int32 and stored as u16.
bool MoveU16(kxStreamIO& stream, int32_t& field)
{
    uint16_t value = static_cast<uint16_t>(field);
    if (!stream.Move(value))
        return false;
    field = value;
    return true;
}
} // namespace

vmPageLoadGame::vmPageLoadGame()
    : vbaPage(ID, "PAGE_LOADGAME", "BACKGROUND_LOADGAME_800")
{
}

bool vmPageLoadGame::s_SerializeSaveHeader(kxStreamIO& stream, kxString& title, kxDateTime& time)
{
    uint8_t stored = SAVE_HEADER_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, SAVE_HEADER_VERSION, &stored))
        return false;
    if (!stream.MoveText(title, MAX_TITLE_BYTES, "save game title"))
        return false;
    kxDateTime read = time;
    if (!MoveU16(stream, read.year) || !MoveU16(stream, read.month) || !MoveU16(stream, read.day) ||
        !MoveU16(stream, read.hour) || !MoveU16(stream, read.minute))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
        time.Set(read.year, read.month, read.day, read.hour, read.minute, 0);
    return wbSerializeTag(stream, wbTAG_END);
}
