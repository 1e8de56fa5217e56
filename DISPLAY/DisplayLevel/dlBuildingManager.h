#pragma once
// The level display's buildings: the graphics of every building of the level and of their parts.
// What exists so far is their count, the two show operations of the mission start, and the lists of
// masks (scene nodes whose names contain "_MASK") and roofs ("_ROOF") with their visibility and the
// console commands "ShowRoof" and "HideRoof"; the building graphics, which fill the lists, come with
// the level display. Main thread only.
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class sgINode;

class dlBuildingManager
{
public:
    dlBuildingManager() = default; // no building, shown

    uint32_t GetBuildingCount() const { return m_buildingCount; }
    // Shows (true) or hides every building graphic of the list; the number of buildings touched.
    uint32_t ShowBuildings(bool show);
    // Shows (true) or hides the parts of each building.
    void ShowBuildingParts(bool show);
    bool AreBuildingsShown() const { return m_buildingsShown; }
    bool ArePartsShown() const { return m_partsShown; }

    // The level's masks and roofs, in the order the level display finds them (not owned).
    void AddMask(sgINode* node) { m_masks.push_back(node); }
    void AddRoof(sgINode* node) { m_roofs.push_back(node); }
    void ClearMasksAndRoofs();
    const kxVector<sgINode*>& GetMasks() const { return m_masks; }
    const kxVector<sgINode*>& GetRoofs() const { return m_roofs; }
    // The first mask whose node name equals name without regard to case; -1 when none.
    int32_t FindMask(const char* name) const;
    // Shows or hides mask index (out of range: nothing). A mask that is not a graphic node is
    // reported on channel -1 as "Mask [%s] is not a graphic one" and keeps no visibility of its own.
    void SetMaskVisibility(int32_t index, bool visible);
    // A mask is visible when neither of its hidden flags is set (a node that is not graphic: true).
    bool IsMaskVisible(int32_t index) const;

    // The console commands "ShowRoof [all | roof_name]" and "HideRoof [all | roof_name]" (context:
    // the building manager; words[1] the roof): "all" (any case) shows or hides every roof that is a
    // graphic node, any other word the first roof whose node name matches without regard to case.
    static void s_OnShowRoof(const kxVString& words, void* context);
    static void s_OnHideRoof(const kxVString& words, void* context);

private:
    uint32_t m_buildingCount = 0;
    bool m_buildingsShown = true;
    bool m_partsShown = true;
    kxVector<sgINode*> m_masks;
    kxVector<sgINode*> m_roofs;

    void SetRoofVisibility(const kxVString& words, bool visible);
};
