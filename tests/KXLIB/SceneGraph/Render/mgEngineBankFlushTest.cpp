// The engine's flush on a real device (Mesa's llvmpipe): every bank, those of the device layer and
// those of the modules above it (meshes, morphs, particle shaders), and the texture manager let go of
// what nobody else holds, and keep what a holder still has.
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphMdl.h"
#include "KXLIB/Graph3D/Particle/sysFRShaderSlot.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shader/shdStage.h"
#include "PLATFORM/Device3D/pl3DEffect.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
class mgEngineBankFlush : public mgSquareDevice
{
protected:
    mgEngineBankFlush() : mgSquareDevice(16) {}
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        banks = m_engine ? m_engine->GetEngineBank() : nullptr;
        ASSERT_NE(banks, nullptr);
    }
    void TearDown() override
    {
        // The process-wide banks let the test's entries go.
        banks = nullptr;
        mshBank::s_GetEngine().RemoveUnused();
        mshMorphBank::s_GetEngine().RemoveUnused();
        mgEngineBank::s_GetTriMeshBank().RemoveUnused();
        sysRenderCtrl::s_Get().Clear();
        mgSquareDevice::TearDown();
    }
    mgEngineBank* banks = nullptr;
};

// One bank: puts an entry only the bank holds under `loose` and one the test holds under `held`
// (answering the holder), and tells whether an entry is in the bank.
struct BankCase
{
    const char* name;
    std::function<std::shared_ptr<void>(mgEngineDx&, const std::string& loose, const std::string& held)> fill;
    std::function<bool(mgEngineDx&, const std::string& key)> has;
};

template <class Bank, class T> std::shared_ptr<void> Fill(Bank& bank, const std::string& loose, const std::string& held,
                                                          const std::function<std::shared_ptr<T>()>& make)
{
    bank[kxString(loose.c_str())] = make();
    std::shared_ptr<T> holder = make();
    bank[kxString(held.c_str())] = holder;
    return holder;
}

template <class Bank> bool Has(Bank& bank, const std::string& key)
{
    return bank.Find(kxString(key.c_str())) != bank.end();
}

