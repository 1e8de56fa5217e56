#pragma once
// The level display's ground: the pieces of ground mesh of the level. What exists so far is their
// count, which the save-game and level-file code reads for the loading steps; the pieces themselves
// come with the level display. Main thread only.
#include <cstdint>

class dlGroundManager
{
public:
    dlGroundManager() = default; // no piece
    uint32_t GetPieceCount() const { return m_pieceCount; }

private:
    uint32_t m_pieceCount = 0;
};
