/*
 * Links two fire points for the editor and takes the link back on Undo. Do records any earlier
 * link before writing the new one, and Undo relies on that record, so Do must run first.
 */
#include "APPLI/AppliWorld/awdCommandCreateHotPointLink.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "SIMU/SimuFire/sfiFireManager.h"

void awdCommandCreateHotPointLink::Do()
{
    aenEntity* first = FindEntity();
    aenEntity* second = FindEntity(m_secondUID);
    if (!m_fire || !first || !second)
        return;
    // An existing link is changed in place: Undo must give it back rather than remove it.
    m_hadLink = m_fire->GetLinkFrom(first, second, &m_formerKind, &m_formerDirection);
    m_fire->CreateHotPointLink(first, second, m_kind, m_direction);
}

void awdCommandCreateHotPointLink::Undo()
{
    aenEntity* first = FindEntity();
    aenEntity* second = FindEntity(m_secondUID);
    if (!m_fire || !first || !second)
        return;
    // If the points had kind 0, direction 1 and Do set kind 2, direction 0, this puts 0 and 1
    // back.
    if (m_hadLink)
        m_fire->CreateHotPointLink(first, second, m_formerKind, m_formerDirection);
    else
        m_fire->DeleteHotPointLink(first, second);
}

bool awdCommandCreateHotPointLink::Describe(kxString& out)
{
    aenEntity* first = FindEntity();
    aenEntity* second = FindEntity(m_secondUID);
    // Names are read from live entities, so both must still exist.
    if (!first || !second)
        return false;
    out.Format("Create link from %s to %s", first->GetName().GetText(), second->GetName().GetText());
    return true;
}
