#pragma once
// An observer of the entity manager: told when an entity enters the world (set up, restored from the
// trash, loaded) and when it is moved to the trash. Null functions are skipped. Records are plain
// values kept by the manager and called in registration order.
class weEntity;

using aenEntityCallback = void (*)(weEntity* entity, void* user);

struct aenEntityObserver
{
    aenEntityCallback onCreated;
    aenEntityCallback onTrashed;
    void* user; // passed back unchanged
};
