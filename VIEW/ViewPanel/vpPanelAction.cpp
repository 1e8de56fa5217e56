#include "VIEW/ViewPanel/vpPanelAction.h"

#include "KXLIB/Core/kxStringBasic.h"

#include <string>
#include <vector>

namespace
{
struct Callback
{
    vpPanelAction::BehaviorCallback fn = nullptr;
    void* context = nullptr;
};

Callback g_callbacks[3];

std::vector<std::string>& Names()
{
    static std::vector<std::string> names;
    return names;
}
} // namespace

void vpPanelAction::s_SetBehaviorCallback(EBehavior kind, BehaviorCallback callback, void* context)
{
    if (kind < HEROIC || kind > DEFENSIVE)
        return;
    g_callbacks[kind] = {callback, context};
}

void vpPanelAction::s_RegisterBehaviorButton(const char* widgetName)
{
    if (widgetName && !s_IsBehaviorButton(widgetName))
        Names().emplace_back(widgetName);
}

void vpPanelAction::s_ClearBehaviorButtons()
{
    Names().clear();
}

bool vpPanelAction::s_IsBehaviorButton(const char* widgetName)
{
    if (!widgetName)
        return false;
    for (const std::string& n : Names())
        if (kxStrICmp(n.c_str(), widgetName) == 0)
            return true;
    return false;
}

void vpPanelAction::s_ApplyBehavior(const kxVector<uint32_t>& units, const char* widgetName, int32_t kind)
{
    const EBehavior which = kind == HEROIC ? HEROIC : (kind == DEFENSIVE ? DEFENSIVE : OFFENSIVE);
    const Callback& c = g_callbacks[which];
    if (c.fn)
        c.fn(units, widgetName, c.context);
}
