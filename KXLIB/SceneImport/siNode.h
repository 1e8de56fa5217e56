#pragma once
// One node of an imported scene: the class id of the scene node to build, its name (also the base
// name of its side files), its parent's name, its local matrix, transform values carried beside it
// and its owned children in file order.
//
// Node record (little-endian): u32 version (written 101), u32 child count, the children's records,
// i32 class id, name, parent name (u32 length with the terminator, then the bytes), local matrix
// (16 f32, rows X, Y, Z, translation), extraVector1 (3 f32), extraRotation (4 f32: x, y, z, w),
// extraVector2 (3 f32), and from version 101 on the cast-shadow byte.
//
// Nodes live on the default heap, whoever makes them (the reader, the game, the tools).
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "KXLIB/math/mmQuaternion.h"

#include <cstdint>
#include <memory>

class kxStreamIO;

class siNode : public kxHeapObject<kxHEAP_DEFAULT>
{
public:
    static constexpr uint32_t VERSION = 101;          // written; 101 added the cast-shadow byte
    static constexpr uint32_t MAX_DEPTH = 256;        // nesting read from a file before it is refused
    static constexpr uint32_t MIN_RECORD_BYTES = 126; // a childless version-100 record with empty names

    siNode(); // empty names, no children, identity matrix, zero vectors, identity rotation, casts shadows
    virtual ~siNode(); // destroys every child, in order
    siNode(const siNode&) = delete;
    siNode& operator=(const siNode&) = delete;

    // Reads or writes this node's record with its subtree, in the stream's direction. Reading stops at
    // the first field the stream cannot give (a damaged or short file), at a nesting deeper than
    // MAX_DEPTH, or at a child count larger than the bytes left could hold, reported on 0x80000020;
    // what was read stays. False when reading stopped early or writing came up short.
    bool Serialize(kxStreamIO& stream) { return Serialize(stream, 0); }

    int32_t classId;
    kxString name;
    kxString parentName; // used only by siGraph::AddNode; the file's nesting makes the hierarchy
    mmMatrix44 localMatrix;
    mmPnt3<float> extraVector1; // carried, not interpreted
    mmPnt3<float> extraVector2; // carried, not interpreted
    mmQuaternion extraRotation; // carried, not interpreted
    uint8_t castShadow;
    kxVector<std::unique_ptr<siNode>> children; // destroyed with this node, in order, or when a read replaces them

private:
    void DeleteChildren(); // in order; the list ends empty
    bool Serialize(kxStreamIO& stream, uint32_t depth);
};
