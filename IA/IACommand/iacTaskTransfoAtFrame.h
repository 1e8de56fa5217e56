#pragma once
// "TskTransfoAtFrame": the next animation the actor's player starts moves the actor by a transform
// when it reaches a frame; ends at once.
//
// Arguments: actor UID, frame (int), transform (4x4 matrix), reference animation (string or null:
// the tag "wait1"), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmMatrix44.h"

class sanCoAnimPlayer;

class iacTaskTransfoAtFrame : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    sanCoAnimPlayer* m_player = nullptr;
    int32_t m_frame = 0;
    mmMatrix44 m_transform;
    kxString m_reference;
    bool m_hasReference = false;
};
