#include "DISPLAY/DisplayLevel/dlBuildingManager.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/SceneObject/sgGraphic.h"

uint32_t dlBuildingManager::ShowBuildings(bool show)
{
    m_buildingsShown = show;
    return m_buildingCount;
}

void dlBuildingManager::ShowBuildingParts(bool show)
{
    m_partsShown = show;
}

void dlBuildingManager::ClearMasksAndRoofs()
{
    m_masks.clear();
    m_roofs.clear();
}

int32_t dlBuildingManager::FindMask(const char* name) const
{
    for (uint32_t i = 0; i < m_masks.size(); ++i)
        if (m_masks[i] && kxStrICmp(m_masks[i]->GetName().GetText(), name ? name : "") == 0)
            return static_cast<int32_t>(i);
    return -1;
}

void dlBuildingManager::SetMaskVisibility(int32_t index, bool visible)
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_masks.size() || !m_masks[index])
        return;
    auto* graphic = dynamic_cast<sgGraphic*>(m_masks[index]);
    if (!graphic)
    {
        kxERROR(kxERR_FAILED, "Mask [%s] is not a graphic one", m_masks[index]->GetName().GetText());
        return;
    }
    if (visible)
        graphic->Show();
    else
        graphic->Hide();
}

bool dlBuildingManager::IsMaskVisible(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_masks.size() || !m_masks[index])
        return false;
    const auto* graphic = dynamic_cast<const sgGraphic*>(m_masks[index]);
    return !graphic || !graphic->IsHidden();
}

void dlBuildingManager::SetRoofVisibility(const kxVString& words, bool visible)
{
    if (words.size() < 2)
        return;
    const char* name = words[1].GetText();
    const bool all = kxStrICmp(name, "all") == 0;
    for (sgINode* roof : m_roofs)
    {
        auto* graphic = dynamic_cast<sgGraphic*>(roof);
        if (!roof || (!all && kxStrICmp(roof->GetName().GetText(), name) != 0))
            continue;
        if (graphic)
        {
            if (visible)
                graphic->Show();
            else
                graphic->Hide();
        }
        if (!all)
            return;
    }
}

void dlBuildingManager::s_OnShowRoof(const kxVString& words, void* context)
{
    if (context)
        static_cast<dlBuildingManager*>(context)->SetRoofVisibility(words, true);
}

void dlBuildingManager::s_OnHideRoof(const kxVString& words, void* context)
{
    if (context)
        static_cast<dlBuildingManager*>(context)->SetRoofVisibility(words, false);
}
