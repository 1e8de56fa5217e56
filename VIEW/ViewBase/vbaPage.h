#pragma once
// A page is a panel that fills the screen and may show a background picture behind its widgets: the
// menu pages and the full-screen in-game pages. The background picture is one image at a time, loaded
// from the file the overlay's graphics catalogue gives for its name and converted to the back-buffer
// format; the display draws it behind the interface. A mission script may show a special background
// for a while; ending it restores the picture that was shown before. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPanel.h"

class mgImageClass;

class vbaPage : public vbaPanel
{
public:
    static constexpr int32_t SPECIAL_NAME_MAX = 59; // characters kept of a special background's name

    vbaPage(uint16_t id, const char* name, const char* background); // keeps-3D flag clear
    // The panel's activation; the current picture is freed, and on, the page's own shown. While
    // active without the keeps-3D flag the display draws no 3D world.
    void Activate(bool on) override;
    // Stores the name; an active page shows the new picture at once.
    void SetBackground(const char* name);
    const kxString& GetBackground() const { return m_background; }
    // Frees the current picture; with show, shows the page's own.
    void RefreshBackground(bool show);

    // Shows the named picture in place of the current one (which is freed). An empty name does
    // nothing; a name the catalogue does not know leaves an empty picture (nothing is drawn).
    static void s_ShowBackground(const char* name);
    static void s_FreeBackground();                  // no picture
    static void s_SetBackground(const char* name) { name && *name ? s_ShowBackground(name) : s_FreeBackground(); }
    static const kxString& s_GetBackground() { return s_current; } // the shown picture's name
    static mgImageClass* s_GetPicture() { return s_picture; }      // null when none; empty when unknown

    // An empty name does nothing; else keeps the first 59 characters, remembers the present picture
    // and shows the named one.
    static void s_SetSpecialBackground(const char* name);
    // Frees the special picture, makes the remembered one current again and clears the stored name.
    static void s_ClearSpecialBackground();
    static const kxString& s_GetSpecialBackground() { return s_special; }

private:
    kxString m_background;

    static inline mgImageClass* s_picture = nullptr; // owned
    static inline kxString s_current;
    static inline kxString s_special;
    static inline mgImageClass* s_remembered = nullptr; // owned while a special background shows
    static inline kxString s_rememberedName;
};
