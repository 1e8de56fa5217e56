#pragma once
// "TskRotate": turns an entity at once to the given angles about the chosen axes and ends.
//
// Arguments: entity UID, angles about x, y, z (float4, radians), axes (int: 1 x, 2 y, 4 z), node
// follows (int, low byte), blocking word.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class sbCoSimplePosition;

class iacTaskRotate : public iacTask
{
public:
    iacTaskRotate() = default;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;

private:
    sbCoSimplePosition* m_position = nullptr;
    mmPnt3<float> m_angles;
    int32_t m_axes = 0;
    bool m_follow = false;
};
