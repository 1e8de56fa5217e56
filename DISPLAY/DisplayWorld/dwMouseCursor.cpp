/*
 * Cuts the cursor atlas into one small texture per frame and shows the selected frame either as a
 * system pointer made from its pixels or as a quad drawn by the engine. Init fills the frame list
 * and selects frame 0; both kinds of cursor then work from that list and the current index. A
 * frame that could not be made keeps its slot without a texture, so indices stay valid and users
 * test the texture first. System pointers are built at first selection and kept until Release or
 * destruction.
 */
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "PLATFORM/Window/plWindowCursor.h"

#include <vector>

namespace
{
constexpr int32_t ARGB_FORMAT = 10; // the engine's A8R8G8B8

// The type is checked before the downcast because a base texture can also be a cube or volume
// texture. A null texture gives null.
pl3DTexture* DeviceTexture(const std::shared_ptr<mgTextureDx>& texture)
{
    pl3DBaseTexture* base = texture ? texture->GetD3DTexture() : nullptr;
    return base && base->GetType() == pl3DRTYPE_TEXTURE ? static_cast<pl3DTexture*>(base) : nullptr;
}

// The frame's rectangle of the atlas image into the frame texture's top level, texel for texel (point
// copy, no colour key). The image is cut from the file's own pixels: the atlas texture may be stored
// compressed or resized by the device.
bool CutFrame(kxStreamBin& image, const std::shared_ptr<mgTextureDx>& frame, int32_t x, int32_t y)
{
    pl3DTexture* target = DeviceTexture(frame);
    if (!target || image.GetSize() == 0)
        return false;
    pl3DSurface* destination = nullptr;
    bool ok = target->GetSurfaceLevel(0, &destination) == pl3D_OK;
    if (ok)
    {
        // Right and bottom are exclusive: with 32-texel frames, one starting at x = 64 has right =
        // 96 and covers columns 64 to 95.
        const pl3DRect rect{x, y, x + dwMouseCursor::FRAME_SIZE, y + dwMouseCursor::FRAME_SIZE};
        pl3DXImageInfo info{};
        // The image's size is known only once the load has filled info, so the bounds test comes
        // after it; a frame reaching past the image's edge counts as failed.
        ok = pl3DXLoadSurfaceFromFileInMemory(destination, nullptr, image.GetBuffer(), image.GetSize(), &rect,
                                              pl3DX_FILTER_POINT, 0, &info) == pl3D_OK &&
             rect.right <= int32_t(info.width) && rect.bottom <= int32_t(info.height);
    }
    // GetSurfaceLevel added a reference, which must be given back whether or not the load
    // succeeded.
    if (destination)
        destination->Release();
    return ok;
}

// The frame's pixels as 0xAARRGGBB, rows top first; empty when the texture cannot be read.
std::vector<uint32_t> ReadFrame(const std::shared_ptr<mgTextureDx>& frame)
{
    std::vector<uint32_t> pixels;
    void* bits = nullptr;
    uint32_t pitch = 0;
    pl3DSurfaceDesc desc{};
    if (!frame || !frame->LockSurface(0, bits, pitch, desc))
        return pixels;
    const int32_t n = dwMouseCursor::FRAME_SIZE;
    // A surface smaller than a frame is not read, but it still reaches the unlock below, and the
    // result stays empty.
    if (desc.width >= uint32_t(n) && desc.height >= uint32_t(n))
        for (int32_t y = 0; y < n; ++y)
        {
            // The pitch is in bytes and may exceed the 128 bytes of 32 pixels, so the row is found
            // by byte offset before the cast.
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bits) + size_t(y) * pitch);
            pixels.insert(pixels.end(), row, row + n);
        }
    frame->UnlockSurface();
    return pixels;
}
} // namespace

bool dwMouseCursor::Init()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    if (!textures)
        return false;
    // The scale and format mode are meant for the atlas alone; the matching pop restores the
    // engine's settings before the frames are created.
    textures->PushSettings();
    textures->SetSizeScale(1.0f);
    textures->SetFormatMode(1);
    m_atlas = textures->Create1(kxString(ATLAS_FILE), 0, false);
    textures->PopSettings();
    kxStreamBin image;
    const bool atlas = DeviceTexture(m_atlas) && mgUtils::ReadFile(kxString(ATLAS_FILE), image) && image.GetSize() > 0;
    if (!atlas)
        kxERROR(kxERR_FAILED, "dwMouseCursor::Init : cannot load the cursor pictures <%s>.", ATLAS_FILE);
    // All slots are made even when the atlas failed: Init then still returns true, with frames
    // that have no picture.
    m_frames.assign(FRAME_COUNT, CursorData{});
    for (int32_t i = 0; i < FRAME_COUNT; ++i)
    {
        if (!atlas)
            continue;
        int32_t x = 0, y = 0;
        s_GetFrameOrigin(i, x, y);
        std::shared_ptr<mgTextureDx> frame = textures->CreateDynamicUnique(FRAME_SIZE, FRAME_SIZE, ARGB_FORMAT, 1, false);
        if (!CutFrame(image, frame, x, y))
        {
            kxERROR(kxERR_FAILED, "dwMouseCursor::Init : cannot make cursor frame %d from <%s>.", int(i), ATLAS_FILE);
            // The texture control made this texture, so a rejected one is removed there as well as
            // dropped here.
            if (frame)
                textures->Remove(frame.get());
            continue;
        }
        m_frames[size_t(i)].texture = frame;
    }
    // Selected after the loop, so that frame 0 already has its picture if it could be made.
    SetCursorIndex(0);
    return true;
}

