// Mesh files (".mesh") with their skin records over small mesh data made here: read and checked,
// skinned once, cut into pieces, ray-tested and written back.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Mesh/mshMorphBank.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "tests/fuzz/fuzzSilence.h"

#include <memory>

namespace
{
// Six vertices with every stream the skin rewrites, in the bank as "fuzz.meshdata".
std::shared_ptr<mgTriMeshdata> MakeData()
{
    auto data = std::make_shared<mgTriMeshdata>();
    for (int i = 0; i < 6; ++i)
    {
        data->positions.push_back({float(i % 3), float(i / 3), float(i) * 0.5f});
        data->normals.push_back({0, 0, 1});
        data->auxVectors1.push_back({1, 0, 0});
        data->auxVectors2.push_back({0, 1, 0});
        data->texCoords[0].push_back({float(i), 0});
        data->colors.push_back(0xFF000000u | uint32_t(i * 40));
    }
    mgEngineBank::s_GetTriMeshBank()[kxString("FUZZ.MESHDATA")] = data;
    return data;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool silent = kxFuzzSilenceReports();
    static const std::shared_ptr<mgTriMeshdata> data = MakeData();
    (void)silent;
    {
        kxStreamBin in;
        in.CopyFrom(bytes, uint32_t(size), 0);
        in.SetDirection(kxSTREAM_READ);
        mshTriMesh mesh;
        mesh.Serialize(in, false);

        kxVector<mmMatrix44> skeleton(3);
        for (size_t i = 0; i < skeleton.size(); ++i)
        {
            skeleton[i].SetRotationZ(0.5f * float(i));
            skeleton[i].SetTranslation({float(i), 0, 1});
        }
        mesh.SetSkeleton(&skeleton);
        mmMatrix44 world;
        world.SetTranslationMatrix({0, 0, 10});
        mesh.SetWorldMatrix(world);
        mesh.SetModifiersDirty();
        mesh.UpdateModifiers();
        if (mshSkinMdl* skin = mesh.GetSkin())
            for (uint32_t m = 0; m < mesh.GetMaterialCount(); ++m)
                skin->Split(4, mesh.GetIndices(), mesh.GetIndexRange(m).first, mesh.GetIndexRange(m).end);
        mmPnt3<float> hit, normal;
        const mmLine ray{{0.25f, 0.25f, 20}, {0, 0, -1}};
        mesh.TestRay(hit, ray, true, &normal);
        mesh.TestRay(hit, ray, false, nullptr);
        kxString stats;
        mesh.GetStats(stats);

        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        mesh.Serialize(out, false);
    }
    // Names that were not the made data loaded empty entries: drop them so that the banks stay small.
    mgEngineBank::s_GetTriMeshBank().RemoveUnused();
    mshMorphBank::s_GetEngine().RemoveUnused();
    return 0;
}
