#include "VIEW/ViewBase/vbaPage.h"

#include <string>

void vbaPage::s_SetSpecialBackground(const char* name)
{
    if (!name || !*name)
        return;
    const std::string kept(name, std::char_traits<char>::length(name) > SPECIAL_NAME_MAX ? SPECIAL_NAME_MAX
                                                                                          : std::char_traits<char>::length(name));
    if (s_special.IsEmpty())
        s_remembered = s_background;
    s_special = kept.c_str();
    s_background = s_special;
}

void vbaPage::s_ClearSpecialBackground()
{
    if (!s_remembered.IsEmpty())
        s_background = s_remembered;
    s_remembered = "";
    s_special = "";
}
