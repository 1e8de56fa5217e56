#pragma once
// Unlinking two fire points in the editor. The link is looked up when the command is made: the
// command is valid only when the two points were linked (in either order), and it remembers the
// link's kind and its direction seen from the first point, so that Undo makes the same link again.
#include "APPLI/AppliWorld/awdCommand.h"

class sfiFireManager;

class awdCommandDeleteHotPointLink : public awdCommand
{
public:
    // The fire manager is not owned; null makes the command invalid.
    awdCommandDeleteHotPointLink(uint32_t firstUID, aenEntityManager* entities, uint32_t secondUID,
                                 sfiFireManager* fire);

    void Do() override;   // valid only: sfiFireManager::DeleteLink
    void Undo() override; // valid only: sfiFireManager::CreateLink with the remembered kind and direction
    // "Delete link from %s to %s" with both names; false (out unchanged) when either point is gone.
    bool Describe(kxString& out) override;

    uint32_t GetSecondUID() const { return m_secondUID; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetDirection() const { return m_direction; } // from the first point to the second

private:
    uint32_t m_secondUID;
    int32_t m_kind = 0;
    int32_t m_direction = 0;
    sfiFireManager* m_fire;
};
