#pragma once
// "TskSound": plays once the sound that the tag owner's 3D sound object gives for a tag (such as
// "ATTACKFIRE" or "BREAK") at the actor, and runs until its command stops it, which stops the
// actor's looped sounds. An empty label ends the task at once; a missing entity or sound object
// leaves the task silent (it still runs until stopped), without error.
//
// Arguments: actor UID, tag-owner UID, sound tag (string), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class snwSound3DObject;

class iacTaskSound : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Stop() override;

    const kxString& GetLabel() const { return m_label; }

private:
    snwSound3DObject* m_sound = nullptr; // the actor's, not owned
    kxString m_label;
    uint32_t m_handle = 0xFFFFFFFFu;
};
