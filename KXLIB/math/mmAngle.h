#pragma once
// Angle constants and the shorter-way difference of two headings (radians).

constexpr float mmPI = 3.1415927f;
constexpr float mmTWO_PI = 6.2831855f;

// The signed difference b - a wrapped into [-pi, pi): the turn from heading a to heading b the
// shorter way. (0, pi) and (0, -pi) both give -pi.
float AngleDifference(float a, float b);
