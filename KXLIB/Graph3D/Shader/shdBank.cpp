/*
 * Finds or builds the shader for a material file. Load first forms a cache key and returns a
 * stored shader if one fits; otherwise it reads the material, exposes it through
 * GetCurrentMaterial and lets the loaders try. The material lives on Load's stack, so loaders may
 * read it only during their own Load call. Results are stored under the key, except the fallback.
 */
#include "KXLIB/Graph3D/Shader/shdBank.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <string>

namespace
{
std::string FileNamePart(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string DirectoryPart(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? "." : path.substr(0, separator);
}

// Looks for the dot in the file name alone, so a dot in a folder name does not count: "a.b/c" has
// no extension.
bool ExtensionIs(const std::string& path, const char* extension)
{
    const std::string name = FileNamePart(path);
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && kxString(name.substr(dot + 1).c_str()).EqualsNoCase(extension);
}
} // namespace

shdBank::shdBank(dispDev* dev) : m_dev(dev)
{
}

shdBank::~shdBank() = default;

std::shared_ptr<shdShader> shdBank::CreateShader(const kxString& name)
{
    kxString unique(name);
    // Made unique first, so that the store below does not replace a shader created earlier under
    // the same name.
    MakeUniqueName(unique);
    auto shader = kxMakeHeapShared<shdShader>(mgHEAP_GRAPH, GetStateTable());
    (*this)[unique] = shader;
    return shader;
}

std::shared_ptr<shdShader> shdBank::Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t context,
                                         int32_t index, bool unique, shdLoadDesc* desc)
{
    kxString upper(path);
    upper.MakeUpper();
    const std::string upperPath(upper.GetText());
    // "x/wall.stdmat" with context 0 and index 0 gives "WALL.STDMATMain0". The folder is not part
    // of the key, so files of the same name in different folders share a shader unless it is
    // unique.
    std::string objectName = FileNamePart(upperPath);
    if (context == 0)
        objectName += "Main";
    else if (context == 1)
        objectName += "Add";
    else
        kxERROR(kxERR_ASSERT, "unknown shader context, failed to build object name");
    objectName += std::to_string(index);
    if (desc && desc->objectSuffix && !desc->objectSuffix->IsEmpty())
        objectName += desc->objectSuffix->GetText();

    bool ownShader = unique;
    if (!ownShader)
    {
        // One loader that claims the mesh data name is enough to give the mesh a shader of its
        // own, even if the caller did not ask for it.
        const kxString meshDataName = desc ? desc->GetMeshDataName() : kxString("");
        for (const auto& loader : m_loaders)
            if (loader && loader->IsUnique(meshDataName))
            {
                ownShader = true;
                break;
            }
    }
    kxString key(objectName.c_str());
    if (!ownShader)
    {
        // A hit returns before the file is opened. An entry holding null counts as a miss and is
        // replaced below.
        auto found = Find(key);
        if (found != end() && found->value)
        {
            out = found->value;
            return out;
        }
    }
    else
        MakeUniqueName(key);

    // The material, read whatever the extension; a missing file keeps the defaults.
    m_textureFolder = kxString((DirectoryPart(upperPath) + "/../Textures/").c_str());
    shdStdmat material;
    {
        kxFile file(upper, "rb");
        if (!file.IsOpen())
            kxERROR(kxERR_STREAM, "failed to open file <%s>", upper.GetText());
        else
            material.Serialize(file);
    }
    // Points at a local, so it must be cleared again before Load returns; no path in between
    // leaves the function.
    m_material = &material;

    std::shared_ptr<shdShader> shader;
    if (context == 0 || (context != 1))
    {
        // Loaders before `index` are skipped, and the first one that fills `shader` ends the
        // search. With three loaders and index 2 only the third is asked; a negative index starts
        // at the first.
        for (size_t i = index < 0 ? 0 : size_t(index); i < m_loaders.size() && !shader; ++i)
            if (m_loaders[i])
                m_loaders[i]->Load(shader, upper, 0, desc);
        if (!shader && ExtensionIs(upperPath, "stdmat"))
        {
            shdStdmatLoader standard(m_dev, m_textureFolder);
            standard.BuildFromStdmat(shader, material, desc);
        }
    }
    else
    {
        shdLoader* chosen = nullptr;
        int32_t count = 0;
        for (const auto& loader : m_loaders)
            if (loader && loader->CanLoad(upper) && count++ == index)
            {
                chosen = loader.get();
                break;
            }
        if (!chosen)
        {
            kxERROR(kxERR_ASSERT, "invalid additional loader index");
            // The first registered loader stands in here, whether or not it accepts the path.
            chosen = m_loaders.empty() ? nullptr : m_loaders[0].get();
        }
        if (chosen)
            chosen->Load(shader, path, 1, desc);
    }
    m_material = nullptr;

    if (!shader)
    {
        // Since the fallback is not stored, the next Load of the same path tries the file and the
        // loaders again.
        out = m_fallback;
        return out;
    }
    (*this)[key] = shader;
    // The name is the bare file name, without the context, index and suffix of the key, so several
    // stored shaders can carry the same name.
    shader->SetName(kxString(FileNamePart(upperPath).c_str()));
    out = shader;
    return out;
}
