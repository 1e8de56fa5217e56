#pragma once
// Access to the operands of a native handler (see the convention in mscFunctionCtrl.h): each stack
// word is the address of a value. Shared by the value-type wrappers.
#include <cstdint>

template <class T>
inline T& mscArg(void** top, int32_t offset) // offset is negative: -1 is the last word pushed
{
    return *static_cast<T*>(top[offset]);
}

// kxBool: only the first byte of its slot is meaningful; a value is true when that byte is not 0.
inline bool mscBoolOf(void** top, int32_t offset)
{
    return *static_cast<const uint8_t*>(top[offset]) != 0;
}

inline void mscSetBool(void** top, int32_t offset, bool value)
{
    *static_cast<uint8_t*>(top[offset]) = value ? 1 : 0;
}
