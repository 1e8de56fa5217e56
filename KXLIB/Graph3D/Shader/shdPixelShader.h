#pragma once
// Small assembled programs of the passes: pixel programs shared by name through the pixel-shader
// bank (shdPixelShaderBank), vertex programs made per pass.
#include "KXLIB/Graph3D/LowLevel/mgBank.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class pl3DPixelShader;

class shdPixelShader
{
public:
    // Assembled (translated) from ps.1.x text, or kept as a GLSL program (ps.2.0 programs come as
    // GLSL 330 text); IsValid false, with `error` set, when it does not.
    explicit shdPixelShader(const char* source);
    ~shdPixelShader();
    shdPixelShader(const shdPixelShader&) = delete;
    shdPixelShader& operator=(const shdPixelShader&) = delete;

    bool IsValid() const { return m_shader != nullptr; }
    const std::string& GetError() const { return m_error; }
    const std::string& GetSource() const { return m_source; }
    pl3DPixelShader* GetD3DShader() const { return m_shader; }
    std::vector<std::array<float, 4>>& GetConstants() { return m_constants; }
    // Sets the program on the device, then constant i into register i.
    void Apply() const;

    bool m_warnedOtherSource = false;

private:
    pl3DPixelShader* m_shader = nullptr;
    std::vector<std::array<float, 4>> m_constants;
    std::string m_source;
    std::string m_error;
};

// Vertex programs come as GLSL 330 text with the device's register interface (vertex inputs by
// semantic, constants c[], stage textures uStageN); made per pass. IsValid false, with `error` set,
// for any other text (vertex assembly is not run here).
class pl3DVertexShader;

class shdVertexShader
{
public:
    explicit shdVertexShader(const char* source);
    ~shdVertexShader();
    shdVertexShader(const shdVertexShader&) = delete;
    shdVertexShader& operator=(const shdVertexShader&) = delete;

    bool IsValid() const { return m_shader != nullptr; }
    const std::string& GetError() const { return m_error; }
    const std::string& GetSource() const { return m_source; }
    pl3DVertexShader* GetD3DShader() const { return m_shader; }

private:
    pl3DVertexShader* m_shader = nullptr;
    std::string m_source;
    std::string m_error;
};

class shdPixelShaderBank : public mgBank<shdPixelShader>
{
};
