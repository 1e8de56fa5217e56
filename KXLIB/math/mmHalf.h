#pragma once
// IEEE 754 half floats (binary16) and vector normalisation, as the D3DX helpers the mesh files
// were written with: conversion rounds to nearest even, overflow gives infinity, NaN stays NaN.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

uint16_t mmFloat32To16(float value);
float mmFloat16To32(uint16_t value);
// n values each way; out and in may not overlap.
void mmFloat32To16Array(uint16_t* out, const float* in, uint32_t n);
void mmFloat16To32Array(float* out, const uint16_t* in, uint32_t n);
// The unit vector of v; a zero vector stays zero.
mmPnt3<float> mmVec3Normalize(const mmPnt3<float>& v);
