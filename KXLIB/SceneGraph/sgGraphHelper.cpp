/*
 * Ties a scene graph to the services around it and carries out the graphics engine's frame
 * capture. The constructor registers a motion event handler, offers its timer as the global one
 * and installs CaptureFrame. The performance switches each build one shader record and pass it
 * through Broadcast to the meshes. A capture runs separately from the helper's own state: it
 * clamps the rectangle, copies the rows out of the back buffer, converts the image, then saves it
 * or queues it on the engine.
 */
#include "KXLIB/SceneGraph/sgGraphHelper.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActorLCHandler.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgTimer.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"

#include <algorithm>
#include <cstring>

sgGraphHelper::sgGraphHelper(sgGraphEngine* engine)
    : m_engine(engine), m_timer(kxMakeHeapOwner<sgTimer>(kxHEAP_DEFAULT))
{
    RegisterEventHandler(new sgActorLCHandler); // on the default heap, as every handler
    // A timer that is already global stays in place, so a second helper keeps its own timer
    // private.
    if (!sgTimer::s_GetGlobal())
        sgTimer::s_SetGlobal(m_timer.get());
    mgEngineDx::s_SetCaptureRoutine(&CaptureFrame);
}

sgGraphHelper::~sgGraphHelper()
{
    // The comparison keeps a helper whose timer never became global from clearing another's. The
    // global pointer goes first, so it never points at a destroyed timer.
    if (sgTimer::s_GetGlobal() == m_timer.get())
        sgTimer::s_SetGlobal(nullptr);
    m_timer.reset();
}

bool sgGraphHelper::RegisterEventHandler(motSeqEventHandler* handler)
{
    // Ownership is taken before the manager is looked up, so the early return cannot leak the
    // handler.
    kxOwner<motSeqEventHandler> owned(handler);
    motSeqManager* manager = motSeqManager::s_Get();
    if (!manager)
        return false; // the owner destroys it
    manager->Register(owned.release());
    return true;
}

// Sends the record once to the meshes found at this moment. Nothing is stored, so a mesh that
// joins the graph later does not get the setting from this call. Without an engine it does
// nothing.
void sgGraphHelper::Broadcast(const shdModifyPlugin& record)
{
    if (!m_engine)
        return;
    kxVector<sgINode*> meshes;
    m_engine->PickByClassID(sgCLASS_MESH, &meshes, nullptr);
    for (sgINode* mesh : meshes)
        static_cast<sgGraphic*>(mesh)->SetShaderParameter(record);
}

void sgGraphHelper::SetPerfViewEnable(bool on)
{
    Broadcast(shdValuePlugin(6, on ? 1u : 0u));
}

void sgGraphHelper::SetPerfViewLimitBatchSize(int32_t triangles)
{
    // The count is passed as unsigned bits, so -1 would arrive as 0xFFFFFFFF.
    Broadcast(shdValuePlugin(7, static_cast<uint32_t>(triangles)));
}

void sgGraphHelper::SetPerfViewOptimalTexture(bool on)
{
    Broadcast(shdValuePlugin(9, on ? 1u : 0u));
}

void sgGraphHelper::SetPerfViewDeltaTexture(bool on)
{
    Broadcast(shdValuePlugin(10, on ? 1u : 0u));
}

// ---- frame capture ----------------------------------------------------------------------------------

namespace
{
// The back buffer's rectangle of the capture rectangle, as the device reads it; null (image of zero
// size) when empty.
pl3DRect ClampToBackBuffer(const pl3DRect& rect, int32_t width, int32_t height)
{
    pl3DRect r;
    // Left and top are settled first because they are the lower bounds for right and bottom. With
    // a width of 640, left -10 and right 50 give 0 to 50, while a reversed 80 to 20 gives 80 to
    // 80, a width of zero rather than a negative one.
    r.left = std::clamp(rect.left, 0, width);
    r.top = std::clamp(rect.top, 0, height);
    r.right = std::clamp(rect.right, r.left, width);
    r.bottom = std::clamp(rect.bottom, r.top, height);
    return r;
}

// Copies the clamped rectangle of the back buffer into the image in the back buffer's own format.
pl3DResult ReadBackBuffer(pl3DSurface* back, const pl3DRect& rect, mgImageClass& image)
{
    pl3DSurfaceDesc desc{};
    back->GetDesc(&desc);
    const int32_t format = mgColorTypeDx::FromD3DFormat(desc.format);
    const int32_t bytes = mgImageClass::s_BytesPerPixel(format);
    if (bytes == 0)
    {
        kxERROR(kxERR_TRACE, "Frame capture: back-buffer format %u has no image format", desc.format);
        return pl3DERR_INVALIDCALL;
    }
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width == 0 || height == 0)
        return pl3D_OK; // nothing to read: an image of zero size
    pl3DLockedRect locked{};
    const pl3DResult result = back->LockRect(&locked, &rect, pl3DLOCK_READONLY);
    if (result != pl3D_OK || !locked.bits)
        return result != pl3D_OK ? result : pl3DERR_INVALIDCALL;
    image.Create(width, height, format);
    const size_t rowBytes = size_t(width) * size_t(bytes);
    // Rows are copied singly because the surface's pitch may exceed the packed row. With 100
    // pixels of 4 bytes and a pitch of 512, row 2 is read at byte 1024 and written at byte 800.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(image.GetPixels() + size_t(row) * rowBytes,
                    static_cast<const uint8_t*>(locked.bits) + ptrdiff_t(row) * locked.pitch, rowBytes);
    back->UnlockRect();
    return pl3D_OK;
}
} // namespace

pl3DResult CaptureFrame(mgEngineDx* engine)
{
    if (!engine)
        return pl3DERR_INVALIDCALL;
    const int32_t mode = engine->GetCaptureMode();
    // The mode was read just above because this call overwrites it, and the choice between file
    // and list is made only at the end.
    engine->SetCaptureMode(mgEngineDx::CAPTURE_NONE); // dropped whatever happens next
    pl3DDevice* device = engine->GetDevice();
    if (!device)
        return pl3DERR_INVALIDCALL;
    pl3DSurface* back = nullptr;
    pl3DResult result = device->GetBackBuffer(0, 0, 0, &back);
    if (result != pl3D_OK || !back)
        return result != pl3D_OK ? result : pl3DERR_INVALIDCALL;
    pl3DSurfaceDesc desc{};
    back->GetDesc(&desc);
    const pl3DRect rect = ClampToBackBuffer(engine->GetCaptureRect(), int32_t(desc.width), int32_t(desc.height));
    mgImageClass image;
    result = ReadBackBuffer(back, rect, image);
    // The reference from GetBackBuffer is given back before the result is tested, so a failed read
    // releases it too.
    back->Release();
    if (result != pl3D_OK)
        return result;
    // An image of zero size has no pixels to convert, but it still goes on to the file or the
    // list.
    if (!image.IsEmpty())
        image.ConvertTo(image, mgImageClass::FORMAT_R8G8B8);
    if (mode == mgEngineDx::CAPTURE_FILE)
    {
        if (!image.Save(engine->GetCaptureFileName()))
        {
            kxERROR(kxERR_STREAM, "Frame capture: cannot write <%s>", engine->GetCaptureFileName().GetText());
            return sgERR_CAPTURE_SAVE;
        }
    }
    else
        engine->GetCapturedFrames().push_back(image);
    return pl3D_OK;
}
