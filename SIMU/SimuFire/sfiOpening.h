#pragma once
// What the fire links and the smoke points ask of an opening: an item (entity type 2 with its item
// component) of item type 1 (door) or 2 (window). Whether it is destroyed comes from its damage
// state (life points at 0 or below); whether a door stands open, and the notifications the item
// passes on to its observers (smoke crossing a closed opening, a burst through it, the smoke it lets
// out), come from the item and its logical states. Tests may install hooks in their place; a hook
// left null asks the item itself.
#include <cstdint>

class sacCoItem;
class weEntity;

struct sfiOpeningHooks
{
    // True when the name of the item's current logical state is "open" (without case).
    bool (*isOpen)(sacCoItem* item) = nullptr;
    // True once the item's crossing notification has been given.
    bool (*hasCrossed)(sacCoItem* item) = nullptr;
    void (*notifyCrossing)(sacCoItem* item, uint32_t hotPointUID) = nullptr;
    void (*notifyBurst)(sacCoItem* item) = nullptr;
    // The UID of the smoke point that extracts through the item (0: extraction ended).
    void (*notifySmoke)(sacCoItem* item, uint32_t smokePointUID) = nullptr;
    // While extracting: the extractor's intensity over its maximum.
    void (*notifySmokeFlow)(sacCoItem* item, float ratio) = nullptr;
};

namespace sfiOpening
{
// The hooks in use (a copy is kept).
void SetHooks(const sfiOpeningHooks& hooks);
const sfiOpeningHooks& GetHooks();
// The item component of the entity of this UID when it is a door or a window; null otherwise.
sacCoItem* Find(uint32_t entityUID);
// The entity of the UID exists.
bool Exists(uint32_t entityUID);
bool IsDoor(const sacCoItem* item);
bool IsOpen(sacCoItem* item);
bool IsDestroyed(const sacCoItem* item); // its damage state's life points are 0 or below
bool HasCrossed(sacCoItem* item);
void NotifyCrossing(sacCoItem* item, uint32_t hotPointUID);
void NotifyBurst(sacCoItem* item);
void NotifySmoke(sacCoItem* item, uint32_t smokePointUID);
void NotifySmokeFlow(sacCoItem* item, float ratio);
} // namespace sfiOpening
