#pragma once
// "TskPlayAnimFile": "TskPlayAnim" of an animation file rather than a tag (tag "UNKNOW"). The file
// must exist ("Data/Gfx/Anim/<file>.anim", on disk or in a pak).
//
// Arguments: actor UID, animation file (string, below "Data/Gfx/Anim/" without ".anim"), loop
// (int), hold (int), root motion (int), cancel current (int), blocking word.
#include "IA/IACommand/iacTaskPlayAnim.h"

class iacTaskPlayAnimFile : public iacTaskPlayAnim
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
};
