#pragma once
// The grab cursor of the buy state (cursor mode 2): takes, moves, turns and links objects with the
// editor pick filter. So far it has the base cursor's behaviour; letting go of the input deselects all.
#include "VIEW/View3D/v3Cursor3D.h"

class v3CursorGrab final : public v3Cursor3D
{
public:
    v3CursorGrab(v3CursorContext* context, v3PickFilter* filter) : v3Cursor3D(context, filter) {}
    ~v3CursorGrab() = default;

    void ReleaseInput() override; // the base's, then deselect all (event 2 without payload)
};
