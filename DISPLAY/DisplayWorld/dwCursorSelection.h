#pragma once
// The selection cursor's shown selections of the players of a network game: each peer shows which
// units the other players have selected. Main thread only.
#include "KXLIB/Core/Base/kxSTLAllocator.h"

#include <cstdint>
#include <set>

class dwCursorSelection
{
public:
    static constexpr int32_t MAX_PLAYERS = 4;
    using Selection = std::set<uint32_t, std::less<uint32_t>, kxSTLAllocator<uint32_t>>;

    dwCursorSelection() = default;

    // On the shown selection of the player (0 to 3; others ignored): operation 0 adds the entity's
    // unique id, 1 removes it, 2 clears the player's selection; other operations do nothing.
    void ApplyPlayerSelection(uint32_t entityId, int32_t player, int32_t operation);
    const Selection* GetPlayerSelection(int32_t player) const // null for a player outside 0 to 3
    {
        return (player >= 0 && player < MAX_PLAYERS) ? &m_selections[player] : nullptr;
    }

private:
    Selection m_selections[MAX_PLAYERS];
};
