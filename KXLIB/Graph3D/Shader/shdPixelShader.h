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
    // Assembled (translated) from the text; IsValid false, with `error` set, when it does not.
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

// Vertex programs come as GLSL text with the fixed-function register interface; this holds the text.
class shdVertexShader
{
public:
    explicit shdVertexShader(const char* source) : m_source(source ? source : "") {}
    const std::string& GetSource() const { return m_source; }

private:
    std::string m_source;
};

class shdPixelShaderBank : public mgBank<shdPixelShader>
{
};
