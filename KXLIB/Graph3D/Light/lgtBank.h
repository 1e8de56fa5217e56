#pragma once
// The engine's light bank: lights shared by key among the light nodes. Keys are made by the light
// node (the upper-cased file name, or a unique name); the bank's counter numbers the unique names,
// default lights and unique loads alike.
#include "KXLIB/Graph3D/LowLevel/mgBank.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"

class lgtBank : public mgBank<lgtLight>
{
public:
    // A new light read from the file (a file that fails leaves it at its defaults), stored under the
    // key in place of any earlier entry.
    std::shared_ptr<lgtLight> Load(const kxString& path, const kxString& key);

    static lgtBank& s_GetEngine(); // the engine's light bank
};
