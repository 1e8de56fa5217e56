#pragma once
// The engine's font manager: makes the fonts the game asks for and owns them until it is destroyed
// with the engine (mgEngineDx::GetFontCtrl); resets their vertex pools each frame; holds the shader
// texts are drawn with and the text cache. The controller loads the debug font once the device
// exists and makes it the engine's debug font and the global debug font.
//
// Text cache: 16 slots, each a text drawn once into a texture of the cache size (A8R8G8B8) and then
// shown as one textured rectangle while it keeps being drawn. An entry is found by font, colour (its
// red, green and blue: the texture does not hold the alpha), size and text (exactly); entries not
// drawn for over 500 ms are freed by ExpireCachedTexts (once a second, by the engine) and keep their
// texture for the next text. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"

#include <cstdint>
#include <memory>
#include <string>

class mgIDrawShaders;
class shdShader;

// The process-wide debug font (null until the game loads it; owned by the engine's font manager).
extern mgFontDx* mgGlobalDebugFont;

class mgFontCtrl
{
public:
    static constexpr uint32_t CACHE_SLOTS = 16;
    static constexpr uint64_t CACHE_EXPIRY_MS = 500;

    struct CacheEntry
    {
        uint32_t words[3] = {0, 0, 0};
        uint32_t colour = 0;
        uint32_t size = 0;
        std::shared_ptr<mgTextureDx> texture;
        uint32_t width = 0, height = 0; // of the text, pixels
        uint64_t time = mgFontDx::STALE; // all bits while free
        std::u16string text;
        const mgFontDx* font = nullptr;
    };

    mgFontCtrl() = default;
    ~mgFontCtrl(); // deletes every font it made; clears the global debug font when it is one of them
    mgFontCtrl(const mgFontCtrl&) = delete;
    mgFontCtrl& operator=(const mgFontCtrl&) = delete;

    // A new font (pages of pageSize texels, at most pageLimit pages) loaded from the file, kept here.
    // Fonts are not shared by path. Null for an empty path.
    mgFontDx* LoadFont(const char* path, uint32_t pageSize, int32_t flag, uint32_t pageLimit);
    void AddFont(mgFontDx* font);    // when absent
    void RemoveFont(mgFontDx* font); // every occurrence, and its cache entries (nothing while the manager goes)
    bool Owns(const mgFontDx* font) const;
    uint32_t GetFontCount() const { return static_cast<uint32_t>(m_fonts.size()); }
    void ResetFontPools(); // at the start of each frame

    // Size of the text cache's textures, texels: the request, at most the device's largest texture
    // (the request alone without a device). 1024 x 32 at construction. A change empties the cache.
    void SetCacheSize(uint32_t width, uint32_t height);
    uint32_t GetCacheWidth() const { return m_cacheWidth; }
    uint32_t GetCacheHeight() const { return m_cacheHeight; }
    void SetCacheEnabled(bool enabled) { m_cacheEnabled = enabled; }
    // The entry that shows the text, filled (drawn into its texture) when new; null when the cache is
    // disabled or full, or the text does not fit its texture.
    CacheEntry* FindOrFillCacheEntry(mgFontDx& font, const mgColor* colour, const char16_t* text, uint32_t size);
    void ExpireCachedTexts(); // entries unused for over 500 ms become free
    const CacheEntry* GetCacheEntry(uint32_t slot) const { return slot < CACHE_SLOTS ? m_slots[slot].get() : nullptr; }

    // Makes the shader texts are drawn with (alpha-tested, blended, unlit, point-sampled), entered in
    // the device's shader bank under a unique name made from "DefaultShaderObject". When the device
    // starts.
    void InitShader(mgIDrawShaders& shaders);
    // Drops the shader: its pass refers to the state defaults of the device's render-state cache, so
    // it belongs to the started device and goes when the device stops (End3D); texts draw without it
    // until InitShader runs again.
    void ReleaseShader() { m_shader.reset(); }
    const std::shared_ptr<shdShader>& GetShader() const { return m_shader; }

    // The manager's flag, which the controller clears before it loads the debug font.
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

private:
    void ClearCache();

    // Fonts made here or joined with AddFont, in that order; a font deleted elsewhere leaves the list
    // through RemoveFont (its destructor) without being deleted again.
    kxVector<std::unique_ptr<mgFontDx>> m_fonts;
    bool m_destroying = false;
    bool m_flag = true;
    bool m_cacheEnabled = true;
    uint32_t m_cacheWidth = 1024, m_cacheHeight = 32;
    std::unique_ptr<CacheEntry> m_slots[CACHE_SLOTS];
    std::shared_ptr<shdShader> m_shader;
};
