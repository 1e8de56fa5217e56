// A spray node in a scene drawn through the graph engine on a real device (Mesa's llvmpipe): the
// particle update advances it, culling puts it in view, and its particles reach the screen in the
// particle stage of pass 4, after the pass's nodes.
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/math/mmFrustum.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <filesystem>

namespace
{
class sgParticleDrawTest : public mgSquareDevice
{
protected:
    sgParticleDrawTest() : mgSquareDevice(64) {}
    void TearDown() override
    {
        sysRenderCtrl::s_Get().Clear();
        mgSquareDevice::TearDown();
    }
};

// A red 8 x 8 texture with a white opacity map, as the particle shader "fx/Red".
void WriteRedShader()
{
    std::filesystem::create_directories("fx/Shaders");
    std::filesystem::create_directories("fx/Textures");
    for (const char* name : {"fx/Textures/red.tga", "fx/Textures/white.tga"})
    {
        mgImageClass image;
        ASSERT_TRUE(image.Create(8, 8, mgImageClass::FORMAT_A8R8G8B8));
        auto* pixels = reinterpret_cast<uint32_t*>(image.GetPixels());
        for (int i = 0; i < 64; ++i)
            pixels[i] = std::string(name).find("red") != std::string::npos ? 0xFFFF0000u : 0xFFFFFFFFu;
        ASSERT_TRUE(image.Save(kxString(name)));
    }
    shdStdmat material;
    auto* colour = static_cast<shdTexmapBitmap*>(shdTexmapUtil::Create(0));
    colour->m_fileName = "red.tga";
    material.m_slots[0].m_map.reset(colour);
    auto* opacity = static_cast<shdTexmapBitmap*>(shdTexmapUtil::Create(0));
    opacity->m_fileName = "white.tga";
    material.m_slots[1].m_map.reset(opacity);
    kxHDFile file;
    ASSERT_TRUE(file.OpenFile(kxString("fx/Shaders/Red.stdmat"), "wb"));
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(material.Serialize(file));
}

TEST_F(sgParticleDrawTest, ASprayInViewReachesTheScreenInItsPass)
{
    WriteRedShader();
    {
        // Particles born still at the emitter, half a unit wide: one square in the middle of the screen.
        sysSprayMdl spray;
        spray.m_name = "Red";
        spray.m_useRate = 1;
        spray.m_birthRate = 1;
        spray.m_life = 100;
        spray.m_size = 0.25f;
        spray.m_emitStop = 1000;
        spray.m_displayUntil = 2000;
        kxHDFile file;
        ASSERT_TRUE(file.OpenFile(kxString("fx/Jet.sspray"), "wb"));
        ASSERT_TRUE(spray.Serialize(file));
    }
    sgActionCtrl ctrl(42);
    sgGraphEngine engine(&ctrl);
    auto* spray = new sgSuperSpray(kxString("fx/Jet.sspray"));
    spray->SetLocalPosition(mmPnt3<float>(0, 0, 0.5f));
    spray->SetParent(engine.GetRoot());
    spray->SetBoundingSphere(mmSphere(mmPnt3<float>(), 1.0f));

    mgCamera camera;
    camera.position = mmPnt3<float>(0, 0, -10);
    camera.target = mmPnt3<float>(0, 0, 0);
    camera.up = mmPnt3<float>(0, 1, 0);
    camera.SetProjection(1.0f, 1.0f, 1.0f, 100.0f);
    camera.UpdateMatrices();
    mmFrustum frustum;
    camera.GetFrustum(frustum);
    engine.Cull(frustum, nullptr);
    ASSERT_TRUE(spray->IsInView());

    engine.UpdateParticles(20.0f, 20.0, nullptr);
    EXPECT_GT(spray->GetSystem()->GetParticles().size(), 0u);

    m_engine->BeginFrame();
    ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
    dispPluginList context;
    context.Resize(7);
    engine.Render(context, nullptr); // identity view and projection on the device: clip space
    m_engine->EndFrame();
    EXPECT_EQ(spray->GetVisibleCount(), 1u);
    EXPECT_EQ(Pixel(32, 32), 0xFF0000u) << "the particle's square";
    EXPECT_EQ(Pixel(4, 4), 0x000000u);
    EXPECT_EQ(Pixel(60, 28), 0x000000u) << "the rest of its triangle";
}
} // namespace
