// Loss and Reset, Present into windows, calls from other threads, reports and call counts.
#include "pl3DTestDevice.h"

#include "PLATFORM/Device3D/pl3DGL.h"
#include "PLATFORM/Device3D/pl3DReport.h"

#include <thread>

namespace
{
using pl3DLife = pl3DDeviceTest;

// Walks one device through loss and recovery. The cull mode is set away from its default and the
// new size differs from the old one, so the checks after Reset can tell a device that was really
// set up again from one that only answers OK.
TEST_F(pl3DLife, ASimulatedLossGivesDeviceLostThenNotResetUntilReset)
{
    // A MANAGED texture survives; a DEFAULT buffer holds Reset back until it is released.
    pl3DTexture* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &managed), pl3D_OK);
    pl3DLockedRect locked{};
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), pl3D_OK);
    *static_cast<uint32_t*>(locked.bits) = 0xFF00FFFF;
    ASSERT_EQ(managed->UnlockRect(0), pl3D_OK);
    pl3DVertexBuffer* dynamic = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, 0, pl3DPOOL_DEFAULT, &dynamic), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE), pl3D_OK);

    // The order of these calls is the test. The first query after the loss and the Present both
    // answer DEVICELOST; the queries after them answer DEVICENOTRESET, and go on doing so until a
    // Reset succeeds.
    EXPECT_EQ(device->TestCooperativeLevel(), pl3D_OK);
    pl3DSimulateDeviceLoss(device);
    EXPECT_EQ(device->TestCooperativeLevel(), pl3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), pl3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), pl3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), pl3DERR_DEVICENOTRESET);
    params.backBufferWidth = 32;
    params.backBufferHeight = 16;
    // Reset is refused because the DEFAULT pool buffer is still alive. The refusal leaves the
    // device in DEVICENOTRESET, so the caller can release the buffer and try again with the same
    // parameters.
    EXPECT_EQ(device->Reset(&params), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), pl3DERR_DEVICENOTRESET);
    dynamic->Release();
    ASSERT_EQ(device->Reset(&params), pl3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), pl3D_OK);

    // The CULL_NONE set before the loss is gone: a successful Reset puts the states back to their
    // defaults.
    uint32_t cull = 0;
    ASSERT_EQ(device->GetRenderState(pl3DRS_CULLMODE, &cull), pl3D_OK);
    EXPECT_EQ(cull, pl3DCULL_CCW);
    pl3DSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &back), pl3D_OK);
    pl3DSurfaceDesc desc{};
    ASSERT_EQ(back->GetDesc(&desc), pl3D_OK);
    EXPECT_EQ(desc.width, 32u);
    EXPECT_EQ(desc.height, 16u);
    back->Release();
    // The viewport follows the new back buffer without a SetViewport call.
    pl3DViewport viewport{};
    ASSERT_EQ(device->GetViewport(&viewport), pl3D_OK);
    EXPECT_EQ(viewport.width, 32u);

    // The managed texture still draws its texel.
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(device->SetTexture(0, managed), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    DrawScreen(Quad(0, 0, 8, 8, 0xFFFFFFFF));
    ASSERT_EQ(back->LockRect(&locked, nullptr, pl3DLOCK_READONLY), pl3D_OK);
    EXPECT_EQ(static_cast<uint32_t*>(locked.bits)[2 * locked.pitch / 4 + 2], 0xFF00FFFFu);
    ASSERT_EQ(back->UnlockRect(), pl3D_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), pl3D_OK);
    managed->Release();
}

// The fixture's own device is closed and replaced by a full-screen one, kept in the same members.
// Here the loss comes from the window's state and not from the simulating call.
TEST_F(pl3DLife, AFullScreenDeviceIsLostWhileItsWindowIsMinimised)
{
    Close();
    d3d = pl3DInterface::Create();
    ASSERT_NE(d3d, nullptr);
    plWindowDesc desc;
    desc.width = desc.height = int32_t(kSize);
    desc.style = plWS_VISIBLE;
    window = plCreateWindow(desc);
    ASSERT_NE(window, 0u);
    params = pl3DPresentParameters();
    params.windowed = 0;
    params.backBufferWidth = params.backBufferHeight = kSize;
    params.deviceWindow = window;
    ASSERT_EQ(d3d->CreateDevice(0, pl3DDEVTYPE_HAL, window, 0, &params, &device), pl3D_OK);
    plSetFocus(window);
    plMessage message;
    // Takes everything off the message queue, so that messages from creating and focusing the
    // window are not still waiting when it is minimised.
    while (plPeekMessage(&message, 0, plPM_REMOVE))
    {
    }
    // This answer is not checked; it is only printed if the check after minimising fails, to show
    // whether the device was already lost.
    const pl3DResult before = device->TestCooperativeLevel();
    plShowWindow(window, plSW_MINIMIZE);
    while (plPeekMessage(&message, 0, plPM_REMOVE))
    {
    }
    EXPECT_EQ(device->TestCooperativeLevel(), pl3DERR_DEVICELOST) << "before minimising: " << before;
}

