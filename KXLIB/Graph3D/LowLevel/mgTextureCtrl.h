#pragma once
// The engine's texture manager, created by mgEngineDx::CreateManagers. It turns a file name into a
// shared texture (one per name: keys are file titles, case-sensitive), converts every source image
// once into a DDS entry of the cache archive of the current cache folder ("Cache.pak", see
// mgTextureCache) so that later runs load the prepared DDS, makes generated textures under unique
// names ("***Dynamic_", "***Image_", "***Render_" and a number from one program-wide counter), and
// saves and loads zipped texture banks. A stack of loading settings (mgTextureSettings) lets a caller
// change the scale, the minimum size, the format family, the cache and the log for what it loads.
//
// A source that cannot be read or decoded is reported, stored as an empty texture under its key (it
// binds null) and never written to the cache. Main thread only.
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureSettings.h"
#include "PLATFORM/Device3D/pl3DX.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class mgImageClass;
class mgTextureCacheSet;
class mgTexturePageEntry;

class mgTextureCtrl
{
public:
    mgTextureCtrl(); // the default record as the only settings
    virtual ~mgTextureCtrl();
    mgTextureCtrl(const mgTextureCtrl&) = delete;
    mgTextureCtrl& operator=(const mgTextureCtrl&) = delete;

    // Settings; every operation reads the top record.
    void PushSettings(); // a copy of the top
    void PushSettingsRecord(const mgTextureSettings& record);
    void PopSettings(); // the first record is never popped
    void SetSizeScale(float scale) { Top().sizeScale = scale; }
    void SetFormatMode(int32_t mode) { Top().formatMode = mode; }
    void SetSettingsFlag(bool saveToCache) { Top().saveToCache = saveToCache; }
    const mgTextureSettings& GetSettings() const { return m_settings.back(); }
    mgTextureSettings& GetSettings() { return m_settings.back(); }
    size_t GetSettingsDepth() const { return m_settings.size(); }

    // From files. Each answers the stored entry of its key; with `unique` a new texture under the
    // key's unique form. Keys: the title; title + "_bmap"; title + "_lum"; colour title + alpha title;
    // the six titles + "_cube".
    const mgTextureDxPtr& Create1(const kxString& fileName, uint32_t levels, bool unique);
    // Colour from one source, alpha from the brightness of the other; each a file or a colour text.
    const mgTextureDxPtr& Create2(const kxString& colourSource, const kxString& alphaSource, uint32_t levels, bool unique);
    const mgTextureDxPtr& CreateBumpMap(const kxString& fileName, uint32_t levels, bool unique); // V8U8
    const mgTextureDxPtr& CreateLuminance(const kxString& fileName, uint32_t levels, bool unique);
    const mgTextureDxPtr& CreateCube(const kxString fileNames[6], uint32_t levels, bool unique);
    // Generated.
    const mgTextureDxPtr& CreateDynamicTexture(uint32_t width, uint32_t height, int32_t format,
                                               std::vector<mgTexturePageEntry>& entries, uint32_t levels);
    const mgTextureDxPtr& CreateImage(const mgImageClass& image, uint32_t levels);
    const mgTextureDxPtr& CreateDynamic(const kxString& name, uint32_t width, uint32_t height, int32_t format,
                                        uint32_t levels, bool systemMemory);
    const mgTextureDxPtr& CreateDynamicUnique(uint32_t width, uint32_t height, int32_t format, uint32_t levels,
                                              bool systemMemory);
    const mgTextureDxPtr& CreateNamed(const kxString& name, const mgSurfacePtr& surface, uint32_t levels);
    const mgTextureDxPtr& CreateRenderTexture(uint32_t width, uint32_t height, int32_t format, int32_t depthFormat);

    // The map.
    const mgTextureDxPtr& Find(const kxString& name) const; // the empty pointer when unknown
    void Add(const kxString& name, const mgTextureDxPtr& texture);
    void Remove(const mgTextureDx* texture); // the first entry holding it
    void RemoveUnused();                     // every texture held by nobody else
    void OnLostDevice();
    void OnResetDevice();
    size_t GetTextureCount() const { return m_textures.size(); }
    std::vector<kxString> GetNames() const; // in map order

    // A zipped bank: every texture but the render and dynamic ones, as deflated DDS entries dated
    // zero. Saving writes beside the bank and renames it over the old one once complete (a failed
    // save keeps the old bank). Loading replaces the stored textures of the bank's names ("_cube"
    // names become cubes). False, reported, when the bank cannot be opened.
    bool LoadZippedBank(const kxString& fileName);
    bool SaveZippedBank(const kxString& fileName);

    // Appends a printf-formatted text (cut at 1023 bytes) to the top record's log file, when it has one.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The DDS cache.
    bool TryToLoadDDSFile(const kxString& source, mgTextureDx& texture, kxString ddsName);
    bool TryToLoadDDSFile(const std::vector<kxString>& sources, mgTextureDx& texture, const kxString& ddsName);
    void SaveDDS(const kxString& ddsName, mgTextureDx& texture, const kxString& source);
    void SaveDDS(const kxString& ddsName, mgTextureDx& texture, const std::vector<kxString>& sources);
    mgTextureCacheSet& GetCacheSet() { return *m_cache; }

    // Size and format of a new texture under the top record: each side the largest power of two not
    // above side x scale, at least the minimum size; the format moved into the format mode's family.
    // True when nothing changed.
    bool AdjustImageInfo(pl3DXImageInfo& info) const;
    // name without its extension + the next counter value + the extension (without its dot).
    static kxString s_UniqueName(const kxString& name);
    static uint32_t s_GetNameCounter() { return s_counter; }

private:
    mgTextureSettings& Top() { return m_settings.back(); }
    // The size and format the device takes for info (mips levels asked), adjusted by the settings, and
    // logged as " -> (w x h x format)" followed by end.
    void FitToDevice(pl3DXImageInfo& info, uint32_t mips, const char* end);
    const mgTextureDxPtr& Store(const kxString& key, const mgTextureDxPtr& texture);
    kxString DDSName(const kxString& stem) const; // cache folder + stem + ".dds"
    void StartTimer();
    void StopTimer();

    static inline uint32_t s_counter = 0;

    mgTextureDxPtr m_empty;
    std::unordered_map<std::string, mgTextureDxPtr> m_textures;
    std::vector<std::string> m_order; // keys in the order first stored
    std::unique_ptr<mgTextureCacheSet> m_cache;
    std::vector<mgTextureSettings> m_settings;
    mgTextureSettings m_default;
    int32_t m_timer = -1;
    uint64_t m_timerStart = 0;
};