std::vector<BankCase> Cases()
{
    auto shaderState = [](mgEngineDx& e) { return e.GetEngineBank()->GetShaderBank().GetStateTable(); };
    return {
        {"meshes",
         [](mgEngineDx&, const std::string& l, const std::string& h) {
             return Fill<mshBank, mshTriMesh>(mshBank::s_GetEngine(), l, h, [] { return std::make_shared<mshTriMesh>(); });
         },
         [](mgEngineDx&, const std::string& k) { return Has(mshBank::s_GetEngine(), k); }},
        {"triangle-mesh data",
         [](mgEngineDx&, const std::string& l, const std::string& h) {
             return Fill<mgBank<mgTriMeshdata>, mgTriMeshdata>(mgEngineBank::s_GetTriMeshBank(), l, h,
                                                               [] { return std::make_shared<mgTriMeshdata>(); });
         },
         [](mgEngineDx&, const std::string& k) { return Has(mgEngineBank::s_GetTriMeshBank(), k); }},
        {"morphs",
         [](mgEngineDx&, const std::string& l, const std::string& h) {
             return Fill<mshMorphBank, mshMorphData>(mshMorphBank::s_GetEngine(), l, h,
                                                     [] { return std::make_shared<mshMorphData>(); });
         },
         [](mgEngineDx&, const std::string& k) { return Has(mshMorphBank::s_GetEngine(), k); }},
        {"lights",
         [](mgEngineDx& e, const std::string& l, const std::string& h) {
             return Fill<lgtBank, lgtLight>(e.GetEngineBank()->GetLightBank(), l, h,
                                            [] { return std::make_shared<lgtLight>(); });
         },
         [](mgEngineDx& e, const std::string& k) { return Has(e.GetEngineBank()->GetLightBank(), k); }},
        {"shaders",
         [shaderState](mgEngineDx& e, const std::string& l, const std::string& h) {
             return Fill<shdBank, shdShader>(e.GetEngineBank()->GetShaderBank(), l, h,
                                             [&] { return std::make_shared<shdShader>(shaderState(e)); });
         },
         [](mgEngineDx& e, const std::string& k) { return Has(e.GetEngineBank()->GetShaderBank(), k); }},
        {"pixel shaders",
         [](mgEngineDx& e, const std::string& l, const std::string& h) {
             return Fill<shdPixelShaderBank, shdPixelShader>(
                 e.GetEngineBank()->GetPixelShaderBank(), l, h,
                 [] { return std::make_shared<shdPixelShader>("ps.1.1\ntex t0\nmov r0,t0\n"); });
         },
         [](mgEngineDx& e, const std::string& k) { return Has(e.GetEngineBank()->GetPixelShaderBank(), k); }},
        {"particle shaders",
         // A system's facing renderer holds its shader's slot; the slot holds the shader.
         [](mgEngineDx&, const std::string& l, const std::string& h) -> std::shared_ptr<void> {
             sysRenderCtrl& particles = sysRenderCtrl::s_Get();
             (void)particles.GetShaderSlot(kxString(l.c_str()), false, false);
             return particles.GetShaderSlot(kxString(h.c_str()), false, false);
         },
         [](mgEngineDx&, const std::string& k) {
             sysFRShaderBank& bank = sysRenderCtrl::s_Get().GetShaderBank();
             const size_t before = bank.GetCount();
             (void)bank.Get(kxString(k.c_str()), false, false); // made again only when it was gone
             const bool had = bank.GetCount() == before;
             bank.RemoveUnused();
             return had;
         }},
        {"actor motions",
         [](mgEngineDx& e, const std::string& l, const std::string& h) -> std::shared_ptr<void> {
             motActorMotionBank& bank = e.GetEngineBank()->GetActorMotionBank();
             (void)bank.Load(kxString("flush/absent.mot"), kxString(l.c_str()));
             return bank.Load(kxString("flush/absent.mot"), kxString(h.c_str()));
         },
         [](mgEngineDx& e, const std::string& k) {
             return e.GetEngineBank()->GetActorMotionBank().Find(kxString(k.c_str())) != nullptr;
         }},
        {"effects",
         [](mgEngineDx& e, const std::string& l, const std::string& h) {
             return Fill<shdFXBank, pl3DEffect>(e.GetEngineBank()->GetFXBank(), l, h,
                                                [] { return std::make_shared<pl3DEffect>(); });
         },
         [](mgEngineDx& e, const std::string& k) { return Has(e.GetEngineBank()->GetFXBank(), k); }},
        {"textures",
         [](mgEngineDx& e, const std::string& l, const std::string& h) -> std::shared_ptr<void> {
             mgTextureCtrl& textures = *e.GetTextureCtrl();
             textures.Add(kxString(l.c_str()), std::make_shared<mgTextureDx>());
             mgTextureDxPtr held = std::make_shared<mgTextureDx>();
             textures.Add(kxString(h.c_str()), held);
             return held;
         },
         [](mgEngineDx& e, const std::string& k) { return e.GetTextureCtrl()->Find(kxString(k.c_str())) != nullptr; }},
    };
}

// Each bank of the engine, and the texture manager, drops on a flush the entry nobody else holds and
// keeps the one still held; once the last holder lets go, the next flush drops that one too.
TEST_F(mgEngineBankFlush, EveryBankDropsWhatNobodyHoldsAndKeepsWhatIsHeld)
{
    kxErrorCapture quiet; // the particle shaders have no material, the motions no file: reported
    for (const BankCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        for (char& ch : name)
            ch = ch == ' ' || ch == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(ch)));
        const std::string loose = "FLUSH_LOOSE_" + name, held = "FLUSH_HELD_" + name;
        std::shared_ptr<void> holder = c.fill(*m_engine, loose, held);
        ASSERT_TRUE(c.has(*m_engine, loose));
        ASSERT_TRUE(c.has(*m_engine, held));
        m_engine->FlushAllBank();
        EXPECT_FALSE(c.has(*m_engine, loose)) << "nobody holds it";
        EXPECT_TRUE(c.has(*m_engine, held)) << "the test still holds it";
        holder.reset();
        m_engine->FlushAllBank();
        EXPECT_FALSE(c.has(*m_engine, held)) << "its last holder let it go";
    }
}

