#pragma once
// One designer choice about a light of an entity's light set: the light is always part of the static
// set (kind 2), or the automatic computation never adds it (1, 8), or a choice that is not saved (4).
// The light is remembered by its owner's UID and its name, so that the choice survives a save.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class sgINode;

enum dlEEditLightKind : uint32_t
{
    dlEDIT_LIGHT_EXCLUDED = 1,   // kept out of a static set
    dlEDIT_LIGHT_ALWAYS = 2,     // always in a static set
    dlEDIT_LIGHT_UNSAVED = 4,    // not written with the level
    dlEDIT_LIGHT_NEVER_AUTO = 8, // never added by the automatic computation
};

class dlEditLight
{
public:
    // Name = the node's name; owner = the UID of the entity in the node's user word (0 when the word
    // is below 4096, as for the level's sun).
    dlEditLight(sgINode* light, uint32_t kind);

    uint32_t kind;
    kxString name;
    uint32_t ownerUID = 0;
    sgINode* light; // not owned; null once its entity left the level
};
