#pragma once
// An observer of the entity groups: told when a member joins or leaves a group through the entity
// manager. Null functions are skipped. Records are plain values kept by the manager and called in
// registration order.
class aenEntityGroup;
class weEntity;

using aenGroupCallback = void (*)(aenEntityGroup* group, weEntity* member, void* user);

struct aenGroupObserver
{
    aenGroupCallback onRemoved;
    aenGroupCallback onAdded;
    void* user; // passed back unchanged
};
