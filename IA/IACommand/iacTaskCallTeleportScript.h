#pragma once
// "TskCallTeleportScript": calls the teleport's ON_ENTER (enter set) or ON_LEAVE function with the
// actor and the teleport, where mission scripts run, and ends at once.
//
// Arguments: actor UID, teleport entity UID, enter (int, non-zero: the enter function), blocking word.
#include "IA/IACommand/iacTask.h"

class sacCoTeleport;

class iacTaskCallTeleportScript : public iacTask
{
public:
    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    uint32_t m_actorUID = 0;
    uint32_t m_teleportUID = 0;
    bool m_enter = false;
    sacCoTeleport* m_teleport = nullptr;
};
