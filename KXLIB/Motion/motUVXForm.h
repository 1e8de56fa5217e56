#pragma once
// Kind 5: the texture transform of a map, its five parameters (offset u, offset v, tiling u, tiling v,
// angle) each driven by a set of waves; a parameter without waves keeps 0, 0, 1, 1, 0. It covers no
// frames: its start and end are 0.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motWaveformController.h"

#include <memory>

class motUVXFormRecord;

class motUVXForm final : public motController
{
public:
    static constexpr int PARAMETERS = 5;

    motUVXForm() : motController(motCONTROLLER_UVXFORM) {}
    void Fill(const motUVXFormRecord& record);

    void Eval(bool) override;
    bool IsUVXForm() const override { return true; }
    float GetStartFrame() const override { return 0.0f; }
    float GetEndFrame() const override { return 0.0f; }

    const kxString& GetTextureName() const { return m_textureName; }
    float GetParameter(int i) const { return m_parameters[i]; }
    bool HasWaves(int i) const { return m_waves[i] != nullptr; }

private:
    kxString m_textureName;
    kxHeapOwner<motWaveformController> m_waves[PARAMETERS]; // on the default heap
    float m_parameters[PARAMETERS] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
};
