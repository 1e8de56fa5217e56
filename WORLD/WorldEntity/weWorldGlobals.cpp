/*
 * Brings the world's process-wide state up and takes it down in mirrored order, each part chosen
 * by a bit of a mask. The mask is kept so that the destructor undoes the same parts. A part that
 * fails only clears the ready flag, and the parts after it are still attempted.
 */
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpINIDatabase.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"
#include "WORLD/WorldEntity/weEntity.h"

void weInitWorldStatics()
{
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
    weEntity::s_InitStatic();
}

void weReleaseWorldStatics()
{
    weEntity::s_ReleaseStatic();
    wpPropertySet::s_ReleaseStatic();
    wpProperty::s_ReleaseStatic();
}

weWorldGlobals::weWorldGlobals(uint32_t parts) : m_parts(parts)
{
    if (m_parts & STATICS)
        weInitWorldStatics();
    if ((m_parts & UIDS) && !wbUIDController::s_CreateForProgram())
        m_ready = false;
    // When the INI database cannot be made, the || stops there and the property set database is
    // not tried.
    if ((m_parts & DATABASES) && (!wpINIDatabase::s_Create() || !wpPropertySetDatabase::s_Create()))
        m_ready = false;
}

weWorldGlobals::~weWorldGlobals()
{
    if (m_parts & DATABASES)
    {
        wpPropertySetDatabase::s_Destroy();
        wpINIDatabase::s_Destroy();
    }
    if (m_parts & UIDS)
        wbUIDController::s_Destroy();
    if (m_parts & STATICS)
        weReleaseWorldStatics();
}
