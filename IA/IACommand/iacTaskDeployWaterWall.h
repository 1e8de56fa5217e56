#pragma once
// "TskDeployWaterWall": raises (non-zero) the water wall of a canon unit's canon towards the point,
// or drops it (0), and ends at once; the canon may refuse to raise it, which the command reads from
// the canon. A unit of another kind, or without its canon, fails it at creation.
//
// Arguments: unit UID, activate (int), point (three floats), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/math/mmPnt3.h"

class sacUnitCanon;

class iacTaskDeployWaterWall : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    sacUnitCanon* m_canon = nullptr; // the unit's, not owned
    int32_t m_activate = 0;
    mmPnt3<float> m_point;
};
