#pragma once
// "TskCondition": ends once a watched value meets a comparison with a reference: 0 equal, 1 the
// value >= the reference, 2 the value <= the reference. The test runs at Start and at every step.
//
// Value types 0 (unsigned byte), 1 (32-bit float) and 2 (signed 32-bit integer) watch a value at an
// address that must outlive the task: a field of the command that owns it. Value type 3 watches the
// life points of another entity, held by its UID and found again at every test; an entity that has
// gone (or lost its damage state) ends the task, as a broken door or window does. Another value type
// reads nothing and never ends.
//
// Arguments: comparison (int), value type (int), then for types 0 to 2 the address (pointer) and the
// reference (int, float4 or int by type), for type 3 the entity UID and the reference (float4),
// blocking word.
#include "IA/IACommand/iacTask.h"

class iacTaskCondition : public iacTask
{
public:
    static constexpr int32_t EQUAL = 0;
    static constexpr int32_t AT_LEAST = 1;
    static constexpr int32_t AT_MOST = 2;
    static constexpr int32_t TYPE_BYTE = 0;
    static constexpr int32_t TYPE_FLOAT = 1;
    static constexpr int32_t TYPE_INT = 2;
    static constexpr int32_t TYPE_LIFE_POINTS = 3;

    void Create(const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* step) override;

private:
    void Test();

    int32_t m_comparison = 0;
    int32_t m_type = -1;
    const void* m_address = nullptr;
    uint32_t m_entity = 0;
    int32_t m_intReference = 0;
    float m_floatReference = 0.0f;
};
