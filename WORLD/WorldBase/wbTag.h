#pragma once
// Block framing of every persistent world object. A block is a 32-bit BEGIN tag, a version byte, the
// object's fields (some depending on the stored version) and a 32-bit END tag; there is no length, so
// the reader must know the layout. Tags let a reader notice that it has lost its place: a wrong tag
// or a newer version than the reader knows is reported on channel -1 and reading goes on with the
// same layout (nothing is skipped or resynchronised). A transfer that comes up short means the
// stream has ended (or refused a write): the framing functions then return false and the caller
// stops.
#include <cstdint>

class kxStreamIO;

enum wbETagKind : int32_t
{
    wbTAG_BEGIN = 0, // 0xFFFFAAAA, bytes AA AA FF FF
    wbTAG_END = 1,   // 0xBBBBCCCC, bytes CC CC BB BB
    wbTAG_CHECK = 2, // 0xDDDDEEEE, bytes EE EE DD DD
};

// The tag value of a kind; any kind other than BEGIN and END gives CHECK.
uint32_t wbGetTag(int32_t kind);

// Writes the tag of the kind (4 bytes, little-endian), or reads 4 bytes and compares them with it,
// reporting "File Error : Invalid BEGIN Tag" (END, CHECK) on channel -1 when they differ; the bytes
// stay consumed. False only when the 4 bytes could not be moved (a short read is reported as a wrong
// tag too); a wrong tag returns true, since reading goes on.
bool wbSerializeTag(kxStreamIO& stream, int32_t kind);

// Whether a stream being read holds the tag of the kind next (4 bytes, little-endian), or that many
// bytes further on (false beyond the stream's end, or when the stream cannot tell how much it holds);
// the position is kept and nothing is reported. For blocks that later versions grew
// without a version of their own, and for old versions whose layout hung on the writer's state: a
// reader tells one form from the other by where the END tag stands.
bool wbNextIsTag(kxStreamIO& stream, int32_t kind, uint32_t offset = 0);

// The version byte of a block: writes current, or reads the stored version into *stored and reports
// "Incompatible file version. Unable to load file" on channel -1 when it is above current (reading
// goes on). When writing, *stored receives current. False only when the byte could not be moved.
bool wbSerializeVersion(kxStreamIO& stream, uint8_t current, uint8_t* stored);

// A block whose stored layout this reader cannot tell from the bytes (earlier builds wrote the same
// version in two layouts): reports "Incompatible file version. Unable to load file" on channel -1
// and marks the load as refused. The caller then returns false, so that the load stops at that block
// instead of reading on out of step.
void wbRefuseLayout();
// Whether a block refused its layout since the last call; the mark is cleared. A loader asks it to
// tell a refused file from one that ends too soon.
bool wbTakeLayoutRefusal();
