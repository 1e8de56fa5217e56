#pragma once
// Refills the light sets of meshes and groups from a light list.
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/Core/kxVector.h"

class sgActionUpdateLightSets : public sgIActionDepthFirst
{
public:
    explicit sgActionUpdateLightSets(int32_t maxClassId) : sgIActionDepthFirst(maxClassId) {}
    void SetLightList(kxVector<sgINode*>* value) { m_lightList = value; } // the lights; not owned
    kxVector<sgINode*>* GetLightList() const { return m_lightList; }

private:
    kxVector<sgINode*>* m_lightList = nullptr;
};