// The child sits at (16, 8) and is 32 by 24, so it covers columns 16 to 47 and rows 8 to 31 of the
// window. The window is painted blue through GL and the back buffer is red, so each pixel read
// back tells which of the two wrote it.
TEST_F(pl3DLife, PresentPutsTheBackBufferIntoAChildWindowsRectangle)
{
    Close();
    d3d = pl3DInterface::Create();
    ASSERT_NE(d3d, nullptr);
    plWindowDesc desc;
    desc.width = desc.height = int32_t(kSize);
    window = plCreateWindow(desc);
    ASSERT_NE(window, 0u);
    const uint32_t child = plCreateChildWindow(window, 16, 8, 32, 24, true);
    ASSERT_NE(child, 0u);
    params = pl3DPresentParameters();
    params.deviceWindow = child;
    params.presentationInterval = pl3DPRESENT_INTERVAL_IMMEDIATE;
    // The parent is the focus window while params.deviceWindow names the child, and it is the
    // child that gives the size and the rectangle. CreateDevice writes the size it chose back into
    // params.
    ASSERT_EQ(d3d->CreateDevice(0, pl3DDEVTYPE_HAL, window, 0, &params, &device), pl3D_OK);
    EXPECT_EQ(params.backBufferWidth, 32u); // 0 took the child's size
    EXPECT_EQ(params.backBufferHeight, 24u);
    // The window's own surface is the device's now.
    const uint32_t black[4] = {};
    // While the device holds the window, the layer's own drawing is refused for the parent and for
    // the child alike. The arguments describe a valid 2 by 2 image with 8 bytes a row, so they are
    // no reason for the refusal.
    EXPECT_FALSE(plPresentPixels(window, black, 2, 2, 8));
    EXPECT_FALSE(plClearWindow(child));

    // Paint the window's framebuffer blue, then present a red back buffer into the child's rectangle.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // glClear obeys the scissor test, so one left enabled would paint only part of the window
    // blue.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), pl3D_OK);
    // The window's framebuffer has row 0 at the bottom.
    auto pixel = [&](int x, int yFromTop) {
        uint8_t rgba[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, int(kSize) - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    };
    // The first two pixels are opposite corners inside the rectangle. The next four lie one step
    // outside it, to the left, above, to the right and below, and must still be blue.
    EXPECT_EQ(pixel(16, 8), 0xFFFF0000u);
    EXPECT_EQ(pixel(47, 31), 0xFFFF0000u);
    EXPECT_EQ(pixel(15, 8), 0xFF0000FFu);
    EXPECT_EQ(pixel(16, 7), 0xFF0000FFu);
    EXPECT_EQ(pixel(48, 31), 0xFF0000FFu);
    EXPECT_EQ(pixel(47, 32), 0xFF0000FFu);
    // The top row of the back buffer is the top row of the rectangle.
    const pl3DRect top = {0, 0, 32, 1};
    ASSERT_EQ(device->Clear(1, &top, pl3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), pl3D_OK);
    EXPECT_EQ(pixel(20, 8), 0xFF00FF00u);
    EXPECT_EQ(pixel(20, 9), 0xFFFF0000u);
    device->Release();
    device = nullptr;
    EXPECT_TRUE(plClearWindow(window)); // the window is the desktop's again
}

// The device takes calls only from the thread that made it. The other thread just stores its
// results, and they are read after the join, so the checks run on the test's thread without a
// race.
TEST_F(pl3DLife, ACallFromAnotherThreadIsRefusedAndReportedOnce)
{
    pl3DResult results[3] = {};
    std::thread other([&]() {
        results[0] = device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        results[1] = device->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        results[2] = device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0, 1.0f, 0);
    });
    other.join();
    for (pl3DResult r : results)
        EXPECT_EQ(r, pl3DERR_INVALIDCALL);
    EXPECT_TRUE(pl3DWasReported("thread:pl3DDevice::SetRenderState"));
    EXPECT_TRUE(pl3DWasReported("thread:pl3DDevice::Clear"));
    // Asked from the owning thread, the state still has its default, so the refused calls changed
    // nothing.
    uint32_t cull = 0;
    ASSERT_EQ(device->GetRenderState(pl3DRS_CULLMODE, &cull), pl3D_OK);
    EXPECT_EQ(cull, pl3DCULL_CCW);
}

// Once the window is destroyed, drawing and presenting are refused, but the objects must still
// come apart. The returned counts show it: texture and device both go down to 0.
TEST_F(pl3DLife, ADeviceWhoseWindowIsGoneRefusesCallsButIsReleased)
{
    pl3DTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3D_OK);
    plDestroyWindow(window);
    // The handle is dead after plDestroyWindow, so the fixture's member must not keep it.
    window = 0;
    EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0, 1.0f, 0), pl3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), pl3DERR_INVALIDCALL);
    // A surface taken and given back leaves the texture its own reference.
    pl3DSurface* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), pl3D_OK);
    // The surface shares the texture's count: the 1 returned here is the reference the test still
    // holds on the texture.
    EXPECT_EQ(surface->Release(), 1u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
}

