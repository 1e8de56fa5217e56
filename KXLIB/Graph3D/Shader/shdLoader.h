#pragma once
// Material loaders: what the shader bank asks to turn a material file into a shader (shdLoader), the
// fixed-function shader of a standard material (shdStdShader: a main pass and an optional additive
// reflection pass) and the engine's own loader of ".stdmat" files (shdStdmatLoader).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <memory>

class dispDev;
class shdStdmat;

class shdStdShader : public shdShader
{
public:
    using shdShader::shdShader;
    std::shared_ptr<shdShader> CreateInstance() const override { return kxMakeHeapShared<shdStdShader>(mgHEAP_GRAPH, m_defaults); }
    // Pass 0's material colours from bytes (blue, green, red, alpha) / 255; its TEXTUREFACTOR.
    void SetAmbient(const uint8_t bgra[4]) override;
    void SetDiffuse(const uint8_t bgra[4]) override;
    void SetEmissive(const uint8_t bgra[4]) override;
    void SetTextureFactor(const uint32_t* colour) override;
    // Stage 0 of the main pass takes the texture.
    void SetBaseTexture(const kxString& name, const kxString& alphaName) override;
    void SetMainPass(const std::shared_ptr<shdPass>& pass) override { m_mainPass = pass; }
    void SetReflectionPass(const std::shared_ptr<shdPass>& pass) override { m_reflectionPass = pass; }
    void EnableReflectionPass(bool on) override;
    void SetExtraPass(const std::shared_ptr<shdPass>& pass) override { m_extraPass = pass; }
    void EnableExtraPass(bool on) override;
    void CopyFrom(const std::shared_ptr<shdShader>& source) override;

    const std::shared_ptr<shdPass>& GetMainPass() const { return m_mainPass; }
    const std::shared_ptr<shdPass>& GetReflectionPass() const { return m_reflectionPass; }

private:
    std::shared_ptr<shdPass> m_mainPass, m_reflectionPass, m_extraPass;
};

class shdLoader
{
public:
    shdLoader(dispDev* dev, const kxString& textureFolder) : m_dev(dev), m_textureFolder(textureFolder) {}
    virtual ~shdLoader() = default;
    // Context 0: a mesh's main material, 1: an additional one. `out` receives the shader (or null).
    virtual void Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t context, shdLoadDesc* desc) = 0;
    // Whether this loader takes the path as an additional material.
    virtual bool CanLoad(const kxString& path) = 0;
    // Whether meshes of this mesh-data name need a shader of their own.
    virtual bool IsUnique(const kxString& meshDataName) { (void)meshDataName; return false; }

    std::shared_ptr<shdStdShader> NewShader();
    std::shared_ptr<shdPass> NewPass();
    // The fixed-function shader of a standard material; `desc` given: its buffers too.
    void BuildFromStdmat(std::shared_ptr<shdShader>& out, const shdStdmat& material, shdLoadDesc* desc);
    void SetTextureFolder(const kxString& folder) { m_textureFolder = folder; }

    // Programmable paths need pixel shader 1.1.
    static constexpr uint32_t PS_1_1 = 0xFFFF0101u;
    static const char* const ENV_BUMP_SOURCE;

protected:
    dispDev* m_dev;
    std::shared_ptr<shdStdShader> m_shader;
    std::shared_ptr<shdPass> m_pass;
    std::shared_ptr<void> m_third;
    kxString m_textureFolder;
};

class shdStdmatLoader : public shdLoader
{
public:
    using shdLoader::shdLoader;
    // Reads the file (a missing one keeps the defaults) and builds from it.
    void Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t context, shdLoadDesc* desc) override;
    bool CanLoad(const kxString&) override { return false; }
};

// folder + file; a colour text ("@ r g b a") stays as it is; a file name that leaves the folder
// (absolute, "..") is reported and gives "".
kxString shdTexturePath(const kxString& folder, const kxString& file);
// The material's render settings on a pass: colours, blending, depth and colour sources.
class shdPass;
void shdApplyMaterialStates(shdPass& pass, const shdStdmat& material);

// "@ r g b a" of four floats: 1.0 or more gives 255, else the float x 255 truncated.
kxString shdColorName(const float rgba[4]);
