#pragma once
// The documented default values of the render, texture-stage and sampler states: what a new or reset
// device answers before anything is set.
#include <cstdint>

// Render state `state` (0 to 209); ZENABLE depends on whether the device made a depth buffer.
uint32_t pl3DDefaultRenderState(uint32_t state, bool autoDepthStencil);
// Stage state `state` (0 to 32) of stage `stage` (0 to 7).
uint32_t pl3DDefaultStageState(uint32_t stage, uint32_t state);
// Sampler state `state` (0 to 13); the same for every sampler.
uint32_t pl3DDefaultSamplerState(uint32_t state);
