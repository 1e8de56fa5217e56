/*
 * Loads an INI file, then has lookups of missing keys reported through a callback that also names
 * the file.
 */
#include "WORLD/WorldEntity/weConfigINI.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstring>

bool weConfigINI::Open(const char* path)
{
    if (!Load(kxString(path ? path : ""), true, true))
    {
        kxERROR(kxERR_FAILED, "Unable to open %s file", path ? path : "");
        return false;
    }
    // Set after the load, so a first Open reports no lookup made while loading; a failed load
    // leaves the callback as it was.
    SetNotFoundCallback(&weConfigINI::s_OnUnknownVariable);
    return true;
}

void weConfigINI::s_OnUnknownVariable(kxINI* file, const char* section, const char* key)
{
    if (key && std::strstr(key, "#TYPE"))
        return;
    kxString text("Error file ");
    if (file)
        text += file->GetFileName().GetText();
    text += " :\n\nUnknown variable [";
    text += section;
    text += "] ";
    text += key;
    kxERROR(kxERR_FAILED, "%s", text.GetText()); // the report keeps its first 255 characters
}
