#pragma once
// Linking two fire points in the editor: the link between the first point (the entity acted on) and
// the second point, of a kind (0 constraint, 1 force, 2 smoke link) and a direction (0 both ways,
// 1 from the first point to the second, 2 from the second to the first), made through the fire
// manager. Undo takes the link away again, or, when the two points were linked already before Do,
// gives the link back the kind and direction it had.
#include "APPLI/AppliWorld/awdCommand.h"

class sfiFireManager;

class awdCommandCreateHotPointLink : public awdCommand
{
public:
    // The fire manager is not owned; null makes every operation do nothing.
    awdCommandCreateHotPointLink(uint32_t firstUID, aenEntityManager* entities, uint32_t secondUID, int32_t kind,
                                 int32_t direction, sfiFireManager* fire)
        : awdCommand(firstUID, entities), m_secondUID(secondUID), m_kind(kind), m_direction(direction), m_fire(fire)
    {
    }

    void Do() override;   // sfiFireManager::CreateLink when both points exist
    void Undo() override; // sfiFireManager::DeleteLink, or the former link's kind and direction back
    // "Create link from %s to %s" with both names; false (out unchanged) when either point is gone.
    bool Describe(kxString& out) override;

    uint32_t GetSecondUID() const { return m_secondUID; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetDirection() const { return m_direction; }

private:
    uint32_t m_secondUID;
    int32_t m_kind;
    int32_t m_direction;
    sfiFireManager* m_fire;
    bool m_hadLink = false; // the points were linked before Do
    int32_t m_formerKind = 0;
    int32_t m_formerDirection = 0; // from the first point to the second
};
