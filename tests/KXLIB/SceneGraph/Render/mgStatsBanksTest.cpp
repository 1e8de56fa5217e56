// The statistics display on a real device (Mesa's llvmpipe) with every bank of the engine filled:
// those of the device layer and those of the modules above it (meshes, morphs, particle shaders).
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"
#include "KXLIB/Graph3D/Particle/sysFRShaderSlot.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "PLATFORM/Device3D/pl3DEffect.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <cstdio>
#include <iterator>

namespace
{
class mgStatsBanks : public mgSquareDevice
{
protected:
    mgStatsBanks() : mgSquareDevice(16) {}
    void TearDown() override
    {
        sysRenderCtrl::s_Get().Clear();
        mgSquareDevice::TearDown();
    }
};

// The statistics show the entry count of every bank of the engine, those of the modules above the
// device layer (meshes, morphs, particle shaders) included.
TEST_F(mgStatsBanks, TheStatisticsCountTheEntriesOfEveryBank)
{
    kxErrorCapture quiet; // the particle shader has no material, the motion no file: both reported
    const std::shared_ptr<sysFRShaderSlot> particles =
        sysRenderCtrl::s_Get().GetShaderSlot(kxString("stats/Puff"), false, false);
    mgEngineBank* banks = m_engine->GetEngineBank();
    ASSERT_NE(banks, nullptr);
    const kxString key("STATS_ENTRY");
    mshBank::s_GetEngine()[key] = std::make_shared<mshTriMesh>();
    mshMorphBank::s_GetEngine()[key] = std::make_shared<mshMorphData>();
    banks->GetTriMeshBank()[key] = std::make_shared<mgTriMeshdata>();
    banks->GetPixelShaderBank()[key] = std::make_shared<shdPixelShader>("ps.1.1\ntex t0\nmov r0,t0\n");
    banks->GetFXBank()[key] = std::make_shared<pl3DEffect>();
    const std::shared_ptr<lgtLight> light = banks->GetLightBank().CreateDefault();
    banks->GetActorMotionBank().Load(kxString("stats/absent.mot"), key);

    mgStats stats;
    stats.SetFlag(0xFFFFFFFFu, false);
    stats.SetFlag(0x10, true);
    stats.BuildText();
    int counts[11] = {};
    ASSERT_EQ(std::sscanf(stats.GetText().GetText(),
                          "nShader  = %d nMesh  = %d nLight = %d\nnTextures= %d nVB    = %d nActor = %d\nnTriMesh = %d "
                          "nMorph = %d nPShad = %d\nnFRShad  = %d nFX    = %d",
                          &counts[0], &counts[1], &counts[2], &counts[3], &counts[4], &counts[5], &counts[6],
                          &counts[7], &counts[8], &counts[9], &counts[10]),
              11)
        << stats.GetText().GetText();
    const struct
    {
        const char* name;
        uint32_t want;
    } banksShown[] = {
        {"shaders", banks->GetShaderBank().Size()},
        {"meshes", mshBank::s_GetEngine().Size()},
        {"lights", banks->GetLightBank().Size()},
        {"textures", uint32_t(m_engine->GetTextureCtrl()->GetTextureCount())},
        {"vertex buffers", uint32_t(m_engine->GetVBCtrl()->GetBuffers().size())},
        {"actor motions", banks->GetActorMotionBank().GetCount()},
        {"triangle-mesh data", banks->GetTriMeshBank().Size()},
        {"morphs", mshMorphBank::s_GetEngine().Size()},
        {"pixel shaders", banks->GetPixelShaderBank().Size()},
        {"particle shaders", uint32_t(sysRenderCtrl::s_Get().GetShaderBank().GetCount())},
        {"effects", banks->GetFXBank().Size()},
    };
    for (size_t i = 0; i < std::size(banksShown); ++i)
    {
        SCOPED_TRACE(banksShown[i].name);
        EXPECT_GE(banksShown[i].want, 1u);
        EXPECT_EQ(uint32_t(counts[i]), banksShown[i].want);
    }

    // The process-wide banks let the test's entries go.
    mshBank::s_GetEngine().RemoveUnused();
    mshMorphBank::s_GetEngine().RemoveUnused();
    banks->GetTriMeshBank().RemoveUnused();
}

} // namespace
