/*
 * Makes, names and keeps the engine's textures. A Create method for files looks its key up and, on
 * a miss, tries the DDS cache, then builds the image from its sources, saves it to the cache and
 * stores it. m_textures finds a texture by name and m_order keeps the same names in creation
 * order, so the two must change together. The top of the settings stack steers sizes, formats,
 * cache and log of a load. Returned references point into the map: a caller that wants to keep a
 * texture copies the pointer, or RemoveUnused may drop it.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"

#include "KXLIB/Core/kxChronoManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgCubeTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgRenderTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCacheSet.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "KXLIB/Graph3D/LowLevel/mgTexturePageEntry.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/System/plFileSystem.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
kxString Title(const kxString& fileName)
{
    kxString title;
    kxGetFileTitle(title, fileName);
    return title;
}

bool IsDxt(uint32_t format)
{
    return mgColorTypeDx::IsDXTFormat(format);
}

// The source date as the zip keeps it: an odd second is the second before.
kxDateTime EvenDate(const kxString& source)
{
    kxDateTime date;
    kxGetFileDate(date, source);
    // Example: a source of 10:00:31 is kept by the zip as 10:00:30. Compared unrounded, the source
    // would look newer than its own entry and be built again on every load.
    if (date.second & 1)
        date.Set(date.year, date.month, date.day, date.hour, date.minute, date.second - 1);
    return date;
}

void ReportUnreadable(const kxString& fileName)
{
    kxERROR(kxERR_FAILED, "texture source <%s> cannot be read as an image", fileName.GetText());
}
// Where a cache entry named under the data folder really goes, for the traces: the caches live
// under "Cache" (Data\Gfx\TextureCache\Low\Rock.dds is kept as Cache\Gfx\TextureCache\Low\Rock.dds).
kxString CachedName(const kxString& ddsName)
{
    kxString onDisk;
    kxCachePath(onDisk, ddsName);
    return onDisk;
}
} // namespace

mgTextureCtrl::mgTextureCtrl() : m_cache(std::make_unique<mgTextureCacheSet>())
{
    // The mode is DXT (2) unless a device is there and lacks it, then 32-bit (1); without a device
    // it is DXT.
    m_default.formatMode = mgTextureDevice::GetDevice() && !mgTextureDevice::IsDXTSupported() ? 1 : 2;
    // This record stays at the bottom of the stack: PopSettings refuses to remove the last one.
    m_settings.push_back(m_default);
}

mgTextureCtrl::~mgTextureCtrl() = default;

// ----------------------------------------------------------------------------------------------
// Settings.

void mgTextureCtrl::PushSettings()
{
    m_settings.push_back(m_settings.empty() ? m_default : m_settings.back());
}

void mgTextureCtrl::PushSettingsRecord(const mgTextureSettings& record)
{
    m_settings.push_back(record);
}

void mgTextureCtrl::PopSettings()
{
    if (m_settings.size() > 1)
        m_settings.pop_back();
}

// Does nothing without a log file name in the current settings. Each message opens the file for
// appending, and text past 1023 characters is cut.
void mgTextureCtrl::Log(const char* format, ...)
{
    if (GetSettings().logFileName.IsEmpty())
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    kxHDFile file;
    if (file.OpenFile(GetSettings().logFileName, kxString("at")))
        file.Write(text, 1, uint32_t(std::strlen(text)));
}

// ----------------------------------------------------------------------------------------------
// Names and the map.

kxString mgTextureCtrl::s_UniqueName(const kxString& name)
{
    // The counter goes between stem and extension: when it reaches 7, Rock becomes Rock7. All
    // names share it, so the next call gives 8 whatever the name.
    kxString stem, extension;
    kxRemoveExtension(stem, name);
    kxGetExtension(extension, name);
    char number[16];
    std::snprintf(number, sizeof(number), "%u", ++s_counter);
    stem += number;
    stem += extension.GetText();
    return stem;
}

kxString mgTextureCtrl::DDSName(const kxString& stem) const
{
    kxString name(GetSettings().cacheFolder);
    name += stem.GetText();
    name += ".dds";
    return name;
}

// A known key gets the new texture and keeps its place in m_order; only a new key is added there,
// so no name occurs twice. The reference is to the map's entry and ends with it.
const mgTextureDxPtr& mgTextureCtrl::Store(const kxString& key, const mgTextureDxPtr& texture)
{
    auto [at, added] = m_textures.insert_or_assign(std::string(key.GetText()), texture);
    if (added)
        m_order.push_back(key.GetText());
    return at->second;
}

// A miss returns a reference to m_empty, which the Create methods test as a null pointer.
const mgTextureDxPtr& mgTextureCtrl::Find(const kxString& name) const
{
    auto found = m_textures.find(name.GetText());
    return found == m_textures.end() ? m_empty : found->second;
}

void mgTextureCtrl::Add(const kxString& name, const mgTextureDxPtr& texture)
{
    Store(name, texture);
}

std::vector<kxString> mgTextureCtrl::GetNames() const
{
    std::vector<kxString> names;
    for (const std::string& key : m_order)
        names.emplace_back(key.c_str());
    return names;
}

// Drops the first name that holds this texture; a second name for the same texture stays. An
// unknown pointer changes nothing.
void mgTextureCtrl::Remove(const mgTextureDx* texture)
{
    for (auto key = m_order.begin(); key != m_order.end(); ++key)
        if (m_textures[*key].get() == texture)
        {
            // The map entry goes first because *key is the string held in m_order; erasing key
            // then ends the iterator, hence the return.
            m_textures.erase(*key);
            m_order.erase(key);
            return;
        }
}

// A use count of 1 means that only the map holds the texture, and a null entry counts 0; both go.
// A texture stored under two names counts at least 2 and stays. References returned by the Create
// methods do not raise the count.
void mgTextureCtrl::RemoveUnused()
{
    proScope scope("mgTextureCtrl::RemoveUnused");
    std::vector<std::string> kept;
    for (const std::string& key : m_order)
    {
        auto found = m_textures.find(key);
        if (found->second.use_count() <= 1)
            m_textures.erase(found);
        else
            kept.push_back(key);
    }
    m_order.swap(kept);
}

void mgTextureCtrl::OnLostDevice()
{
    // The local copy keeps the texture alive through the call, and entries stored as null are
    // passed over.
    for (const std::string& key : m_order)
        if (mgTextureDxPtr held = m_textures[key])
            held->OnLostDevice();
}

void mgTextureCtrl::OnResetDevice()
{
    for (const std::string& key : m_order)
        if (mgTextureDxPtr held = m_textures[key])
            held->OnResetDevice();
}

// ----------------------------------------------------------------------------------------------
// The load timer.

void mgTextureCtrl::StartTimer()
{
    kxGlobals* globals = kxGetGlobals();
    kxChronoManager* chronos = globals ? globals->GetChronoManager() : nullptr;
    if (!chronos)
        return;
    // The chrono is made once, on first use, and its index kept in m_timer; a negative value means
    // not made yet.
    if (m_timer < 0)
        m_timer = chronos->AddChrono("mgTextureCtrl : texture loading time");
    if (kxChrono* chrono = chronos->GetChrono(m_timer))
        chrono->Start();
}

void mgTextureCtrl::StopTimer()
{
    kxGlobals* globals = kxGetGlobals();
    kxChronoManager* chronos = globals ? globals->GetChronoManager() : nullptr;
    if (kxChrono* chrono = chronos ? chronos->GetChrono(m_timer) : nullptr)
        if (chrono->startTicks)
            chrono->Stop();
}

// ----------------------------------------------------------------------------------------------
// Sizes and formats.

void mgTextureCtrl::FitToDevice(pl3DXImageInfo& info, uint32_t mips, const char* end)
{
    // The device's requirements come first, then the settings are applied to the result. mips is a
    // copy, so the level count that the check may change stays in this call; only width, height
    // and format reach the caller.
    pl3DXCheckTextureRequirements(mgTextureDevice::GetDevice(), &info.width, &info.height, &mips, 0, &info.format,
                                  pl3DPOOL_DEFAULT);
    AdjustImageInfo(info);
    Log(" -> (%d x %d x %s)%s", int(info.width), int(info.height), mgColorTypeDx::GetFormatName(info.format), end);
}

bool mgTextureCtrl::AdjustImageInfo(pl3DXImageInfo& info) const
{
    const mgTextureSettings& top = GetSettings();
    const pl3DXImageInfo before = info;
    // Scales a side and takes it down to a power of two: 256 at scale 1 gives 257, then 512, then
    // 256; 300 at scale 0.5 gives 151, then 256, then 128. A result below minimumSize is raised to
    // it.
    const auto side = [&](uint32_t value) {
        const uint32_t scaled = uint32_t(float(value) * top.sizeScale + 1.0f);
        return std::max(top.minimumSize, kxNextPowerOfTwo(scaled) / 2);
    };
    info.width = side(before.width);
    info.height = side(before.height);
    const uint32_t f = info.format;
    // Mode 2 wants DXT, 1 wants 32 bits and 0 wants 16 bits. When a converter answers 0 the format
    // stays as it is, and so does a format already of the wanted kind.
    if (top.formatMode == 2 && !IsDxt(f))
    {
        if (const uint32_t to = mgColorTypeDx::ToDXTFormat(f))
            info.format = to;
    }
    else if (top.formatMode == 1 && !mgColorTypeDx::IsFormat32(f))
    {
        if (const uint32_t to = mgColorTypeDx::ToFormat32(f))
            info.format = to;
    }
    else if (top.formatMode == 0 && !mgColorTypeDx::IsFormat16(f))
    {
        if (const uint32_t to = mgColorTypeDx::ToFormat16(f))
            info.format = to;
    }
    return info.width == before.width && info.height == before.height && info.format == before.format;
}

// ----------------------------------------------------------------------------------------------
// The DDS cache.

bool mgTextureCtrl::TryToLoadDDSFile(const kxString& source, mgTextureDx& texture, kxString ddsName)
{
    proScope scope("mgTextureCtrl::TryToLoadDDSFile");
    const mgTextureSettings& top = GetSettings();
    if (top.cacheFolder.IsEmpty())
        return false;
    // Makes the folder's archive current before Exists, GetDate and Load, as a load under other
    // settings may have selected another folder since.
    m_cache->Select(top.cacheFolder);
    if (ddsName.IsEmpty())
    {
        kxRemoveExtension(ddsName, source);
        ddsName += ".dds";
    }
    // A source that is itself the DDS file is taken from the archive whatever its date and
    // useCache say.
    const bool same = strcasecmp(source.GetText(), ddsName.GetText()) == 0;
    kxDateTime entryDate;
    if (!m_cache->Exists(ddsName) || !m_cache->GetDate(ddsName, entryDate))
        return false;
    const kxDateTime sourceDate = EvenDate(source);
    Log("loading dds version <%s> : ", CachedName(ddsName).GetText());
    // An entry dated the same as its source is fresh; only an older one is refused.
    if ((!(entryDate < sourceDate) && top.useCache) || same)
    {
        if (m_cache->Load(ddsName, texture))
        {
            uint32_t w = 0, h = 0;
            texture.GetSize(w, h);
            Log("-> (%d x %d x %s)\n\n", int(w), int(h), mgColorTypeDx::GetFormatName(mgColorTypeDx::ToD3DFormat(texture.GetFormat())));
            return true;
        }
    }
    Log("-> not found...\n\n");
    return false;
}

// With several sources the entry must be at least as new as each of them. An empty list, as for
// two colour texts in Create2, leaves useCache alone to decide.
bool mgTextureCtrl::TryToLoadDDSFile(const std::vector<kxString>& sources, mgTextureDx& texture, const kxString& ddsName)
{
    proScope scope("mgTextureCtrl::TryToLoadDDSFile");
    const mgTextureSettings& top = GetSettings();
    if (top.cacheFolder.IsEmpty())
        return false;
    m_cache->Select(top.cacheFolder);
    kxDateTime entryDate;
    if (!m_cache->Exists(ddsName) || !m_cache->GetDate(ddsName, entryDate))
        return false;
    Log("loading dds version <%s> : ", CachedName(ddsName).GetText());
    bool fresh = top.useCache;
    for (const kxString& source : sources)
        if (entryDate < EvenDate(source))
            fresh = false;
    if (fresh && m_cache->Load(ddsName, texture))
    {
        uint32_t w = 0, h = 0;
        texture.GetSize(w, h);
        Log("-> (%d x %d x %s)\n\n", int(w), int(h), mgColorTypeDx::GetFormatName(mgColorTypeDx::ToD3DFormat(texture.GetFormat())));
        return true;
    }
    Log("-> not found...\n\n");
    return false;
}

// The entry gets the date of the source, not the time of saving, because TryToLoadDDSFile compares
// the two later: a source modified since is newer than its entry and is built again.
void mgTextureCtrl::SaveDDS(const kxString& ddsName, mgTextureDx& texture, const kxString& source)
{
    const mgTextureSettings& top = GetSettings();
    if (!top.saveToCache || top.cacheFolder.IsEmpty())
        return;
    kxERROR(kxERR_TRACE, "Generate DDS %s", CachedName(ddsName).GetText());
    m_cache->Select(top.cacheFolder);
    kxDateTime date;
    kxGetFileDate(date, source);
    m_cache->Put(ddsName, texture, date);
    Log("saving dds <%s>\n\n", CachedName(ddsName).GetText());
}

void mgTextureCtrl::SaveDDS(const kxString& ddsName, mgTextureDx& texture, const std::vector<kxString>& sources)
{
    const mgTextureSettings& top = GetSettings();
    if (!top.saveToCache || top.cacheFolder.IsEmpty())
        return;
    kxERROR(kxERR_TRACE, "Generate DDS %s", CachedName(ddsName).GetText());
    m_cache->Select(top.cacheFolder);
    // The newest source dates the entry: sources of 10:00 and 12:00 give 12:00, so neither looks
    // newer at the next load. Without sources the date stays null, and mgTextureCache::Put uses
    // the current time.
    kxDateTime latest;
    for (const kxString& source : sources)
    {
        kxDateTime date;
        kxGetFileDate(date, source);
        if (latest < date)
            latest = date;
    }
    m_cache->Put(ddsName, texture, latest);
    Log("saving dds <%s>\n\n", CachedName(ddsName).GetText());
}

// ----------------------------------------------------------------------------------------------
// Textures from files.

const mgTextureDxPtr& mgTextureCtrl::Create1(const kxString& fileName, uint32_t levels, bool unique)
{
    proScope scope("mgTextureCtrl::Create1");
    // Files with the same title share one key: the texture loaded first is returned for the others
    // too, unless unique is set.
    kxString key = Title(fileName);
    if (unique)
        key = s_UniqueName(key);
    else if (const mgTextureDxPtr& found = Find(key))
        return found;
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    // The entry name uses the plain title for a unique texture as well, so its copies load the
    // same DDS.
    const kxString ddsName = DDSName(Title(fileName));
    proScope create("CreateTex");
    StartTimer();
    if (!TryToLoadDDSFile(fileName, *texture, ddsName))
    {
        proScope generate("Generate_DDS");
        kxStreamBin stream;
        pl3DXImageInfo info{};
        if (mgUtils::ReadFile(fileName, stream))
            info = mgUtils::GetImageInfo(stream);
        Log("Creating plain RGBA texture\n");
        Log("loading <%s>(%d x %d) ", fileName.GetText(), int(info.width), int(info.height));
        // Width 0 stands for a file that gave no bytes as well as for bytes that are no image;
        // only the second case is reported here.
        if (info.width == 0)
        {
            if (stream.GetSize())
                ReportUnreadable(fileName);
            Log("\n");
        }
        else
        {
            // DXT5 is the starting format for sources that are not DXT because it keeps graded
            // alpha; FitToDevice may still change it to suit the device and the settings.
            if (!IsDxt(info.format))
                info.format = pl3DFMT_DXT5;
            FitToDevice(info, info.mipLevels, "\n");
            Log("\n");
            // Decoded once at the adjusted size; each level is then compressed from that.
            pl3DXImageInfo decoded = info;
            decoded.format = pl3DFMT_A8R8G8B8;
            const mgSurfacePtr surface = mgTextureUtils::CreateSurfaceFromStream(fileName, &stream, decoded);
            // Only a texture that was really made goes into the cache, so a failed one leaves no
            // entry for later runs to load.
            if (texture->CreateFromSurface(surface, levels, info.format))
                SaveDDS(ddsName, *texture, fileName);
        }
    }
    StopTimer();
    // Stored even when the source could not be read: later calls for this key get the same
    // texture, without an image, and do not try the file again.
    return Store(key, texture);
}

// Each source may be a file, a colour text or empty. Only files go into the list that dates the
// cache entry, while the key joins both titles, so one colour image with two different alpha
// titles makes two textures.
const mgTextureDxPtr& mgTextureCtrl::Create2(const kxString& colourSource, const kxString& alphaSource, uint32_t levels,
                                             bool unique)
{
    proScope scope("mgTextureCtrl::Create2");
    const bool colourFile = !colourSource.IsEmpty() && !mgUtils::IsColorText(colourSource);
    const bool alphaFile = !alphaSource.IsEmpty() && !mgUtils::IsColorText(alphaSource);
    kxString stem = Title(colourSource);
    stem += Title(alphaSource).GetText();
    kxString key = unique ? s_UniqueName(stem) : stem;
    if (!unique)
        if (const mgTextureDxPtr& found = Find(key))
            return found;
    const kxString ddsName = DDSName(stem);
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    std::vector<kxString> files;
    if (colourFile)
        files.push_back(colourSource);
    if (alphaFile)
        files.push_back(alphaSource);
    proScope create("CreateTex");
    StartTimer();
    if (!TryToLoadDDSFile(files, *texture, ddsName))
    {
        proScope generate("Generate_DDS");
        // An empty source is opaque white, as in mgUtils::CombineFiles, not the colour text "" (0, 0, 0, 0):
        // one-colour textures and shader stages without an alpha file come with an empty alpha source,
        // and read as black it would make them wholly transparent.
        const auto source = [](const kxString& name, bool file) {
            if (file)
                return mgTextureUtils::LoadSurface(name);
            return mgTextureUtils::CreateColorSurface(name.IsEmpty() ? 0xFFFFFFFFu : mgUtils::TextToColor(name));
        };
        mgSurfacePtr colour = source(colourSource, colourFile), alpha = source(alphaSource, alphaFile);
        mgSurfacePtr combined = mgTextureUtils::CombineColorAlpha(colour, alpha);
        if (!combined)
        {
            ReportUnreadable(colour ? alphaSource : colourSource);
        }
        else
        {
            pl3DXImageInfo info{combined->GetWidth(), combined->GetHeight(), 1, 1, pl3DFMT_DXT5, pl3DRTYPE_TEXTURE, 0};
            Log("Create RGB/Alpha mixed texture\n");
            for (const kxString& file : files)
                Log("loading <%s>(%d x %d)\n", file.GetText(), int(info.width), int(info.height));
            // DXT1 for an alpha colour text that is wholly clear or opaque; an empty alpha source stands
            // for opaque white (above), so it is one.
            if (!alphaFile)
            {
                // The alpha is the top byte: 0xFF102030 gives 255 and DXT1, 0x80102030 gives 128
                // and stays DXT5, because DXT1 can only store clear or opaque.
                const uint32_t a = alphaSource.IsEmpty() ? 255u : mgUtils::TextToColor(alphaSource) >> 24;
                if (a == 0 || a == 255)
                    info.format = pl3DFMT_DXT1;
            }
            FitToDevice(info, 1, "\n");
            Log("\n");
            const mgSurfacePtr sized = mgTextureUtils::ResizeSurface(info.width, info.height, combined, pl3DX_FILTER_TRIANGLE);
            if (texture->CreateFromSurface(sized, levels, info.format))
                SaveDDS(ddsName, *texture, files);
        }
    }
    StopTimer();
    return Store(key, texture);
}

// The suffix keeps the bump map apart, in the map and in the cache, from the plain texture of the
// same file.
const mgTextureDxPtr& mgTextureCtrl::CreateBumpMap(const kxString& fileName, uint32_t levels, bool unique)
{
    kxString stem = Title(fileName);
    stem += "_bmap";
    const kxString key = unique ? s_UniqueName(stem) : stem;
    if (!unique)
        if (const mgTextureDxPtr& found = Find(key))
            return found;
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    const kxString ddsName = DDSName(stem);
    StartTimer();
    if (!TryToLoadDDSFile(fileName, *texture, ddsName))
    {
        mgSurfacePtr loaded = mgTextureUtils::LoadSurface(fileName);
        mgSurfacePtr grey = loaded ? mgTextureUtils::MakeGreyFromGreen(loaded) : nullptr;
        if (!grey)
            ReportUnreadable(fileName);
        else
        {
            pl3DXImageInfo info{grey->GetWidth(), grey->GetHeight(), 1, 1, pl3DFMT_A8R8G8B8, pl3DRTYPE_TEXTURE, 0};
            Log("loading <%s>(%d x %d) ", fileName.GetText(), int(info.width), int(info.height));
            FitToDevice(info, 1, " ");
            const mgSurfacePtr sized = mgTextureUtils::ResizeSurface(info.width, info.height, grey, pl3DX_FILTER_TRIANGLE);
            // The grey heights are resized first and the bump map is computed from the result, so
            // its slopes belong to the size in use.
            if (texture->CreateFromSurface(mgTextureUtils::MakeBumpMap(sized), levels))
                SaveDDS(ddsName, *texture, fileName);
        }
    }
    StopTimer();
    return Store(key, texture);
}

// Puts the grey made from the green channel into the alpha of the colour image, so that one
// texture carries both; _lum keeps its name apart from the plain texture.
const mgTextureDxPtr& mgTextureCtrl::CreateLuminance(const kxString& fileName, uint32_t levels, bool unique)
{
    kxString stem = Title(fileName);
    stem += "_lum";
    const kxString key = unique ? s_UniqueName(stem) : stem;
    if (!unique)
        if (const mgTextureDxPtr& found = Find(key))
            return found;
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    const kxString ddsName = DDSName(stem);
    StartTimer();
    if (!TryToLoadDDSFile(fileName, *texture, ddsName))
    {
        mgSurfacePtr loaded = mgTextureUtils::LoadSurface(fileName);
        mgSurfacePtr grey = loaded ? mgTextureUtils::MakeGreyFromGreen(loaded) : nullptr;
        mgSurfacePtr combined = grey ? mgTextureUtils::CombineColorAlpha(loaded, grey) : nullptr;
        if (!combined)
            ReportUnreadable(fileName);
        else
        {
            pl3DXImageInfo info{combined->GetWidth(), combined->GetHeight(), 1, 1, pl3DFMT_DXT5, pl3DRTYPE_TEXTURE, 0};
            Log("loading <%s>(%d x %d) ", fileName.GetText(), int(info.width), int(info.height));
            FitToDevice(info, 1, " ");
            const mgSurfacePtr sized = mgTextureUtils::ResizeSurface(info.width, info.height, combined, pl3DX_FILTER_TRIANGLE);
            if (texture->CreateFromSurface(sized, levels))
                SaveDDS(ddsName, *texture, fileName);
        }
    }
    StopTimer();
    return Store(key, texture);
}

// Joins the six titles in face order, so the same files in another order make another texture.
const mgTextureDxPtr& mgTextureCtrl::CreateCube(const kxString fileNames[6], uint32_t levels, bool unique)
{
    kxString stem;
    std::vector<kxString> sources;
    for (int i = 0; i < 6; ++i)
    {
        stem += Title(fileNames[i]).GetText();
        sources.push_back(fileNames[i]);
    }
    // LoadZippedBank looks for _cube in an entry name to decide that it is a cube, so the suffix
    // has to stay the same in both places.
    stem += "_cube";
    const kxString key = unique ? s_UniqueName(stem) : stem;
    if (!unique)
        if (const mgTextureDxPtr& found = Find(key))
            return found;
    auto cube = kxMakeHeapShared<mgCubeTextureDx>(mgHEAP_GRAPH_IMAGES);
    const kxString ddsName = DDSName(key);
    StartTimer();
    if (!TryToLoadDDSFile(sources, *cube, ddsName))
    {
        if (cube->CreateFromFaces(fileNames, GetSettings().sizeScale, levels))
            SaveDDS(ddsName, *cube, sources);
        else
            ReportUnreadable(fileNames[0]);
    }
    StopTimer();
    return Store(key, cube);
}

// ----------------------------------------------------------------------------------------------
// Generated textures.

const mgTextureDxPtr& mgTextureCtrl::CreateDynamicTexture(uint32_t width, uint32_t height, int32_t format,
                                                          std::vector<mgTexturePageEntry>& entries, uint32_t levels)
{
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    texture->CreatePageTexture(width, height, format, entries, levels);
    // The ***Dynamic prefix makes SaveZippedBank skip the texture, and the counter gives each page
    // its own name.
    return Store(s_UniqueName(kxString("***Dynamic_")), texture);
}

const mgTextureDxPtr& mgTextureCtrl::CreateImage(const mgImageClass& image, uint32_t levels)
{
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    texture->CreateFromImage(image, levels);
    // ***Image_ is not among the prefixes that SaveZippedBank skips, so such a texture can go into
    // a saved bank.
    return Store(s_UniqueName(kxString("***Image_")), texture);
}

const mgTextureDxPtr& mgTextureCtrl::CreateDynamic(const kxString& name, uint32_t width, uint32_t height, int32_t format,
                                                   uint32_t levels, bool systemMemory)
{
    // A known name wins: its texture is returned as it is, even when its size, format or levels
    // differ from those asked.
    if (const mgTextureDxPtr& found = Find(name))
        return found;
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    texture->CreateDynamic(width, height, format, levels, systemMemory);
    return Store(name, texture);
}

const mgTextureDxPtr& mgTextureCtrl::CreateDynamicUnique(uint32_t width, uint32_t height, int32_t format,
                                                         uint32_t levels, bool systemMemory)
{
    return CreateDynamic(s_UniqueName(kxString("***Dynamic_")), width, height, format, levels, systemMemory);
}

const mgTextureDxPtr& mgTextureCtrl::CreateNamed(const kxString& name, const mgSurfacePtr& surface, uint32_t levels)
{
    if (const mgTextureDxPtr& found = Find(name))
        return found;
    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    texture->CreateFromSurface(surface, levels);
    return Store(name, texture);
}

const mgTextureDxPtr& mgTextureCtrl::CreateRenderTexture(uint32_t width, uint32_t height, int32_t format,
                                                         int32_t depthFormat)
{
    auto texture = kxMakeHeapShared<mgRenderTextureDx>(mgHEAP_GRAPH_IMAGES);
    texture->Create(width, height, format, depthFormat);
    // This prefix also keeps the texture out of a saved bank.
    return Store(s_UniqueName(kxString("***Render_")), texture);
}

// ----------------------------------------------------------------------------------------------
// Zipped banks.

bool mgTextureCtrl::SaveZippedBank(const kxString& fileName)
{
    // Written beside the bank and renamed over it once whole: a save cut short (full disk, crash)
    // keeps the old bank instead of leaving a broken one.
    kxString temporary(fileName);
    temporary += "~new";
    bool ok = true;
    {
        // The inner block ends the bank's life before plReplaceFile, since the archive is complete
        // only once it is closed.
        kxFileZipDir bank;
        if (!bank.Open(temporary, kxString("w")))
        {
            kxERROR(kxERR_STREAM, "unable to open zipped texture bank for writing <%s>", fileName.GetText());
            return false;
        }
        for (const std::string& key : m_order)
        {
            if (key.find("***Render") != std::string::npos || key.find("***Dynamic") != std::string::npos)
                continue;
            const mgTextureDxPtr& texture = m_textures[key];
            kxStreamBin stream;
            // A null texture or one that cannot be saved is left out and the bank still succeeds;
            // a failed AddFile ends the save instead.
            if (!texture || !texture->SaveToStream(stream) || stream.GetSize() == 0)
                continue;
            stream.Seek(0, SEEK_SET);
            if (!bank.AddFile(kxString(key.c_str()), stream, stream.GetSize(), false))
            {
                ok = false;
                break;
            }
        }
    } // the central directory is written as the bank closes
    // When ok is false plReplaceFile is not even called, so the old bank stays and only the
    // temporary file is deleted.
    if (!ok || !plReplaceFile(fileName.GetText(), temporary.GetText()))
    {
        plDeleteFile(temporary.GetText());
        kxERROR(kxERR_STREAM, "unable to write zipped texture bank <%s>", fileName.GetText());
        return false;
    }
    plFlushDirectoryCache();
    return true;
}

// True means that the archive was opened, not that every entry came in: entries that cannot be
// extracted, are no image or are refused by the device are passed over, and without a device all
// are.
bool mgTextureCtrl::LoadZippedBank(const kxString& fileName)
{
    kxFileZipDir bank;
    if (!bank.Open(fileName, kxString("r")))
    {
        kxERROR(kxERR_STREAM, "unable to open zipped texture bank for loading <%s>", fileName.GetText());
        return false;
    }
    pl3DDevice* device = mgTextureDevice::GetDevice();
    for (bool more = bank.GoToFirstFile(); more; more = bank.GoToNextFile())
    {
        kxZipEntryInfo entry;
        kxString name;
        if (!bank.GetCurrentFileInfo(entry, name) || name.IsEmpty())
            continue;
        kxStreamBin stream;
        if (!bank.ExtractCurrentFile(stream, true))
            continue; // reported by the archive
        stream.Seek(0, SEEK_SET);
        pl3DXImageInfo info = mgUtils::GetImageInfo(stream);
        if (info.width == 0 || !device)
            continue;
        mgTextureDxPtr texture;
        if (std::strstr(name.GetText(), "_cube"))
        {
            uint32_t edge = info.width, mips = info.mipLevels, format = info.format;
            // The check serves as a yes or no here; the values it may adjust are local copies and
            // are then dropped.
            if (pl3DXCheckCubeTextureRequirements(device, &edge, &mips, 0, &format, pl3DPOOL_MANAGED) != pl3D_OK)
                continue;
            texture = kxMakeHeapShared<mgCubeTextureDx>(mgHEAP_GRAPH_IMAGES);
        }
        else
        {
            uint32_t w = info.width, h = info.height, mips = info.mipLevels, format = info.format;
            if (pl3DXCheckTextureRequirements(device, &w, &h, &mips, 0, &format, pl3DPOOL_MANAGED) != pl3D_OK)
                continue;
            texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
        }
        texture->SetName(name);
        // Store replaces a texture already held under the entry's name, so of two entries with one
        // name the later counts.
        if (texture->CreateFromStream(stream, 0))
            Store(name, texture);
    }
    return true;
}
