#pragma once
// The ten numbered selection groups of the player (0 to 9), each a list of entity unique ids in
// order. A unique id belongs to one group at most. Stored from the interface selection list with
// Ctrl and a digit, recalled with the digit by selection events. Main thread only.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class v3SelectionGroups
{
public:
    static constexpr uint32_t GROUP_COUNT = 10;

    // Group n becomes the list (in its order), each id leaving any other group first. False for n > 9.
    bool StoreGroup(uint32_t n, const kxVector<uint32_t>& selection);
    // Pushes event 2 without payload (deselect all), then event 1 for each id of group n in order,
    // whether or not its entity still exists (the services drop the ones that do not). False for n > 9.
    bool SelectGroup(uint32_t n) const;
    void ClearAll(); // every group emptied (mission start)

    const kxVector<uint32_t>& GetGroup(uint32_t n) const { return m_groups[n < GROUP_COUNT ? n : 0]; }

    // The group a key code names: "0" to "9" (48 to 57) and the keypad's 0 to 9 (96 to 105) give 0 to
    // 9, any other key 0.
    static uint32_t s_GroupOfKey(uint32_t keyCode);

private:
    kxVector<uint32_t> m_groups[GROUP_COUNT];
};
