#pragma once
// Dragging an entity with the grab cursor: its position component (weCOMP_SB_ENTITY_POSITION) goes
// from the old pose to the new one, and back on Undo. The grab cursor records the command without
// calling Do, as the drag has already moved the entity. Positions in cm, angles in radians.
#include "APPLI/AppliWorld/awdCommand.h"
#include "SIMU/SimuBase/sbSPosition.h"

class awdCommandMoveEntity : public awdCommand
{
public:
    awdCommandMoveEntity(uint32_t uid, aenEntityManager* entities, const sbSPosition& oldPose,
                         const sbSPosition& newPose)
        : awdCommand(uid, entities), m_oldPose(oldPose), m_newPose(newPose)
    {
    }

    void Do() override;   // moves the position component to the new pose
    void Undo() override; // moves it back to the old pose
    // "Move entity %s" with the entity's name; false (out unchanged) when the entity is gone.
    bool Describe(kxString& out) override;

private:
    void MoveTo(const sbSPosition& pose);

    sbSPosition m_oldPose;
    sbSPosition m_newPose;
};
