#include "APPLI/AppliWorld/awdCommand.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "WORLD/WorldBase/wbUIDController.h"

aenEntity* awdCommand::FindEntity(uint32_t uid) const
{
    // Any layer: the UID's range tells its group (level, mission or character entities).
    wbUIDController* uids = wbUIDController::s_Get();
    if (!m_entities || !uids || uid == 0)
        return nullptr;
    return dynamic_cast<aenEntity*>(uids->FindObject(uids->GetGroupOfUID(uid), uid));
}
