#pragma once
// The interface's pages share one background; a mission script may show a special background in its
// place for a while. What exists so far is the background's name and the special one's bookkeeping;
// the pages and their drawing come with the interface. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

class vbaPage
{
public:
    static constexpr int32_t SPECIAL_NAME_MAX = 59; // characters kept of a special background's name

    // The background the pages show now (the pages set it).
    static void s_SetBackground(const char* name) { s_background = name ? name : ""; }
    static const kxString& s_GetBackground() { return s_background; }

    // An empty name does nothing; else keeps the first 59 characters, remembers the present
    // background and shows the named one.
    static void s_SetSpecialBackground(const char* name);
    // Releases the special background, shows the remembered one again when there is one, and clears
    // the stored name.
    static void s_ClearSpecialBackground();
    static const kxString& s_GetSpecialBackground() { return s_special; }

private:
    static inline kxString s_background;
    static inline kxString s_special;
    static inline kxString s_remembered;
};
