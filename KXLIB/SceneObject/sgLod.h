#pragma once
// A level-of-detail node (class id 21): a switch whose items are the levels of one object, nearest
// first, chosen by the camera's distance against the thresholds of its ".lod" file.
#include "KXLIB/SceneObject/sgSwitch.h"

class sgLod : public sgSwitch
{
public:
    explicit sgLod(const kxString& lodFile); // copies the file's thresholds and level names

    int32_t GetClassId() const override { return sgCLASS_LOD; }
    const char* GetClassName() const override { return "sgLod"; }
    bool IsKindOf(int32_t classId) const override { return classId == sgCLASS_LOD || sgSwitch::IsKindOf(classId); }

    int32_t GetLevelNameCount() const { return static_cast<int32_t>(m_levelNames.size()); }
    const kxString& GetLevelName(int32_t i) const { return m_levelNames[static_cast<size_t>(i)]; }
    const kxVector<float>& GetThresholds() const { return m_thresholds; }

    // Activates the first item whose threshold reaches the camera's distance (times the scale whose
    // square is given), or the last item when none does; -1 without items.
    void SelectLevel(const mmPnt3<float>& cameraPosition, float squaredScale);

private:
    kxVector<float> m_thresholds; // ascending
    kxVector<kxString> m_levelNames;
};
