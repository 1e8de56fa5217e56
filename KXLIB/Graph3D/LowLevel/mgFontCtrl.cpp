/*
 * Keeps a list of owning pointers to fonts and a fixed set of texture slots, each able to hold one
 * text already drawn. A font made with a manager joins the list in its constructor and leaves it
 * through RemoveFont in its destructor, so creating or deleting a font calls back into this class.
 * mgFontDx::DrawCachedTextW asks FindOrFillCacheEntry for a slot, stamps it with the time and
 * shows it; ExpireCachedTexts later frees slots by that stamp. STALE in a slot's time marks it
 * free.
 */
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgIDrawShaders.h"

#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

#include <algorithm>
#include <cstring>

mgFontDx* mgGlobalDebugFont = nullptr;

mgFontCtrl::~mgFontCtrl()
{
    // Deleting a font runs its destructor, which calls RemoveFont. The flag makes that call return
    // at once; otherwise it would erase from m_fonts while this loop walks it.
    m_destroying = true;
    for (std::unique_ptr<mgFontDx>& font : m_fonts)
    {
        if (mgGlobalDebugFont == font.get())
            mgGlobalDebugFont = nullptr;
        font.reset(); // in the order they joined
    }
    m_fonts.clear();
    ClearCache();
}

mgFontDx* mgFontCtrl::LoadFont(const char* path, uint32_t pageSize, int32_t flag, uint32_t pageLimit)
{
    if (!path || !*path)
        return nullptr;
    auto* font = new mgFontDx(this, pageSize, flag, pageLimit);
    // The constructor has already joined the font, so AddFont finds it and adds nothing; a second
    // entry would delete it twice.
    AddFont(font);
    // Load gives no result: when the file is refused the caller still gets a font, one without
    // glyphs.
    font->Load(path);
    return font;
}

void mgFontCtrl::AddFont(mgFontDx* font)
{
    if (font && !Owns(font))
        m_fonts.emplace_back(font);
}

void mgFontCtrl::RemoveFont(mgFontDx* font)
{
    if (m_destroying)
        return;
    // The font is being deleted by someone else: its entry lets go of it without deleting it again.
    for (std::unique_ptr<mgFontDx>& own : m_fonts)
        if (own.get() == font)
            (void)own.release();
    // Released entries are null now. They are erased after the loop because erasing inside it
    // would invalidate its iterators.
    m_fonts.erase(std::remove(m_fonts.begin(), m_fonts.end(), nullptr), m_fonts.end());
    for (auto& slot : m_slots)
        if (slot && slot->font == font)
        {
            // Cleared because a later font may be allocated at the same address and must not match
            // this old text.
            slot->font = nullptr;
            slot->text.clear();
            slot->time = mgFontDx::STALE;
        }
}

bool mgFontCtrl::Owns(const mgFontDx* font) const
{
    for (const std::unique_ptr<mgFontDx>& own : m_fonts)
        if (own.get() == font)
            return true;
    return false;
}

void mgFontCtrl::ResetFontPools()
{
    for (const std::unique_ptr<mgFontDx>& font : m_fonts)
        font->GetPool().Reset();
}

void mgFontCtrl::SetCacheSize(uint32_t width, uint32_t height)
{
    const mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->HasDevice())
    {
        width = std::min(width, engine->GetMaxTextureWidth());
        height = std::min(height, engine->GetMaxTextureHeight());
    }
    // Existing textures have the old size, while the fit test in FindOrFillCacheEntry uses the new
    // one.
    if (width != m_cacheWidth || height != m_cacheHeight)
        ClearCache();
    m_cacheWidth = width;
    m_cacheHeight = height;
}

void mgFontCtrl::ClearCache()
{
    for (auto& slot : m_slots)
        slot.reset();
}

mgFontCtrl::CacheEntry* mgFontCtrl::FindOrFillCacheEntry(mgFontDx& font, const mgColor* colour, const char16_t* text,
                                                         uint32_t size)
{
    if (!m_cacheEnabled || !text || !*text)
        return nullptr;
    uint32_t word = 0xFFFFFFFFu;
    if (colour)
        std::memcpy(&word, colour, sizeof(word));
    // The texture holds the glyphs' own coverage and the colour's red, green and blue, never its alpha:
    // a text fading in or out keeps its entry instead of filling a new one every step.
    constexpr uint32_t kRGB = 0x00FFFFFFu;
    // The colours 0x80FF0000 and 0x40FF0000 differ by 0xC0000000, which the mask turns into 0, so
    // both find the same entry.
    for (auto& slot : m_slots)
        if (slot && slot->time != mgFontDx::STALE && slot->font == &font && ((slot->colour ^ word) & kRGB) == 0 &&
            slot->size == size && slot->text == text)
            return slot.get();
    std::unique_ptr<CacheEntry>* free = nullptr;
    for (auto& slot : m_slots)
        if (!slot || slot->time == mgFontDx::STALE)
        {
            free = &slot;
            break;
        }
    if (!free)
        return nullptr;
    // Measured before the free slot is touched, so a text too big for the texture leaves that slot
    // as it was.
    int32_t extent[2] = {0, 0};
    font.GetTextExtent(text, extent, size, ~0u);
    if (extent[0] > int32_t(m_cacheWidth) || extent[1] > int32_t(m_cacheHeight))
        return nullptr;
    if (!*free)
        *free = std::make_unique<CacheEntry>();
    CacheEntry& entry = **free;
    entry.colour = word;
    entry.text = text;
    entry.size = size;
    entry.font = &font;
    entry.width = uint32_t(extent[0]);
    entry.height = uint32_t(extent[1]);
    entry.time = 0;
    if (!entry.texture)
    {
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        if (mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr)
            entry.texture = textures->CreateDynamicUnique(m_cacheWidth, m_cacheHeight, 10, 1, false);
    }
    if (!entry.texture)
    {
        // Without a texture the slot is handed back as free, so a later call tries to create one
        // again.
        entry.time = mgFontDx::STALE;
        entry.text.clear();
        return nullptr;
    }
    // A free entry keeps its old pixels: they are cleared so that the new text shows alone.
    font.DrawTxt(0, 0, colour, text, entry.texture.get(), 0, mgFontDx::FLAG_CLEAR);
    return &entry;
}

void mgFontCtrl::ExpireCachedTexts()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    kxClock* clock = engine ? engine->GetClock() : nullptr;
    const uint64_t now = clock ? uint64_t(clock->GetTime()) : 0;
    for (auto& slot : m_slots)
        if (slot && !slot->text.empty() && slot->time != mgFontDx::STALE && now - slot->time > CACHE_EXPIRY_MS)
        {
            slot->words[0] = slot->words[1] = slot->words[2] = 0;
            slot->colour = slot->size = slot->width = slot->height = 0;
            slot->time = mgFontDx::STALE;
            slot->text.clear();
            slot->font = nullptr;
        }
}

void mgFontCtrl::InitShader(mgIDrawShaders& shaders)
{
    m_shader = shaders.MakeShader(mgIDrawShaders::TEXT);
}
