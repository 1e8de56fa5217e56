#pragma once
// A configuration object joined with its INI file (".cfg" files of cameras, fire stations, levels):
// the owner declares properties and reads the file through one object, and every key it asks for
// that the file lacks is reported with the file's name ("#TYPE" companions excepted, since typed
// lookups ask for them whether they exist or not).
#include "KXLIB/Core/kxINI.h"
#include "WORLD/WorldEntity/weConfig.h"

class weConfigINI : public weConfig, public kxINI
{
public:
    weConfigINI() = default;
    ~weConfigINI() override = default; // the INI part, then the property set part

    // Loads the file with its section order kept and its parents, then reports unknown keys through
    // s_OnUnknownVariable. False when it cannot be loaded, reported as "Unable to open %s file" (the
    // path) on channel -1.
    bool Open(const char* path);

    // Reports "Error file <file> :\n\nUnknown variable [<section>] <key>" on channel -1, unless the key
    // contains "#TYPE". A null section or key adds nothing for its piece.
    static void s_OnUnknownVariable(kxINI* file, const char* section, const char* key);
};
