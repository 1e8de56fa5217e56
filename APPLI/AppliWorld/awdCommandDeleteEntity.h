#pragma once
// Deleting an entity in the editor (the Delete key): the entity goes to the entity manager's trash,
// from which Undo brings it back into the layer it was in.
#include "APPLI/AppliWorld/awdCommand.h"

class awdCommandDeleteEntity : public awdCommand
{
public:
    awdCommandDeleteEntity(uint32_t uid, aenEntityManager* entities) : awdCommand(uid, entities), m_layer(255) {}

    // Remembers the entity's layer, then moves it to the trash (aenEntityManager::DestroyEntityByUID).
    void Do() override;
    // Puts it back from the trash into the remembered layer.
    void Undo() override;
    // "Delete entity %s" with the entity's name; false (out unchanged) when the entity is gone.
    bool Describe(kxString& out) override;

    int32_t GetLayer() const { return m_layer; }

private:
    int32_t m_layer; // level type the entity had; 255 until Do
};
