#pragma once
// "TskSwitchState": switches an entity's logical state (a door opening, an object changing stage) and
// ends once the state is reached, which may be at once.
//
// Arguments: entity UID, actor UID (may name nobody), switch text (string or null: the actor's
// dummy name, given to the state's animations), target state (string or null: the state after the
// current one), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class sacCoLogicalState;

class iacTaskSwitchState : public iacTask
{
public:
    iacTaskSwitchState() = default;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

    const kxString& GetTargetState() const { return m_target; }

private:
    bool Reached() const;

    sacCoLogicalState* m_states = nullptr;
    uint32_t m_actorUID = 0;
    kxString m_switchText;
    kxString m_target;
};
