#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "PLATFORM/System/plFileSystem.h"

#include <cstring>

std::string mgTextureCtrl::Key(const kxString& name)
{
    std::string key = name.GetText();
    for (char& c : key)
    {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

void mgTextureCtrl::Reindex()
{
    m_index.clear();
    for (size_t i = 0; i < m_textures.size(); ++i)
        m_index[Key(m_textures[i].name)] = i;
}

const mgTextureCtrl::Texture* mgTextureCtrl::AddTexture(const kxString& name, const void* data, uint32_t size)
{
    if (name.IsEmpty() || (!data && size != 0))
        return nullptr;
    const std::string key = Key(name);
    auto found = m_index.find(key);
    size_t at = 0;
    if (found != m_index.end())
        at = found->second;
    else
    {
        at = m_textures.size();
        m_textures.emplace_back();
        m_index[key] = at;
    }
    Texture& texture = m_textures[at];
    texture.name = name;
    texture.cube = std::strstr(name.GetText(), "_cube") != nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    texture.bytes.assign(bytes, bytes + size);
    return &texture;
}

const mgTextureCtrl::Texture* mgTextureCtrl::FindTexture(const kxString& name) const
{
    auto found = m_index.find(Key(name));
    return found == m_index.end() ? nullptr : &m_textures[found->second];
}

bool mgTextureCtrl::RemoveTexture(const kxString& name)
{
    auto found = m_index.find(Key(name));
    if (found == m_index.end())
        return false;
    m_textures.erase(m_textures.begin() + static_cast<std::ptrdiff_t>(found->second));
    Reindex();
    return true;
}

void mgTextureCtrl::RemoveAllTextures()
{
    m_textures.clear();
    m_index.clear();
}

bool mgTextureCtrl::LoadZippedBank(const kxString& bankPath)
{
    kxFileZipDir bank;
    if (!bank.Open(bankPath, kxString("r")))
        return false; // reported by the archive layer
    for (bool more = bank.GoToFirstFile(); more; more = bank.GoToNextFile())
    {
        kxZipEntryInfo info;
        kxString name;
        if (!bank.GetCurrentFileInfo(info, name) || name.IsEmpty())
            continue;
        kxStreamBin bytes;
        if (!bank.ExtractCurrentFile(bytes, true))
            continue; // reported; the other textures still load
        AddTexture(name, bytes.GetBuffer(), bytes.GetSize());
    }
    return true;
}

bool mgTextureCtrl::SaveZippedBank(const kxString& bankPath) const
{
    bool ok = false;
    bool created = false;
    {
        kxFileZipDir bank;
        if (bank.Open(bankPath, kxString("w")))
        {
            ok = created = true;
            for (const Texture& texture : m_textures)
            {
                kxStreamBin source;
                const uint32_t size = static_cast<uint32_t>(texture.bytes.size());
                if (size != 0 && !source.CopyFrom(texture.bytes.data(), size, 0))
                {
                    ok = false;
                    break;
                }
                source.SetDirection(kxSTREAM_READ);
                if (!bank.AddFile(texture.name, source, size, true))
                {
                    ok = false;
                    break;
                }
            }
        } // the central directory is written as the bank closes
    }
    if (!ok)
    {
        kxERROR(kxERR_FAILED, "Texture bank '%s' not written", bankPath.GetText());
        if (created)
            plDeleteFile(bankPath.GetText()); // no half bank for the next mission load to read
    }
    return ok;
}
