#pragma once
// A motion controller: what one track record of a motion becomes, evaluated at a time in motion frames
// (its key tracks count ticks, 160 a frame). The scene node whose name equals the controller's takes
// it, and the node's kind decides what it does with it: a plain node applies kind 0 to its local
// matrix, a drawable node takes kind 6 as its visibility, meshes, lights and cameras the others.
//
// Node controllers (kind 0) can blend: before evaluating they evaluate their blend sources, controllers
// of other motions, at the sources' own times and mix the results into their own by weight.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmMatrix44.h"

#include <cstdint>
#include <memory>

enum : uint32_t
{
    motCONTROLLER_TRANSFORM = 0,    // node transform (motNodeController)
    motCONTROLLER_FLOAT1 = 1,       // a float channel: a light's shadow roll, a camera's roll
    motCONTROLLER_FLOAT2 = 2,       // a float channel: a camera's field of view
    motCONTROLLER_FOUR_CHANNEL = 3, // three floats and a three-component value: a light's range, colour, cone
    motCONTROLLER_MULTI_FLOAT = 4,  // morph weights
    motCONTROLLER_UVXFORM = 5,      // texture-coordinate waves
    motCONTROLLER_VISIBILITY = 6,   // visible while its value is above 0.5
    motCONTROLLER_MOVIE = 7,        // a movie texture's frame index
};

class motController;

struct motBlendEntry
{
    std::shared_ptr<motController> source;
    float time;   // frames of the source's motion
    float weight; // 0 to 1
};

class motController
{
public:
    explicit motController(uint32_t kind);
    virtual ~motController();

    // The values at the current time; with blend sources, those are evaluated and mixed in first.
    virtual void Eval(bool withBlendSources) = 0;
    // The out-of-range mode of the tracks that follow it (bones and visibility); others ignore it.
    virtual void SetLoopMode(int32_t mode);
    virtual bool IsUVXForm() const = 0;
    virtual float GetStartFrame() const = 0;
    virtual float GetEndFrame() const = 0;

    // What scene nodes read: the current transform (identity for kinds without one) and the current
    // value (0 for kinds without one).
    virtual void EvalTransform(mmMatrix44& out) const { out.SetIdentity(); }
    virtual float GetValue() const { return 0.0f; }

    uint32_t GetKind() const { return m_kind; }
    const kxString& GetName() const { return m_name; }
    void SetName(const kxString& name) { m_name = name; }
    float GetTime() const { return m_time; }
    void SetTime(float frame) { m_time = frame; }

    void AddBlend(const std::shared_ptr<motController>& source, float time, float weight);
    void ClearBlend() { m_blends.clear(); }
    const kxVector<motBlendEntry>& GetBlends() const { return m_blends; }
    // Each source at its entry's time, evaluated without its own sources.
    void UpdateBlendSources();

protected:
    kxString m_name;
    uint32_t m_kind;
    float m_time = 0.0f;
    kxVector<motBlendEntry> m_blends;
};
