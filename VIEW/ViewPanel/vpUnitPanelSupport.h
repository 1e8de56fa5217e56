#pragma once
// Small lookups shared by the action, unit and station panels: widgets by name, localised texts, the
// interface selection, the game-command manager of the cursors, and a unit's components. Each
// returns null (or an empty value) when the part it reads does not exist. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "VIEW/View3D/v3Cursor3D.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstdint>

class iacCoCommandStack;
class v3OrderSink;

namespace vpUnitPanel
{
inline moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets && name ? widgets->FindWidget(name) : nullptr;
}

// The text of a localisation key ("&..."); the key itself without a widget manager.
inline kxWString Text(const char* key)
{
    if (moWidgetManager* widgets = moWidgetManager::s_Get())
        return widgets->GetTextManager().GetText(key ? key : "");
    return kxToWideString(kxString(key ? key : ""));
}

inline kxVector<uint32_t> Selection()
{
    const kxVector<uint32_t>* list = vbaServices::s_GetSelectionList();
    return list ? *list : kxVector<uint32_t>();
}

inline bool IsSelected(uint32_t uid)
{
    const vbaServices* services = vbaServices::s_GetInstance();
    return services && services->IsSelected(uid);
}

inline v3OrderSink* Orders(v3CursorManager* cursors)
{
    return cursors ? cursors->GetContext().orders : nullptr;
}

inline sacCoUnit* UnitOf(const weEntity* e)
{
    return e ? static_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
}
inline sacCoCapacity* CapacityOf(const weEntity* e)
{
    return e ? static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
}
inline sacUnitCapacitiesSet* UnitSetOf(const weEntity* e)
{
    sacCoCapacity* capacity = CapacityOf(e);
    return capacity ? capacity->GetUnitSet() : nullptr;
}
inline sacCoDamageState* DamageOf(const weEntity* e)
{
    return e ? static_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
}
iacCoCommandStack* CommandsOf(const weEntity* e);

// Shifts a widget and everything below it by (dx, dy) pixels, without the widgets' own moves, which
// keep a child inside its parent and so pushed wider children aside while the panels lay out.
inline void ShiftTree(moWidget* widget, float dx, float dy)
{
    if (!widget)
        return;
    widget->SetRectPosition(widget->GetX() + dx, widget->GetY() + dy);
    widget->ForEachChild([dx, dy](moWidget* child) { ShiftTree(child, dx, dy); });
}
// Places a widget (and what is below it) at (x, y) relative to its parent.
inline void PlaceTree(moWidget* widget, float x, float y)
{
    if (!widget)
        return;
    const moWidget* parent = widget->GetParent();
    ShiftTree(widget, x + (parent ? parent->GetX() : 0.0f) - widget->GetX(),
              y + (parent ? parent->GetY() : 0.0f) - widget->GetY());
}
} // namespace vpUnitPanel
