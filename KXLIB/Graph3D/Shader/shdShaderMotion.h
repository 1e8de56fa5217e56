#pragma once
// Texture animation of a mesh: binds texture-transform (kind 5) and movie (kind 7) controllers to the
// shader stages whose name is the controller's map name, and applies them on evaluation.
#include "KXLIB/Graph3D/Shader/shdStage.h"

#include <memory>
#include <vector>

class motController;
class shdShader;

class shdShaderMotion
{
public:
    struct Binding
    {
        std::shared_ptr<shdStage> stage;
        std::shared_ptr<motController> movie;     // kind 7
        std::shared_ptr<motController> transform; // kind 5
    };

    // Other kinds are ignored. Stages already bound under the map name take the controller; otherwise
    // every stage of the shader's passes with that name gets a new binding.
    void AddController(const std::shared_ptr<shdShader>& shader, const std::shared_ptr<motController>& controller);
    // Kind 5: the stage gets a fresh transform holding the five values; kind 7: the stage's frame.
    void Eval();
    void Clear() { m_bindings.clear(); }
    const std::vector<Binding>& GetBindings() const { return m_bindings; }

private:
    std::vector<Binding> m_bindings;
};
