#pragma once
// A texture the engine draws with: one device texture with its name, its engine format id and two
// sizes, the size as created and the size of the image it was made from. Cube textures and render
// textures derive from it (mgCubeTextureDx.h, mgRenderTextureDx.h); the operations of render textures
// report "Invalid call for a texture, choose a render texture !" (channel -1) on the other two.
// Textures are made and shared by the texture manager (mgTextureCtrl) as shared pointers. Every
// creation leaves the texture empty (null device texture, binding null) when the device refuses.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgSurface.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxStreamBin;
class mgImageClass;
class mgTexturePageEntry;
class mgViewport;
class pl3DBaseTexture;
class pl3DTexture;

class mgTextureDx
{
public:
    struct Rect // texels
    {
        uint32_t x = 0, y = 0, width = 0, height = 0;
    };

    mgTextureDx();
    virtual ~mgTextureDx(); // Destroy
    mgTextureDx(const mgTextureDx&) = delete;
    mgTextureDx& operator=(const mgTextureDx&) = delete;

    // Render textures only; nothing here.
    virtual void Create(uint32_t width, uint32_t height, int32_t format, int32_t depthFormat);
    // From an image file in memory (DDS or any image the layer decodes), at the image's size and
    // format; levels 0: the full chain (all those of a DDS). False, the texture left empty, when the
    // data is refused.
    virtual bool CreateFromStream(kxStreamBin& stream, uint32_t levels);
    virtual uint32_t GetLevelCount() const; // 0 without a device texture
    // Level n (the render surface for render textures) or a rectangle of it as a BMP or DDS file;
    // false without a device texture or when the write fails.
    virtual bool SaveSurfaceBMP(const kxString& fileName, const pl3DRect* rect, uint32_t level);
    virtual bool SaveSurfaceDDS(const kxString& fileName, const pl3DRect* rect, uint32_t level);
    // The whole texture as a DDS file (all levels), appended to the stream; false (nothing written)
    // without a device texture.
    virtual bool SaveToStream(kxStreamBin& stream);
    virtual bool SaveToFile(const kxString& fileName);
    virtual void EndRender();
    virtual void SetClearColor(uint32_t colour);
    virtual void SetClearZ(float depth);
    virtual void SetClearStencil(uint32_t value);
    virtual void SetTexture(uint32_t stage); // binds the device texture (null when empty)
    virtual void OnLostDevice() {}
    virtual void OnResetDevice() {}
    virtual void Destroy(); // releases the device texture and the lock; back to the Init state
    virtual void Init();    // no texture, format 10, sizes and lock state zero
    virtual pl3DBaseTexture* GetD3DTexture() const;
    virtual void BeginRender(const mgViewport* viewport, bool clearColour, bool clearDepth, bool clearStencil);

    // Every level filled from the whole surface (triangle filter), in the surface's size and format,
    // or in `format` (a device format) when given: a surface decoded once is then compressed per level.
    bool CreateFromSurface(const mgSurfacePtr& surface, uint32_t levels, uint32_t format = 0);
    // An empty texture; name "***Dynamic***"; the request is the image size, AdjustCreateParams
    // gives the created one. Managed pool, or system memory when asked.
    bool CreateDynamic(uint32_t width, uint32_t height, int32_t format, uint32_t levels, bool systemMemory);
    // A zero side becomes 1, sides are clamped to the device maximum, an unsupported format becomes its
    // fallback (37 when none: created as A8R8G8B8 after the "Wrong Format" report). True when
    // anything changed.
    static bool AdjustCreateParams(int32_t& format, uint32_t& width, uint32_t& height);
    // The image as a texture: rescaled first when the device clamps its size, converted when the
    // formats differ; further levels filled from level 0.
    bool CreateFromImage(const mgImageClass& image, uint32_t levels);
    bool CopyImageToLevel(const mgImageClass& image, uint32_t level);
    // A page texture: every level receives every entry at its place (mgTexturePageAllocator).
    bool CreatePageTexture(uint32_t width, uint32_t height, int32_t format, std::vector<mgTexturePageEntry>& entries,
                           uint32_t levels);
    // The source rectangle of the file's image into the destination rectangle of level 0.
    bool LoadImageIntoRect(const kxString& fileName, const Rect& source, const Rect& destination);

    // Locks level n whole; the pointer and pitch (bytes) stay valid until UnlockSurface. flags: the
    // device's lock flags (pl3DLOCK_READONLY: the texels are only read, nothing is sent back).
    bool LockSurface(uint32_t level, void*& bits, uint32_t& pitch, pl3DSurfaceDesc& desc, uint32_t flags = 0);
    void UnlockSurface();

    void GetSize(uint32_t& width, uint32_t& height) const { width = m_width; height = m_height; }
    void GetImageSize(uint32_t& width, uint32_t& height) const { width = m_imageWidth; height = m_imageHeight; }
    void GetHalfTexelSize(float& u, float& v) const;
    int32_t GetFormat() const { return m_format; }
    const kxString& GetName() const { return m_name; }
    void SetName(const kxString& name) { m_name = name; }
    // Appends "Size : <height>x<width> Format : <format name>    <levels> Levels", or "Texture not
    // allocated" without a device texture.
    void Dump(kxString& text) const;

protected:
    void UpdateFormatAndSize(); // format and size from level 0
    static void ReportMisuse();
    // Tells (channel kxERR_STREAM, the texture's name and the sizes) why the device refused an image
    // of imageWidth x imageHeight as `faces` faces of width x height in `levels` levels of `format`:
    // more pixels than an image file may decode, or more bytes than one texture may hold. Nothing for
    // other refusals (damaged data).
    void ReportRefusedSize(pl3DResult result, uint32_t imageWidth, uint32_t imageHeight, uint32_t faces,
                           uint32_t width, uint32_t height, uint32_t levels, uint32_t format) const;

    pl3DTexture* m_texture = nullptr;
    kxString m_name;
    int32_t m_format = 10;
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_imageWidth = 0, m_imageHeight = 0;
    pl3DTexture* m_lockedTexture = nullptr;
    pl3DSurface* m_lockedSurface = nullptr;
    uint32_t m_lockedLevel = 0;
};

using mgTextureDxPtr = std::shared_ptr<mgTextureDx>;
