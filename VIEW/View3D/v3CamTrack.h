#pragma once
// The track camera (index 5): a still camera. It never updates its displayed view, so it keeps the
// view it was given when it became current; its moves change only the destination.
#include "VIEW/View3D/v3Camera.h"

class v3CamTrack : public v3Camera
{
public:
    void Update(const cglSFrameInfo&) override {}
    bool IsTracking() const { return false; }
};
