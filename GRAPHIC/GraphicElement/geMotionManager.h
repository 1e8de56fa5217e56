#pragma once
// The motion banks of the graphic elements: the engine's motion bank, and the shared bank of the
// motions that move their actor by their root bone. The shared bank lives while someone holds a
// reference on it (the animation play lists do).
#include "KXLIB/Motion/motActorMotionBank.h"

#include <cstdint>

class geMotionManager
{
public:
    static motActorMotionBank& GetMotionBank(); // the engine's bank
    static motActorMotionBank* GetBank();       // the shared bank; null while nobody holds it
    static void AddRef();                       // the first reference creates the shared bank
    // The last reference deletes the bank (and its motions); a release without a reference is
    // reported and changes nothing.
    static void Release();
    static uint32_t GetRefCount();
};
