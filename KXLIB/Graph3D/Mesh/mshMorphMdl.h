#pragma once
// The morph modifier: adds the weighted differences of the morph targets to its source streams. Its
// weights come from a motion controller of kind 4, one channel per target, in percent.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Mesh/mshModifier.h"
#include "KXLIB/Graph3D/Mesh/mshMorphData.h"

#include <memory>

#include "KXLIB/Core/kxStringBasic.h"
class motController;

class mshMorphMdl : public mshModifier
{
public:
    // The morph data of the file from the engine's morph bank (loaded there when absent), keyed by the
    // upper-cased file name.
    explicit mshMorphMdl(const kxString& path);
    // Morph data given directly (tools and tests).
    explicit mshMorphMdl(std::shared_ptr<mshMorphData> data);

    void Update() override;

    void SetController(std::shared_ptr<motController> controller) { m_controller = std::move(controller); }
    // Weight i = channel i of the controller x 0.01; channels the controller lacks weigh 0.
    void EvalController();
    void ClearController() { m_controller.reset(); }

    const std::shared_ptr<mshMorphData>& GetData() const { return m_data; }
    uint32_t GetTargetCount() const { return m_data ? m_data->GetTargetCount() : 0; }
    kxVector<float>& GetWeights() { return m_weights; }
    void SetWeight(uint32_t target, float weight)
    {
        if (target < m_weights.size())
            m_weights[target] = weight;
    }

private:
    std::shared_ptr<mshMorphData> m_data;
    std::shared_ptr<motController> m_controller;
    kxVector<float> m_weights;
    kxVector<mshColor4> m_work;
};
