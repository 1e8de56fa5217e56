// The statistics records of a mesh node whose mesh has shaders (made by the engine's shader bank on
// a real device, Mesa's llvmpipe): after the graphic's records, "Mesh" holds the vertex statistics
// and one record per shader with its dump.
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgStats.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <filesystem>
#include <string>

namespace
{
class sgMeshStats : public mgSquareDevice
{
protected:
    sgMeshStats() : mgSquareDevice(16) {}
};

// Two triangles over one three-vertex mesh data, one plain standard material each.
void SaveTwoMaterialMesh(const std::string& folder)
{
    // Creating the subfolder also creates the mesh folder itself, which the two files saved
    // further down need.
    std::filesystem::create_directories(folder + "/Shaders");
    for (const char* name : {"Wall.stdmat", "Roof.stdmat"})
    {
        shdStdmat material;
        kxHDFile file;
        // A failed ASSERT in this helper only returns from the helper; the test body runs on, and
        // its own checks of the loaded mesh have to stop it.
        ASSERT_TRUE(file.OpenFile(kxString((folder + "/Shaders/" + name).c_str()), "wb"));
        file.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(material.Serialize(file));
    }
    mgTriMeshdata data;
    data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    data.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    data.name = "Tri";
    mshSaveData(data, (folder + "/tri.meshdata").c_str());
    mshBytes b;
    // The 6 counts the 16-bit indices that follow: 0, 1, 2 written twice, so both triangles share
    // the same three vertices.
    b.u32(106).u32(6);
    for (int i = 0; i < 2; ++i)
        b.u16(0).u16(1).u16(2);
    b.u32(2).text("Wall.stdmat").text("Roof.stdmat");
    // Two index ranges as start and end, 0 to 3 and 3 to 6, which give each of the two materials
    // one triangle.
    b.u32(2).u32(0).u32(3).u32(3).u32(6);
    b.text("tri.meshdata").u32(100);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f})
        b.f32(f);
    b.u32(0).text("");
    b.Save(folder + "/x.mesh");
}
} // namespace

TEST_F(sgMeshStats, AMeshRecordHoldsTheVertexStatisticsAndOneRecordPerShader)
{
    SaveTwoMaterialMesh("StatsMesh");
    sgActionCtrl ctrl(41);
    sgGraphEngine engine(&ctrl);
    auto* mesh = new sgMesh;
    mesh->Load(kxString("StatsMesh/x.mesh"));
    mesh->SetParent(engine.GetRoot());
    ASSERT_NE(mesh->GetMesh(), nullptr);
    ASSERT_EQ(mesh->GetMesh()->GetShaders().size(), 2u);
    auto sink = std::make_shared<sgStats>();
    ctrl.GetStats().SetSink(sink);
    sgTraverser().Traverse(ctrl.GetStats(), *engine.GetRoot());
    ASSERT_NE(sink->GetRoot(), nullptr);
    const auto& records = sink->GetRoot()->children;
    ASSERT_FALSE(records.empty());
    // Taking the record from the end keeps the test independent of how many records the graphic
    // puts before it.
    const std::shared_ptr<sgStatsNode>& last = records.back();
    EXPECT_STREQ(last->label.GetText(), "Mesh");
    EXPECT_EQ(last->node, mesh);
    ASSERT_EQ(last->children.size(), 3u);
    EXPECT_STREQ(last->children[0]->label.GetText(), "Vertex");
    // Six indices make 2 faces, while the shared vertices count once, hence 3 and not 6.
    EXPECT_STREQ(last->children[0]->text.GetText(), "2 Faces\n3 Vertex\n");
    kxVector<kxString> dumps;
    mesh->GetMesh()->GetShaderDumps(dumps);
    // Child 0 is the vertex record, so shader record i matches dump i - 1: child 1 with dump 0,
    // child 2 with dump 1.
    for (size_t i = 1; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_STREQ(last->children[i]->label.GetText(), "Shader");
        // Without this check, two empty texts would pass the comparison below.
        EXPECT_FALSE(last->children[i]->text.IsEmpty());
        EXPECT_STREQ(last->children[i]->text.GetText(), dumps[i - 1].GetText());
        EXPECT_EQ(last->children[i]->node, mesh);
    }
}
