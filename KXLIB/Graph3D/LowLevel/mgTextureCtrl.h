#pragma once
// The engine's texture manager, created by mgEngineDx::CreateManagers. It keeps the loading settings
// and the named textures of the game. A texture is held here as its name and its file bytes (the
// image as stored in a bank or on disk); making device textures from them belongs to the device
// layer. Names compare without regard to case, '/' and '\' alike, as archive entries do.
//
// Texture banks: a mission's textures packed into one zip archive (written through the engine's own
// archive writer, kxFileZipDir), one entry per texture under its name, so that a mission loads them
// in one read. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrlSettings.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class mgTextureCtrl
{
public:
    // A named texture: its file bytes, and whether it is a cube texture (the name holds "_cube").
    struct Texture
    {
        kxString name;
        bool cube = false;
        kxVector<uint8_t> bytes;
    };

    mgTextureCtrl() = default; // no texture
    ~mgTextureCtrl() = default;
    mgTextureCtrl(const mgTextureCtrl&) = delete;
    mgTextureCtrl& operator=(const mgTextureCtrl&) = delete;

    void SetSettings(const mgTextureCtrlSettings& settings) { m_settings = settings; } // keeps a copy
    const mgTextureCtrlSettings& GetSettings() const { return m_settings; }

    // Registers a texture under the name from size bytes (null data with size 0: an empty image); a
    // texture of the same name is replaced. An empty name, or null data with a size, is refused:
    // null. The pointer stays valid until the next texture is added or removed.
    const Texture* AddTexture(const kxString& name, const void* data, uint32_t size);
    const Texture* FindTexture(const kxString& name) const; // null when absent
    bool RemoveTexture(const kxString& name);               // false when absent
    void RemoveAllTextures();
    uint32_t GetTextureCount() const { return static_cast<uint32_t>(m_textures.size()); }
    const Texture* GetTexture(uint32_t i) const { return i < m_textures.size() ? &m_textures[i] : nullptr; }

    // Opens the zipped bank for reading and registers a texture for every entry under the entry's
    // name (a cube texture for a name holding "_cube"). An entry that cannot be extracted is reported
    // by the archive layer and skipped. False when the bank cannot be opened.
    bool LoadZippedBank(const kxString& bankPath);
    // Creates the zipped bank and stores every texture held, in the order registered (entries stored
    // without compression: images come compressed already). False, with "Texture bank '%s' not
    // written" on channel -1, when the bank cannot be created or an entry cannot be written; a bank
    // left half-written is deleted.
    bool SaveZippedBank(const kxString& bankPath) const;

private:
    static std::string Key(const kxString& name); // lower case, '\' as '/'
    void Reindex();

    mgTextureCtrlSettings m_settings;
    kxVector<Texture> m_textures;                    // in the order registered
    std::unordered_map<std::string, size_t> m_index; // key -> position in m_textures
};
