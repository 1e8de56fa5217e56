#pragma once
// The selection cursor's shown selections of the players of a network game: each peer shows which
// units the other players have selected. Main thread only.
#include "DISPLAY/DisplayWorld/dwCursor.h"
#include "KXLIB/Core/Base/kxSTLAllocator.h"

#include <cstdint>
#include <set>

class dfDisplayFireManager;
class dwDisplayStatusManager;
class wpPropertySet;

class dwCursorSelection : public dwCursor
{
public:
    static constexpr int32_t MAX_PLAYERS = 4;
    using Selection = std::set<uint32_t, std::less<uint32_t>, kxSTLAllocator<uint32_t>>;

    dwCursorSelection() = default;

    void Init(sgGraphEngine* graph, sgINode* root, dwDisplayStatusManager* status, dfDisplayFireManager* fire,
              wpPropertySet* properties);
    void Reset() override; // forgets the status manager, then ClearHighlights
    void ClearHighlights();
    void ResetAll(); // level release: the players' selections go as well

    // On the shown selection of the player (0 to 3; others ignored): operation 0 adds the entity's
    // unique id, 1 removes it, 2 clears the player's selection; other operations do nothing.
    void ApplyPlayerSelection(uint32_t entityId, int32_t player, int32_t operation);
    const Selection* GetPlayerSelection(int32_t player) const // null for a player outside 0 to 3
    {
        return (player >= 0 && player < MAX_PLAYERS) ? &m_selections[player] : nullptr;
    }

private:
    dwDisplayStatusManager* m_status = nullptr;
    dfDisplayFireManager* m_fire = nullptr;
    wpPropertySet* m_properties = nullptr;
    Selection m_selections[MAX_PLAYERS];
};
