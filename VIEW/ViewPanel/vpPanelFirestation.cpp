#include "VIEW/ViewPanel/vpPanelFirestation.h"

#include "KXLIB/Core/kxStringBasic.h"

#include <string>
#include <vector>

namespace
{
struct StationButton
{
    std::string name;
    int32_t owner;
    vpPanelFirestation::ButtonAction action;
    void* context;
};

std::vector<StationButton>& Buttons()
{
    static std::vector<StationButton> buttons;
    return buttons;
}

StationButton* Find(const char* name)
{
    if (!name)
        return nullptr;
    for (StationButton& b : Buttons())
        if (kxStrICmp(b.name.c_str(), name) == 0)
            return &b;
    return nullptr;
}
} // namespace

void vpPanelFirestation::s_RegisterStationButton(const char* widgetName, int32_t ownerSlot, ButtonAction action,
                                                 void* context)
{
    if (!widgetName)
        return;
    std::string name(widgetName);
    if (name.size() > 63)
        name.resize(63);
    if (StationButton* b = Find(name.c_str()))
    {
        *b = {name, ownerSlot, action, context};
        return;
    }
    Buttons().push_back({name, ownerSlot, action, context});
}

void vpPanelFirestation::s_ClearStationButtons()
{
    Buttons().clear();
}

bool vpPanelFirestation::s_FindStationButton(const char* widgetName, int32_t* ownerSlot)
{
    const StationButton* b = Find(widgetName);
    if (b && ownerSlot)
        *ownerSlot = b->owner;
    return b != nullptr;
}

void vpPanelFirestation::s_OnStationButton(const char* widgetName, int32_t action, const void* inputState,
                                           int32_t player)
{
    const StationButton* b = Find(widgetName);
    if (b && b->action)
        b->action(action, inputState, player, b->context);
}
