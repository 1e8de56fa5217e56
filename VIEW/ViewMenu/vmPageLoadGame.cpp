#include "VIEW/ViewMenu/vmPageLoadGame.h"

#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"

#include <string>

namespace
{
bool MoveU16(kxStreamIO& stream, int32_t& field)
{
    uint16_t value = static_cast<uint16_t>(field);
    if (stream.Serialize(&value, 2, 1) != 1)
        return false;
    field = value;
    return true;
}

bool MoveTitle(kxStreamIO& stream, kxString& title)
{
    if (stream.GetDirection() != kxSTREAM_READ)
        return title.Write(stream);
    uint32_t length = 0;
    if (stream.Serialize(&length, 4, 1) != 1)
        return false;
    if (length == 0 || length > vmPageLoadGame::MAX_TITLE_BYTES ||
        !stream.CanRead(1, length, "save game title"))
        return false;
    std::string bytes(length, '\0');
    if (stream.Read(bytes.data(), 1, length) != length)
        return false;
    title = bytes.c_str(); // up to the stored zero
    return true;
}
} // namespace

bool vmPageLoadGame::s_SerializeSaveHeader(kxStreamIO& stream, kxString& title, kxDateTime& time)
{
    uint8_t stored = SAVE_HEADER_VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, SAVE_HEADER_VERSION, &stored))
        return false;
    if (!MoveTitle(stream, title))
        return false;
    kxDateTime read = time;
    if (!MoveU16(stream, read.year) || !MoveU16(stream, read.month) || !MoveU16(stream, read.day) ||
        !MoveU16(stream, read.hour) || !MoveU16(stream, read.minute))
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
        time.Set(read.year, read.month, read.day, read.hour, read.minute, 0);
    return wbSerializeTag(stream, wbTAG_END);
}
