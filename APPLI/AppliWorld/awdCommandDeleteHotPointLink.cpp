/*
 * Removes the link between two fire points and can put it back. The constructor asks the fire
 * manager once for the link's kind and direction and sets m_valid from the answer. Do and Undo
 * look both points up again by uid, so they change nothing while either one cannot be found.
 */
#include "APPLI/AppliWorld/awdCommandDeleteHotPointLink.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "SIMU/SimuFire/sfiFireManager.h"

awdCommandDeleteHotPointLink::awdCommandDeleteHotPointLink(uint32_t firstUID, aenEntityManager* entities,
                                                           uint32_t secondUID, sfiFireManager* fire)
    : awdCommand(firstUID, entities), m_secondUID(secondUID), m_fire(fire)
{
    aenEntity* first = FindEntity();
    aenEntity* second = FindEntity(m_secondUID);
    // The chain stops at the first null, so GetLinkFrom runs only with a manager and both points;
    // it fills m_kind and m_direction for Undo.
    m_valid = m_fire && first && second && m_fire->GetLinkFrom(first, second, &m_kind, &m_direction);
}

void awdCommandDeleteHotPointLink::Do()
{
    aenEntity* first = FindEntity();
    aenEntity* second = FindEntity(m_secondUID);
    if (m_valid && first && second)
        m_fire->DeleteHotPointLink(first, second);
}

void awdCommandDeleteHotPointLink::Undo()
{
    // A command made over points that were not linked has no link to give back.
    aenEntity* first = FindEntity();
    aenEntity* second = FindEntity(m_secondUID);
    if (m_valid && first && second)
        m_fire->CreateHotPointLink(first, second, m_kind, m_direction);
}

bool awdCommandDeleteHotPointLink::Describe(kxString& out)
{
    aenEntity* first = FindEntity();
    aenEntity* second = FindEntity(m_secondUID);
    if (!first || !second)
        return false;
    out.Format("Delete link from %s to %s", first->GetName().GetText(), second->GetName().GetText());
    return true;
}
