#pragma once
// A motion controller: what drives a scene node over time. It carries a kind word (0 drives a node's
// local matrix, 6 its visibility; lights and cameras know further kinds), gives its current transform
// as a 4 x 4 matrix and its current value as a float.
//
// So far the controller holds the current transform and value that its owner sets; evaluating key
// tracks and waveforms into them comes with the motion data.
#include "KXLIB/math/mmMatrix44.h"

#include <cstdint>

enum : uint32_t
{
    motCONTROLLER_TRANSFORM = 0,  // drives the local matrix
    motCONTROLLER_VISIBILITY = 6, // visible while its value is above 0.5
};

class motController
{
public:
    explicit motController(uint32_t kind); // identity transform, value 0
    virtual ~motController();

    uint32_t GetKind() const { return m_kind; }
    // The current transform (row vectors, cm) into out.
    virtual void EvalTransform(mmMatrix44& out) const { out = m_transform; }
    virtual float GetValue() const { return m_value; }

    void SetTransform(const mmMatrix44& transform) { m_transform = transform; }
    void SetValue(float value) { m_value = value; }

private:
    uint32_t m_kind;
    mmMatrix44 m_transform;
    float m_value;
};
