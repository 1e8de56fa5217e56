#pragma once
// "CmdDeployCanon" (actor UID, mode, feedback, -1): deploys (mode 0), folds (1) or toggles (2) the
// water canon of a canon unit (kind 2). A canon already as wanted ends the command at once, without
// error; deploying needs the canon connected to a supplier ("VOCAL_CANNOT_DEPLOY_CANON" and failure
// without one). Otherwise the unit plays "DEPLOY" or "UNMOUNT" and the canon follows. Once started
// the command cannot be interrupted.
#include "IA/IACommand/iacCommand.h"

class sacUnitCanon;

class iacCommandDeployCanon : public iacCommand
{
public:
    static constexpr int32_t MODE_DEPLOY = 0;
    static constexpr int32_t MODE_FOLD = 1;
    static constexpr int32_t MODE_TOGGLE = 2;
    static constexpr int32_t FEEDBACK_CANNOT_DEPLOY_CANON = 0;

    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

    int32_t GetMode() const { return m_mode; }

private:
    void Fail();

    int32_t m_mode = MODE_TOGGLE;
    sacUnitCanon* m_canon = nullptr; // the unit's, not owned
};
