#pragma once
// The shader bank: turns the material file of a mesh piece into a shader by asking its registered
// material loaders in turn (the engine's standard-material loader last), and shares the result by an
// object name built from the upper-cased file name, the context and the index.
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/LowLevel/mgBank.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"

#include <memory>
#include <vector>

class shdLoader;
class shdStdmat;

class shdBank : public mgBank<shdShader>
{
public:
    explicit shdBank(dispDev* dev);
    ~shdBank() override;
    dispDev* GetDispDev() const { return m_dev; }
    // The device state table: the cache's defaults; null without a cache.
    const dispStateSet* GetStateTable() const { return m_dev ? &m_dev->GetDefaults() : nullptr; }

    void AddLoader(const std::shared_ptr<shdLoader>& loader) { m_loaders.push_back(loader); }
    const std::vector<std::shared_ptr<shdLoader>>& GetLoaders() const { return m_loaders; }

    // Context 0: a mesh's main material (index: the first loader to try); 1: an additional one
    // (index: among the loaders that accept the path). `unique`: a shader of its own. The shader, or
    // the fallback (not cached) when no loader made one.
    std::shared_ptr<shdShader> Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t context,
                                    int32_t index, bool unique, shdLoadDesc* desc);
    // A new empty shader under the unique form of the name.
    std::shared_ptr<shdShader> CreateShader(const kxString& name);
    // Unique shader names ("%s<%d>%s") take the engine-wide counter that every unique name of the run
    // shares, not a counter of the bank: numbers are never reused, whoever asks (Load, CreateShader,
    // the display's hand-built shaders).
    static void MakeUniqueName(kxString& name) { kxMakeUniqueName(name); }

    void SetFallback(const std::shared_ptr<shdShader>& shader) { m_fallback = shader; }
    const std::shared_ptr<shdShader>& GetFallback() const { return m_fallback; }
    // Valid only while Load runs.
    const shdStdmat* GetCurrentMaterial() const { return m_material; }
    const kxString& GetTextureFolder() const { return m_textureFolder; }

private:
    dispDev* m_dev;
    std::vector<std::shared_ptr<shdLoader>> m_loaders;
    kxString m_textureFolder;
    shdStdmat* m_material = nullptr;
    std::shared_ptr<shdShader> m_fallback;
};
