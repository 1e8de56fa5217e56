#pragma once
// A 32-bit colour as the device stores vertex colours: the bytes blue, green, red, alpha in memory
// order. Built from (red, green, blue, alpha), 0-255 each.
#include <cstdint>

struct mgColor
{
    mgColor() : blue(0), green(0), red(0), alpha(0) {} // transparent black
    mgColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : blue(b), green(g), red(r), alpha(a) {}

    bool operator==(const mgColor& other) const = default;

    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;
};
static_assert(sizeof(mgColor) == 4, "a colour is one 32-bit word");
