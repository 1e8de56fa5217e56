#pragma once
// Wide texts on the wire: a byte buffer (10-bit count) holding the text's UTF-16 units, little-endian,
// and a terminating zero unit (2 x length + 2 bytes). The reader is the one place that checks what a
// peer sent: an even count, the zero unit last and no other zero before it, a length within the
// limits and, unless allowed, no control characters. Main thread only (no shared state).
#include "KXLIB/Core/kxStringBasic.h"
#include "PLATFORM/Net/plNetBitStream.h"

#include <cstdint>
#include <string>
#include <vector>

struct netbWideLimits
{
    uint32_t minUnits = 0;
    uint32_t maxUnits = (plNetMaxByteBuffer - 2) / 2; // what a byte buffer holds
    bool allowControl = false; // characters below 32 and 127 to 159
};

// A player's name: 1 to 32 units, no control characters.
constexpr netbWideLimits netbNameLimits{1, 32, false};

// True when the text holds a character that shows something: not only spaces (of any width),
// zero-width characters and soft hyphens. A player's name must (an empty one does not either).
bool netbHasVisibleCharacter(const kxWString& text);
// True when the text holds a character that shows nothing, or changes how the text around it shows,
// other than the plain space: controls, other spaces (no-break, wide, ideographic), zero-width
// characters and joiners, direction marks, embeddings and isolates, the soft hyphen, fillers and
// variation selectors. A player's name may hold none: "Bob" and a zero-width space would read "Bob".
bool netbHasHiddenCharacter(const kxWString& text);
// What two players' names are compared by: without hidden characters, without spaces at either end,
// every letter the interface's fonts draw in lower case ("ŁUKASZ" and "łukasz" are one key). Two names
// of one key read alike in the players' list.
std::u16string netbNameKey(const kxWString& name);

// The buffer form of text; false (out empty) when it would pass 1023 bytes.
bool netbEncodeWideString(const kxWString& text, std::vector<uint8_t>& out);
// Reads a buffer form; false (out empty) when it breaks one of the rules above.
bool netbDecodeWideString(const std::vector<uint8_t>& bytes, kxWString& out, const netbWideLimits& limits = {});

// The same through a stream: false when the text does not fit, or does not read or check (the
// stream's error flag is then set too).
bool netbWriteWideString(plNetBitStream& stream, const kxWString& text);
bool netbReadWideString(plNetBitStream& stream, kxWString& out, const netbWideLimits& limits = {});
