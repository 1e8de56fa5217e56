#pragma once
// "TskDeployCanon": deploys (non-zero) or folds (0) the water canon of a canon unit (kind 2) and
// ends at once. A unit of another kind, or without its canon, fails it at creation.
//
// Arguments: unit UID, deploy (int), blocking word.
#include "IA/IACommand/iacTask.h"

class sacUnitCanon;

class iacTaskDeployCanon : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

    // The canon part of a canon unit (kind 2); null for any other entity.
    static sacUnitCanon* s_FindCanon(uint32_t uid);

private:
    sacUnitCanon* m_canon = nullptr; // the unit's, not owned
    int32_t m_deploy = 0;
};
