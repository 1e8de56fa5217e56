#pragma once
// "TskHide": hides or shows an entity's scene node (when it is a graphic node) and ends at once.
//
// Arguments: entity UID, hide (int; only its low byte counts: non-zero hides, 0 shows), blocking word.
#include "IA/IACommand/iacTask.h"

class sbCoSimplePosition;

class iacTaskHide : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    sbCoSimplePosition* m_position = nullptr; // the entity's position component 0xA001, not owned
    bool m_hide = false;
};
