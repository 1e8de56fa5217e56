#pragma once
// The action panel's behaviour buttons: heroic, defensive and offensive behaviour for the selected
// units. So far the panel keeps the names of its behaviour buttons and the behaviour callback of each
// kind; the widgets come with the interface. Main thread only.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class vpPanelAction
{
public:
    // Behaviour kinds of s_ApplyBehavior: 0 heroic, 2 defensive, any other value offensive.
    enum EBehavior : int32_t
    {
        HEROIC = 0,
        OFFENSIVE = 1,
        DEFENSIVE = 2,
    };
    // A behaviour callback: (units' unique ids, widget name, context).
    using BehaviorCallback = void (*)(const kxVector<uint32_t>& units, const char* widgetName, void* context);

    static void s_SetBehaviorCallback(EBehavior kind, BehaviorCallback callback, void* context); // null: none
    // Behaviour button names (compared without ASCII case).
    static void s_RegisterBehaviorButton(const char* widgetName);
    static void s_ClearBehaviorButtons();
    static bool s_IsBehaviorButton(const char* widgetName);
    // Runs the behaviour callback of the kind (0 heroic, 2 defensive, else offensive) for the units.
    static void s_ApplyBehavior(const kxVector<uint32_t>& units, const char* widgetName, int32_t kind);
};