// Meshes go first: one flush frees a dropped mesh and the triangle-mesh data and morph data that only
// the mesh held. The textures go after the banks: one flush frees a dropped shader and the texture
// only its stage held.
TEST_F(mgEngineBankFlush, OneFlushFreesWhatTheDroppedResourcesHeld)
{
    const kxString meshKey("FLUSH_MESH.MESH"), dataKey("FLUSH_MESH.TMD"), morphKey("FLUSH_MESH.MOR");
    {
        auto mesh = std::make_shared<mshTriMesh>();
        auto data = std::make_shared<mgTriMeshdata>();
        mgEngineBank::s_GetTriMeshBank()[dataKey] = data;
        mesh->SetMeshData(data);
        auto morph = std::make_shared<mshMorphData>();
        mshMorphBank::s_GetEngine()[morphKey] = morph;
        mesh->AddModifier(std::make_shared<mshMorphMdl>(morph));
        mshBank::s_GetEngine()[meshKey] = mesh;
    }
    const kxString shaderKey("FLUSH_SHADER"), textureKey("FLUSH_TEXTURE");
    {
        shdBank& shaders = banks->GetShaderBank();
        auto shader = std::make_shared<shdShader>(shaders.GetStateTable());
        auto pass = std::make_shared<shdPass>(shaders.GetStateTable());
        mgTextureDxPtr texture = std::make_shared<mgTextureDx>();
        m_engine->GetTextureCtrl()->Add(textureKey, texture);
        pass->AddStage()->SetTextureObject(texture);
        shader->AddPass(pass);
        shaders[shaderKey] = shader;
    }
    m_engine->FlushAllBank();
    EXPECT_TRUE(mshBank::s_GetEngine().Find(meshKey) == mshBank::s_GetEngine().end());
    EXPECT_TRUE(mgEngineBank::s_GetTriMeshBank().Find(dataKey) == mgEngineBank::s_GetTriMeshBank().end())
        << "the mesh's data goes with it";
    EXPECT_TRUE(mshMorphBank::s_GetEngine().Find(morphKey) == mshMorphBank::s_GetEngine().end())
        << "the mesh's morph goes with it";
    EXPECT_TRUE(banks->GetShaderBank().Find(shaderKey) == banks->GetShaderBank().end());
    EXPECT_EQ(m_engine->GetTextureCtrl()->Find(textureKey), nullptr) << "the shader's texture goes with it";
}

// A particle shader still drawn by a system survives a flush with its slot, and the slot keeps its
// place in the drawing order; a slot no system holds goes.
TEST_F(mgEngineBankFlush, ParticleShaderSlotsInUseKeepTheirShadersAndTheirOrder)
{
    kxErrorCapture quiet;
    sysRenderCtrl& particles = sysRenderCtrl::s_Get();
    std::shared_ptr<sysFRShaderSlot> first = particles.GetShaderSlot(kxString("flush/First"), false, false);
    (void)particles.GetShaderSlot(kxString("flush/Dropped"), false, false);
    std::shared_ptr<sysFRShaderSlot> last = particles.GetShaderSlot(kxString("flush/Last"), false, false);
    ASSERT_EQ(particles.GetShaderSlotCount(), 3u);
    m_engine->FlushAllBank();
    EXPECT_EQ(particles.GetShaderSlotCount(), 2u);
    EXPECT_EQ(particles.GetShaderBank().GetCount(), 2u);
    EXPECT_EQ(particles.GetShaderSlot(kxString("flush/First"), false, false), first);
    EXPECT_EQ(particles.GetShaderSlot(kxString("flush/Last"), false, false), last);
    EXPECT_EQ(first->GetShader().use_count(), 2) << "the bank and the slot";
    // A slot asked for again after it went is made anew, on a shader made anew.
    std::shared_ptr<sysFRShaderSlot> again = particles.GetShaderSlot(kxString("flush/Dropped"), false, false);
    EXPECT_EQ(particles.GetShaderSlotCount(), 3u);
    EXPECT_EQ(particles.GetShaderBank().GetCount(), 3u);
    EXPECT_EQ(particles.RenderPass(0), 0u) << "nothing queued: nothing drawn, and no freed slot is walked";
}
} // namespace
