#pragma once
// The game manager: a small manager of the world that carries the game rules living outside the
// simulation proper. Its one active rule is the unit arrival (agUnitArrival), run by the world
// manager's fixed-step task "World" after the entity manager. The same area holds the two lookups of
// the player's localised texts.
#include "KXLIB/Core/kxStringBasic.h"
#include "WORLD/WorldEntity/wmBaseManager.h"

struct cglSFrameInfo;
class aenEntityManager;
class aenManagerAccess;
class agCheatManager;
class agUnitArrival;

class agGameManager : public wmBaseManager
{
public:
    agGameManager() = default;
    ~agGameManager() override; // Release

    void Init(aenManagerAccess* hub, aenEntityManager* entityManager); // the cheat holder and the arrival
    void Release() override; // deletes the arrival (its hub cleared first), then the cheat holder
    void UpdateStep(const cglSFrameInfo* step); // the unit arrival

    agCheatManager* GetCheatManager() const { return m_cheats; }
    agUnitArrival* GetUnitArrival() const { return m_arrival; }

private:
    agCheatManager* m_cheats = nullptr;
    agUnitArrival* m_arrival = nullptr;
};

// Copies the localised text of key (null: "&NoName") into out; an empty result takes the text of
// "&NoName". Carriage returns are removed.
void agGetLocalizedText(const char* key, kxWString& out);
// The stored text of the key with its carriage returns removed in place; null when the key has none
// (or no widget manager exists).
const kxWString* agGetLocalizedTextRef(const char* key);