void dwMouseCursor::Release()
{
    Show(false);
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    for (CursorData& frame : m_frames)
    {
        // Removal needs the raw pointer, so it precedes the reset. Without an engine only the
        // handles are dropped.
        if (textures && frame.texture)
            textures->Remove(frame.texture.get());
        frame.texture.reset();
    }
    m_frames.clear();
    m_atlas.reset();
}

bool dwMouseCursor::SetCursorIndex(int32_t index)
{
    // The test is against the constant, not the list, so an index can be chosen while no frames
    // are loaded. A refused index leaves the current one unchanged.
    if (index < 0 || index >= FRAME_COUNT)
    {
        kxERROR(kxERR_FAILED, "dwMouseCursor::SetCursorIndex : no cursor frame %d (0 to %d).", int(index),
                int(FRAME_COUNT - 1));
        return false;
    }
    m_index = index;
    return true;
}

bool dwMouseCursor::OnSetCursor()
{
    plShowCursor(false);
    return true;
}

// ---------------------------------------------------------------------------------------------------

dwMouseCursorHW::~dwMouseCursorHW() { DestroyCursors(); }

void dwMouseCursorHW::DestroyCursors()
{
    for (uint32_t cursor : m_cursors)
        plDestroyCursor(cursor);
    // Emptying the list lets the destructor run after Release without destroying a pointer twice.
    m_cursors.clear();
}

void dwMouseCursorHW::Release()
{
    dwMouseCursor::Release();
    DestroyCursors();
}

bool dwMouseCursorHW::SetCursorIndex(int32_t index)
{
    if (!dwMouseCursor::SetCursorIndex(index))
        return false;
    if (size_t(index) >= m_frames.size() || !m_frames[size_t(index)].texture)
        return true; // no picture: the pointer keeps the one it has
    // Zero marks a pointer not built yet. The list grows before the reference below is taken,
    // since resizing could leave that reference dangling.
    if (m_cursors.size() < m_frames.size())
        m_cursors.resize(m_frames.size(), 0);
    uint32_t& cursor = m_cursors[size_t(index)];
    // Built once per frame, with the hot spot of that moment: a later change of hotX or hotY does
    // not reach a finished pointer. If no pixels could be read the entry stays 0, and the next
    // selection tries again.
    if (!cursor)
    {
        const std::vector<uint32_t> pixels = ReadFrame(m_frames[size_t(index)].texture);
        if (!pixels.empty())
            cursor = plCreateColorCursor(pixels.data(), FRAME_SIZE, FRAME_SIZE, FRAME_SIZE,
                                         m_frames[size_t(index)].hotX, m_frames[size_t(index)].hotY);
    }
    if (cursor)
        plSetCursor(cursor);
    return true;
}

void dwMouseCursorHW::SetPosition(int32_t x, int32_t y)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetDevice())
        plWarpMouseInWindow(engine->GetDeviceWindow(), x, y);
}

void dwMouseCursorHW::Show(bool show) { plShowCursor(show); }

bool dwMouseCursorHW::OnSetCursor()
{
    // The base hides the pointer, so the call that shows it has to follow.
    dwMouseCursor::OnSetCursor();
    Show(true);
    return true;
}

// ---------------------------------------------------------------------------------------------------

void dwMouseCursorSW::Draw(const float position[2])
{
    // The size test also covers the time before Init and after Release, when the list is empty.
    if (!m_visible || !position || size_t(m_index) >= m_frames.size())
        return;
    const CursorData& frame = m_frames[size_t(m_index)];
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
    if (!frame.texture || !draw)
        return;
    // The frame's texels one to one on the pixels from the hot spot: the quad runs from half a pixel
    // before the first pixel centre to half a pixel after the 32nd, the whole texture across it.
    const float px = position[0] - float(frame.hotX), py = position[1] - float(frame.hotY);
    const float size = float(FRAME_SIZE);
    // Rectangles are given as left, top, width and height. Position (100, 80) with hot spot (4, 2)
    // puts the top left corner at (96, 78), and a size of 32 takes the quad to (128, 110).
    draw->DrawTextureRegion(mgDraw2D::Rect{0.0f, 0.0f, size, size}, mgDraw2D::Rect{px, py, size, size}, 0.0f,
                            frame.texture.get(), nullptr);
}
