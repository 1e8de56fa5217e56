#pragma once
// Level-of-detail files (".lod"): the names of a level-of-detail node's level roots with their
// switching distances. The bank loads each file once, keyed by its lower-cased file title, and the
// level-of-detail nodes copy what they need.
//
// File: u32 version (100 written; not compared), u32 count, then count records of a name (u32 byte
// count with the terminator, the bytes) and a distance (f32).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/Core/kxVector.h"

#include <memory>

class kxStreamIO;

class sgLodInstance
{
public:
    static constexpr uint32_t VERSION = 100;

    // Reads the file; a file that does not open is reported and gives no levels. Levels come out
    // sorted by distance, equal distances in file order.
    void Load(const kxString& path);
    // The levels as a file in the stream's direction: read appends the records found (a damaged or
    // short record list stops at the damage) in sorted order; write stores the levels. False when a
    // read stops early.
    bool Serialize(kxStreamIO& stream);

    kxVector<float> thresholds; // ascending
    kxVector<kxString> levelNames; // in the order of the thresholds
};

class sgLodBank
{
public:
    static sgLodBank* GetInstance(); // the program's bank, made on first use

    // The shared instance of the file: two paths with one file title (any case) share the first
    // one loaded; a file that failed stays in the bank empty.
    std::shared_ptr<sgLodInstance> GetLod(const kxString& path);

private:
    sgLodBank() : m_map(100) {}
    kxStringHashMap<std::shared_ptr<sgLodInstance>> m_map;
};
