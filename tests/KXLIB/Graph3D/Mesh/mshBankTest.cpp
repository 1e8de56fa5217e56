// The triangle-mesh bank (sharing by file name across folders, numbered unique loads, failed files
// stored empty) and the load parameters (the process-wide unique-shaders switch, replacement names).
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
// A one-triangle mesh file over "tri.meshdata" beside it.
void SaveTriangleMesh(const std::string& folder)
{
    // Both files go into one folder because the mesh file names its mesh data without a path.
    std::filesystem::create_directories(folder);
    mgTriMeshdata data;
    data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    data.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    data.name = "Tri";
    mshSaveData(data, (folder + "/tri.meshdata").c_str());
    mshBytes b;
    // The mesh is written field by field: version 106, three 16-bit indices, one material name,
    // one index range from 0 up to but not including 3, then the name of the mesh data.
    b.u32(106).u32(3).u16(0).u16(1).u16(2);
    b.u32(1).text("Wall.stdmat");
    b.u32(1).u32(0).u32(3);
    b.text("tri.meshdata").u32(100);
    // Ten floats: the first four are the sphere (centre 0, 0, 0 and radius 1), the other six the
    // box from 0, 0, 0 to 1, 1, 0.
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f})
        b.f32(f);
    b.u32(0).text("");
    b.Save(folder + "/x.mesh");
}

TEST(mshBank, MeshesOfOneFileNameShareOneTriangleMeshAcrossFolders)
{
    SaveTriangleMesh("BankA");
    SaveTriangleMesh("BankB");
    mshBank bank;
    std::shared_ptr<mshTriMesh> a = bank.Load(kxString("BankA/x.mesh"), false);
    // Folder and letter case both differ from the first load, yet the same object comes back,
    // because the key is the bare file name.
    std::shared_ptr<mshTriMesh> b = bank.Load(kxString("BankB/X.MESH"), false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetMaterialCount(), 1u);
    EXPECT_EQ(a->GetVertexCount(), 3u);
    EXPECT_NE(bank.Find(kxString("X.MESH")), bank.end());
    EXPECT_EQ(bank.Size(), 1u);
}

TEST(mshBank, UniqueLoadsReadPrivateCopiesUnderNumberedKeys)
{
    SaveTriangleMesh("BankU");
    mshBank bank;
    std::shared_ptr<mshTriMesh> shared = bank.Load(kxString("BankU/x.mesh"), false);
    // The counter is static, so earlier loads in the process may have moved it. Reading it here
    // lets the keys below be worked out relative to it.
    const int32_t counter = mgBank<mshTriMesh>::GetCounter();
    std::shared_ptr<mshTriMesh> first = bank.Load(kxString("BankU/x.mesh"), true);
    std::shared_ptr<mshTriMesh> second = bank.Load(kxString("BankU/x.mesh"), true);
    EXPECT_NE(first, shared);
    EXPECT_NE(first, second);
    // A unique load has mesh data of its own too, so changing its vertices cannot reach the shared
    // mesh.
    EXPECT_NE(first->GetMeshData(), shared->GetMeshData());
    for (auto [n, mesh] : {std::pair{counter + 1, first}, std::pair{counter + 2, second}})
    {
        // The number takes the place of the dot: with the counter at 4, the two loads are found
        // under "X<5>MESH" and "X<6>MESH".
        const std::string key = "X<" + std::to_string(n) + ">MESH";
        auto it = bank.Find(kxString(key.c_str()));
        ASSERT_NE(it, bank.end()) << key;
        EXPECT_EQ(it->value, mesh);
    }
    // A later shared load still answers the shared entry.
    EXPECT_EQ(bank.Load(kxString("BankU/x.mesh"), false), shared);
}

TEST(mshBank, AMissingFileIsStoredEmptyAndSharedAfterwards)
{
    kxErrorCapture errors;
    mshBank bank;
    std::shared_ptr<mshTriMesh> mesh = bank.Load(kxString("NoSuchFolder/gone.mesh"), false);
    // A failed load gives an empty mesh, not a null pointer, so callers have to look at the
    // material count to notice it.
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetMaterialCount(), 0u);
    EXPECT_EQ(bank.Load(kxString("nosuchfolder/GONE.MESH"), false), mesh);
}

TEST(mshLoadParams, TheProcessWideSwitchIsOredIntoUniqueShaders)
{
    ASSERT_TRUE(mshIsUniqueShadersForAll()); // set until the game clears it
    mshLoadParams params;
    EXPECT_TRUE(params.IsUniqueShaders());
    mshSetUniqueShadersForAll(false);
    EXPECT_FALSE(params.IsUniqueShaders());
    params.uniqueShaders = 1;
    EXPECT_TRUE(params.IsUniqueShaders());
    EXPECT_FALSE(params.IsUniqueInstance()); // the second flag answers alone
    params.SetUniqueInstance(true);
    EXPECT_TRUE(params.IsUniqueInstance());
    // Puts the process-wide switch back, since other tests in the same program expect to find it
    // set.
    mshSetUniqueShadersForAll(true);
}

TEST(mshLoadParams, ReplacementNamesAreConsumedFrontFirst)
{
    mshLoadParams params;
    EXPECT_FALSE(params.HasMaterialNames());
    kxVector<kxString> names;
    names.push_back(kxString("Red.stdmat"));
    names.push_back(kxString("Blue.stdmat"));
    // The parameters work on the caller's own vector: each pop shortens it, which is why it ends
    // up empty. The folder given here does not appear in the names handed back.
    params.SetMaterialNames(kxString("Elsewhere/"), &names);
    ASSERT_TRUE(params.HasMaterialNames());
    EXPECT_STREQ(params.GetNextMaterialName().GetText(), "Red.stdmat");
    params.PopMaterialName();
    EXPECT_STREQ(params.GetNextMaterialName().GetText(), "Blue.stdmat");
    params.PopMaterialName();
    EXPECT_FALSE(params.HasMaterialNames());
    params.PopMaterialName(); // nothing left: no effect
    EXPECT_TRUE(names.empty());
}
} // namespace
