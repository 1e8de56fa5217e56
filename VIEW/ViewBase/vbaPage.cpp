/*
 * Ties one shared background picture to the page being switched on or off. The picture and its
 * name are static, so a page that changes state frees whatever another page left there. A name
 * leads through the overlay's texture table to a file, then to an image in the back-buffer format.
 * A special picture sets the current one aside instead of freeing it, and a non-empty s_special
 * marks that state.
 */
#include "VIEW/ViewBase/vbaPage.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <string>

vbaPage::vbaPage(uint16_t id, const char* name, const char* background)
    : vbaPanel(id, name)
    , m_background(background ? background : "")
{
    m_keep3D = false;
}

void vbaPage::Activate(bool on)
{
    vbaPanel::Activate(on);
    RefreshBackground(on);
    // Switching off passes false whatever the keeps-3D flag says, so the backdrop-only mode ends
    // with the page.
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->SetBackdropOnly(on && !KeepsView3D());
}

void vbaPage::SetBackground(const char* name)
{
    m_background = name ? name : "";
    if (m_active)
        RefreshBackground(true);
}

void vbaPage::RefreshBackground(bool show)
{
    // Needed even before showing: s_ShowBackground returns early on an empty name and would leave
    // the previous picture up.
    s_FreeBackground();
    if (show)
        s_ShowBackground(m_background.GetText());
}

void vbaPage::s_FreeBackground()
{
    delete s_picture;
    s_picture = nullptr;
    s_current = "";
}

void vbaPage::s_ShowBackground(const char* name)
{
    if (!name || !*name)
        return;
    s_FreeBackground(); // one picture at a time: the previous one is not kept alive
    s_picture = new mgImageClass;
    s_current = name;
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    const moGraphicCtrl* graphics = widgets ? widgets->GetGraphicCtrl() : nullptr;
    const int32_t index = graphics ? graphics->FindTexture(name) : -1;
    const moGraphicTexture* texture = index >= 0 ? graphics->GetTexture(index) : nullptr;
    if (!texture || !s_picture->Load(texture->fileName))
        return; // an empty picture: nothing drawn behind the page
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->ConvertImageToBackBufferFormat(*s_picture);
}

void vbaPage::s_SetSpecialBackground(const char* name)
{
    if (!name || !*name)
        return;
    const size_t length = std::char_traits<char>::length(name);
    // Copied before the static strings change, so the name may point into one of them. A
    // 70-character name keeps its first 59.
    const std::string kept(name, length > SPECIAL_NAME_MAX ? SPECIAL_NAME_MAX : length);
    // Only the first special picture saves the current one; a second replaces the first and leaves
    // the remembered one alone.
    if (s_special.IsEmpty())
    {
        // The picture shown now waits, unfreed, until the special one ends.
        s_remembered = s_picture;
        s_rememberedName = s_current;
        // Cleared without delete, or s_ShowBackground would free the picture that s_remembered now
        // owns.
        s_picture = nullptr;
        s_current = "";
    }
    s_special = kept.c_str();
    s_ShowBackground(s_special.GetText());
}

void vbaPage::s_ClearSpecialBackground()
{
    if (s_special.IsEmpty())
        return;
    s_FreeBackground();
    s_picture = s_remembered;
    s_current = s_rememberedName;
    s_remembered = nullptr;
    s_rememberedName = "";
    s_special = "";
}
