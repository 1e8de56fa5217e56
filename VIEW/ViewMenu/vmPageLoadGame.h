#pragma once
// The load and save page. What exists so far is the summary block that a save game carries for this
// page: the title of the mission being played and the local date and time of saving.
//
// Block layout: BEGIN tag (u32 0xFFFFAAAA), version byte 0, the title (u32 length with the zero,
// the bytes, the zero), year, month, day, hour and minute (u16 each), END tag (u32 0xBBBBCCCC).
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class kxDateTime;
class kxStreamIO;

class vmPageLoadGame : public vbaPage
{
public:
    static constexpr uint16_t ID = 19971;

    vmPageLoadGame();

    static constexpr uint8_t SAVE_HEADER_VERSION = 0;
    static constexpr uint32_t MAX_TITLE_BYTES = 4096; // a longer stored title is refused

    // Writes the block from title and time, or reads it into them, by the stream's direction.
    // Reading reports a wrong BEGIN or END tag ("File Error : Invalid BEGIN Tag", "... END Tag") and a
    // version byte other than 0 ("Incompatible file version. Unable to load file") on channel -1 and
    // reads on. A stored title length of 0, above MAX_TITLE_BYTES or beyond the bytes left is refused.
    // False when the stream ended or refused (the outputs then hold what was read).
    static bool s_SerializeSaveHeader(kxStreamIO& stream, kxString& title, kxDateTime& time);
};
