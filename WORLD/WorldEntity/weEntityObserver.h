#pragma once
// An observer of an entity: a plain record of a function and a user word, kept by the entity and
// called in registration order by weEntity::NotifyObservers.
class weEntity;

using weEntityCallback = void (*)(weEntity* entity, void* user);

struct weEntityObserver
{
    weEntityCallback callback;
    void* user; // passed back unchanged
};
