#pragma once
// "TskResetSkin": puts the actor's skeleton back into a pose and ends at once. With an animation
// file, the skeleton is left at that animation's first frame with nothing queued.
//
// Arguments: actor UID, animation file (string or null), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/Core/kxStringBasic.h"

class sanCoAnimPlayer;

class iacTaskResetSkin : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    sanCoAnimPlayer* m_player = nullptr;
    kxString m_file;
    bool m_hasFile = false;
};