TEST_F(pl3DLife, GLErrorsAreReportedOncePerKindWithTheEntryPoint)
{
    ASSERT_EQ(device->BeginScene(), pl3D_OK);
    // The count is compared with its value just before the errors, so reports from the fixture's
    // start do not matter. It is read again before EndScene, so the report must have been made by
    // then.
    const uint32_t before = pl3DGetReportCount();
    glEnable(0x1234); // a GL error made after BeginScene
    glEnable(0x1234);
    EXPECT_EQ(pl3DGetReportCount(), before + 1);
    EXPECT_EQ(device->EndScene(), pl3D_OK);
    // A second EndScene has no open scene to close.
    EXPECT_EQ(device->EndScene(), pl3DERR_INVALIDCALL);
}

// Setting the same state to 1, 0 and 1 again adds one report, and the second state adds another,
// hence 2. The calls still answer OK: a state that is not drawn is reported, not refused.
TEST_F(pl3DLife, StatesAwayFromTheDrawnSetAreReportedOnce)
{
    const uint32_t before = pl3DGetReportCount();
    ASSERT_EQ(device->SetRenderState(pl3DRS_POINTSPRITEENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_POINTSPRITEENABLE, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_POINTSPRITEENABLE, 1), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_VERTEXBLEND, 1), pl3D_OK);
    EXPECT_EQ(pl3DGetReportCount(), before + 2);
}

TEST_F(pl3DLife, CallsAreCountedPerEntryPoint)
{
    // The counts span more than this test, and the fixture has already used the device, so they
    // are cleared first. A name that was not called since then reads as 0.
    pl3DResetCallCounts();
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, 0, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_ZENABLE, 0), pl3D_OK);
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::Clear"), 2u);
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::SetRenderState"), 1u);
    EXPECT_EQ(pl3DGetCallCount("pl3DDevice::DrawPrimitive"), 0u);
}

TEST_F(pl3DLife, QueriesAnswerEventsAndOcclusionOnly)
{
    pl3DQuery* query = nullptr;
    // A null out pointer only asks whether the type is supported. The next call passes a real
    // pointer for another unsupported type and gets the same answer.
    EXPECT_EQ(device->CreateQuery(pl3DQUERYTYPE_VERTEXSTATS, nullptr), pl3DERR_NOTAVAILABLE);
    EXPECT_EQ(device->CreateQuery(pl3DQUERYTYPE_RESOURCEMANAGER, &query), pl3DERR_NOTAVAILABLE);
    ASSERT_EQ(device->CreateQuery(pl3DQUERYTYPE_OCCLUSION, &query), pl3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0, 1.0f, 0), pl3D_OK);
    ASSERT_EQ(device->SetRenderState(pl3DRS_LIGHTING, 0), pl3D_OK);
    ASSERT_EQ(query->Issue(pl3DISSUE_BEGIN), pl3D_OK);
    // Edges at -0.5 and 9.5 cover pixels 0 to 9 each way, which makes the 100 samples expected
    // below. The quad must lie between BEGIN and END to be counted.
    DrawScreen(Quad(-0.5f, -0.5f, 9.5f, 9.5f, 0xFFFFFFFF));
    ASSERT_EQ(query->Issue(pl3DISSUE_END), pl3D_OK);
    uint32_t samples = 0;
    ASSERT_EQ(query->GetData(&samples, sizeof(samples), pl3DGETDATA_FLUSH), pl3D_OK);
    EXPECT_EQ(samples, 100u);
    query->Release();
    // An event query has no BEGIN; its END marks the point to be reached.
    ASSERT_EQ(device->CreateQuery(pl3DQUERYTYPE_EVENT, &query), pl3D_OK);
    ASSERT_EQ(query->Issue(pl3DISSUE_END), pl3D_OK);
    // FALSE means not ready yet, so the loop starts with it. The limit of 1000 polls makes an
    // event that never arrives fail the test instead of hanging it.
    pl3DResult r = pl3D_FALSE;
    for (int i = 0; i < 1000 && r == pl3D_FALSE; ++i)
        r = query->GetData(nullptr, 0, pl3DGETDATA_FLUSH);
    EXPECT_EQ(r, pl3D_OK);
    query->Release();
}

TEST_F(pl3DLife, AvailableTextureMemoryShrinksWithWhatTheLayerHolds)
{
    const uint32_t before = device->GetAvailableTextureMem();
    EXPECT_GT(before, 0u);
    pl3DTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 256, 1, 0, pl3DFMT_A8R8G8B8, pl3DPOOL_MANAGED, &texture), pl3D_OK);
    // The exact figure is checked only when the interface reports no video memory size. With one
    // level of 4-byte texels, the texture then costs 256 * 256 * 4 = 262144 bytes.
    if (d3d->GetVideoMemory() == 0)
    {
        EXPECT_EQ(before - device->GetAvailableTextureMem(), 256u * 256u * 4u);
    }
    texture->Release();
    // Releasing the texture must give back all it took, whatever way the memory is measured.
    EXPECT_EQ(device->GetAvailableTextureMem(), before);
}
} // namespace
