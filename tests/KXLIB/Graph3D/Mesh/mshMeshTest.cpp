// Mesh instances: one shared triangle mesh per file name, one shader per material from the mesh's
// own "Shaders/" folder, replacement material names, and which shaders draw in a pass.
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshMesh.h"
#include "KXLIB/Graph3D/Mesh/mshModifier.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdShaderMotion.h"
#include "KXLIB/Motion/motMovieController.h"
#include "KXLIB/Motion/motTrackRecord.h"
#include "KXLIB/Motion/motUVXForm.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Counts its draws; its flags are chosen by the loader.
class CountingShader : public shdShader
{
public:
    int32_t Begin(dispPluginList* context) override
    {
        ++begins;
        // Keeps the record the context carried during the draw, so a test can tell which mesh was
        // drawing.
        display = context->m_displayRecord;
        return 0;
    }
    bool NeedsFixedFunction() override { return false; }
    int begins = 0;
    const void* display = nullptr;
};

// Answers every material with a counting shader and records the paths and bank names it was asked.
class RecordingLoader : public shdLoader
{
public:
    RecordingLoader() : shdLoader(nullptr, kxString("")) {}
    // Called once for each shader that has to be made; the recorded paths therefore show which
    // materials were loaded and which came from the bank. A load without a description is recorded
    // with a range of 0.
    void Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t, shdLoadDesc* desc) override
    {
        paths.push_back(path.GetText());
        ranges.push_back(desc ? desc->GetIndexCount() : 0);
        auto shader = std::make_shared<CountingShader>();
        // The flags are copied when the shader is made, so a test has to set them on the loader
        // before it builds its mesh.
        shader->SetFlags(flags);
        // One pass with a stage named "Water" moved away from the plain transform.
        auto pass = std::make_shared<shdPass>();
        shdStage* stage = pass->AddStage();
        stage->SetName(kxString("Water"));
        // These values differ from the ones a default controller produces, so a test can see
        // whether the transform was overwritten.
        stage->GetTransform().m_set = 2;
        stage->GetTransform().m_offsetU = 5.0f;
        shader->AddPass(pass);
        out = shader;
    }
    // Accepts every path, so the tests need no material files on disk.
    bool CanLoad(const kxString&) override { return true; }
    std::vector<std::string> paths;
    std::vector<uint32_t> ranges;
    uint32_t flags = shdShader::PASS_OPAQUE;
};

// Counts updates and changes nothing, so a test can see when the mesh refreshes its modifiers.
class CountingModifier : public mshModifier
{
public:
    CountingModifier() : mshModifier(99) {} // neither skin nor morph
    void Update() override { ++updates; }
    int updates = 0;
};

// A mesh of `materials` triangles over one three-vertex mesh data named `dataName`, one material each.
void SaveMesh(const std::string& folder, const std::string& dataName, const std::vector<std::string>& materials)
{
    std::filesystem::create_directories(folder);
    mgTriMeshdata data;
    data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    data.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    data.name = "Tri";
    mshSaveData(data, (folder + "/" + dataName).c_str());
    mshBytes b;
    b.u32(106).u32(uint32_t(3 * materials.size()));
    // Every triangle uses the same three vertices, so the mesh data stays the same however many
    // materials are asked for.
    for (size_t i = 0; i < materials.size(); ++i)
        b.u16(0).u16(1).u16(2);
    b.u32(uint32_t(materials.size()));
    for (const auto& m : materials)
        b.text(m.c_str());
    b.u32(uint32_t(materials.size()));
    // Each material gets the three indices of its own triangle: with three materials the ranges
    // are 0 to 3, 3 to 6 and 6 to 9, the end not included.
    for (uint32_t i = 0; i < materials.size(); ++i)
        b.u32(3 * i).u32(3 * i + 3);
    b.text(dataName.c_str()).u32(100);
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f})
        b.f32(f);
    b.u32(0).text("");
    b.Save(folder + "/x.mesh");
}

class mshMeshTest : public mgSquareDevice
{
protected:
    mshMeshTest() : mgSquareDevice(16) {}
    void SetUp() override
    {
        mgSquareDevice::SetUp();
        loader = std::make_shared<RecordingLoader>();
        // The loader goes in before a test builds a mesh, because the mesh constructor already
        // asks for its shaders.
        shaders.AddLoader(loader);
    }
    void TearDown() override
    {
        // Done for every test, also one that stopped at a failed assertion, so a cleared switch
        // cannot leak into the next one.
        mshSetUniqueShadersForAll(true);
        mgSquareDevice::TearDown();
    }
    // The banks belong to the fixture and the meshes are locals of the test body, so each mesh is
    // gone before the banks it was given pointers to.
    shdBank shaders{nullptr};
    mshBank meshes;
    std::shared_ptr<RecordingLoader> loader;
};
} // namespace

TEST_F(mshMeshTest, MeshesOfOneFileNameShareTheTriangleMeshButTakeShadersFromTheirOwnFolder)
{
    SaveMesh("MeshA", "tri.meshdata", {"Wall.stdmat"});
    SaveMesh("MeshB", "tri.meshdata", {"Wall.stdmat"});
    mshLoadParams params;
    mshMesh a(kxString("MeshA/x.mesh"), &shaders, &meshes, params);
    mshMesh b(kxString("MeshB/X.MESH"), &shaders, &meshes, params);
    EXPECT_EQ(a.GetTriMesh(), b.GetTriMesh());
    // One triangle mesh but two shader loads: the folder comes from the path each instance was
    // opened with, not from the shared mesh. The paths arrive in upper case.
    ASSERT_EQ(loader->paths.size(), 2u);
    EXPECT_EQ(loader->paths[0], "MESHA/SHADERS/WALL.STDMAT");
    EXPECT_EQ(loader->paths[1], "MESHB/SHADERS/WALL.STDMAT");
    // The unique-shaders switch starts set: each mesh has a shader of its own.
    ASSERT_EQ(a.GetShaders().size(), 1u);
    ASSERT_EQ(b.GetShaders().size(), 1u);
    EXPECT_NE(a.GetShaders()[0], b.GetShaders()[0]);
    // The mask is taken from the flags of the mesh's shaders, here the loader's default.
    EXPECT_EQ(a.GetPassMask(), uint32_t(shdShader::PASS_OPAQUE));
    EXPECT_FALSE(a.NeedsFixedFunction());
}

TEST_F(mshMeshTest, SharedShadersAreKeyedByMaterialFileAndBankName)
{
    // Has to come before the meshes are built, since the choice between shared and own shaders is
    // made while they load.
    mshSetUniqueShadersForAll(false);
    SaveMesh("MeshHouse", "house.meshdata", {"Wall.stdmat"});
    mshLoadParams params;
    mshMesh a(kxString("MeshHouse/x.mesh"), &shaders, &meshes, params);
    mshMesh b(kxString("MeshHouse/x.mesh"), &shaders, &meshes, params);
    // The key joins the material file in upper case, "Main0" and the mesh data's name as written.
    // The folder is not part of it.
    auto found = shaders.Find(kxString("WALL.STDMATMain0house.meshdata"));
    ASSERT_NE(found, shaders.end());
    ASSERT_EQ(a.GetShaders().size(), 1u);
    EXPECT_EQ(found->value, a.GetShaders()[0]);
    EXPECT_EQ(a.GetShaders()[0], b.GetShaders()[0]);
    // The second mesh found its shader in the bank, so the loader was asked only once.
    EXPECT_EQ(loader->paths.size(), 1u);
}

TEST_F(mshMeshTest, ReplacementNamesRenameMaterialsFrontFirstForOneLoad)
{
    SaveMesh("MeshNames", "tri.meshdata", {"Wall.stdmat", "Roof.stdmat", "Door.stdmat"});
    kxVector<kxString> names;
    names.push_back(kxString("Red.stdmat"));
    names.push_back(kxString("Blue.stdmat"));
    mshLoadParams params;
    params.SetMaterialNames(kxString("Elsewhere"), &names);
    mshMesh mesh(kxString("MeshNames/x.mesh"), &shaders, &meshes, params);
    // Two names for three materials: the first two are replaced in order and the third keeps its
    // own. The folder passed with the names is not used in the path; the mesh's own "Shaders/"
    // folder is.
    EXPECT_EQ(loader->paths, (std::vector<std::string>{"MESHNAMES/SHADERS/RED.STDMAT", "MESHNAMES/SHADERS/BLUE.STDMAT",
                                                       "MESHNAMES/SHADERS/DOOR.STDMAT"}));
    // Each shader is told the index count of its own material, 3 for one triangle, and not the 9
    // of the whole mesh.
    EXPECT_EQ(loader->ranges, (std::vector<uint32_t>{3, 3, 3}));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(params.HasMaterialNames());
    EXPECT_EQ(mesh.GetShaders().size(), 3u);
}

TEST_F(mshMeshTest, SurplusReplacementNamesStayWithTheCaller)
{
    SaveMesh("MeshSurplus", "tri.meshdata", {"Wall.stdmat"});
    kxVector<kxString> names;
    names.push_back(kxString("Red.stdmat"));
    names.push_back(kxString("Blue.stdmat"));
    mshLoadParams params;
    params.SetMaterialNames(kxString(""), &names);
    mshMesh mesh(kxString("MeshSurplus/x.mesh"), &shaders, &meshes, params);
    // One material takes one name from the front, and what is left remains in the caller's vector.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0].GetText(), "Blue.stdmat");
    // The parameters let go of the list after the load even though a name is left, so a second
    // mesh built with them would keep its own material names.
    EXPECT_FALSE(params.HasMaterialNames());
}

// Material names of a mesh file are files of its "Shaders" folder: one that is absolute or climbs
// above the data folder is refused with a report and its material left undrawn.
TEST_F(mshMeshTest, MaterialNamesLeavingTheDataFolderAreRefused)
{
    // The material folder lies two levels down, "MeshEscape/Shaders", so three steps up end one
    // level above the start. The second name is absolute, and the third is an ordinary one that
    // must still load.
    SaveMesh("MeshEscape", "tri.meshdata", {"../../../Outside.stdmat", "/etc/passwd", "Wall.stdmat"});
    kxErrorCapture capture({kxERR_FILE});
    mshLoadParams params;
    mshMesh mesh(kxString("MeshEscape/x.mesh"), &shaders, &meshes, params);
    // The refused names never reach the loader; the check is made before a shader is asked for.
    EXPECT_EQ(loader->paths, (std::vector<std::string>{"MESHESCAPE/SHADERS/WALL.STDMAT"}));
    // A refused material leaves no empty slot behind, so after a refusal a shader's index is no
    // longer the index of its material.
    EXPECT_EQ(mesh.GetShaders().size(), 1u);
    EXPECT_EQ(capture.Texts(kxERR_FILE).size(), 2u);
}

TEST_F(mshMeshTest, AMissingMeshFileHasNoShadersAndNeverDraws)
{
    mshLoadParams params;
    // The constructor succeeds without a file, so the object exists and its other calls have to
    // cope with having no shaders.
    mshMesh mesh(kxString("MeshNowhere/none.mesh"), &shaders, &meshes, params);
    EXPECT_TRUE(mesh.GetShaders().empty());
    EXPECT_EQ(mesh.GetPassMask(), 0u);
    dispPluginList context;
    // With no shaders the draw has nothing to do; the test is that it returns normally.
    mesh.Draw(context, mmMatrix44());
    EXPECT_TRUE(loader->paths.empty());
}

TEST_F(mshMeshTest, OnlyShadersOfThePassDrawAndOnlyTheyRefreshTheModifiers)
{
    SaveMesh("MeshPass", "tri.meshdata", {"Glass.stdmat", "Glass2.stdmat"});
    // Set before the mesh is built, because the shaders take their flags while loading.
    loader->flags = shdShader::PASS_ALPHA;
    mshLoadParams params;
    mshMesh mesh(kxString("MeshPass/x.mesh"), &shaders, &meshes, params);
    auto modifier = std::make_shared<CountingModifier>();
    mesh.GetTriMesh()->AddModifier(modifier);
    ASSERT_EQ(mesh.GetShaders().size(), 2u);
    // The cast holds because the fixture's only loader makes nothing but counting shaders.
    auto* first = static_cast<CountingShader*>(mesh.GetShaders()[0].get());
    auto* second = static_cast<CountingShader*>(mesh.GetShaders()[1].get());

    dispPluginList context;
    // Both shaders belong to the alpha pass, so in the opaque pass neither is begun, and the
    // modifiers are not updated for a draw that shows nothing.
    context.m_passId = shdShader::PASS_OPAQUE;
    mesh.Draw(context, mmMatrix44());
    EXPECT_EQ(first->begins + second->begins, 0);
    EXPECT_EQ(modifier->updates, 0);

    context.m_passId = shdShader::PASS_ALPHA;
    mesh.Draw(context, mmMatrix44());
    EXPECT_EQ(first->begins, 1);
    EXPECT_EQ(second->begins, 1);
    EXPECT_EQ(modifier->updates, 1); // once per draw, not once per shader
    // Every instance draws with a display record of its own, which the context carries to the
    // shader.
    EXPECT_EQ(first->display, &mesh.GetDisplayRecord());
}

TEST_F(mshMeshTest, TextureControllersBindToTheStagesOfTheirMapName)
{
    SaveMesh("MeshMotion", "tri.meshdata", {"Water.stdmat"});
    mshLoadParams params;
    mshMesh mesh(kxString("MeshMotion/x.mesh"), &shaders, &meshes, params);
    ASSERT_EQ(mesh.GetShaders().size(), 1u);
    // This is the "Water" stage set up by the loader, still with set 2 and offset 5.
    shdStage* stage = mesh.GetShaders()[0]->GetPass(0)->GetStage(0);

    // Kinds other than 5 and 7 bind nothing; a map name of no stage binds nothing.
    mesh.SetController(std::make_shared<motMovieController>());
    motUVXFormRecord elsewhere;
    elsewhere.mapName = "Sky";
    auto sky = std::make_shared<motUVXForm>();
    sky->Fill(elsewhere);
    mesh.SetController(sky);
    // The motion object exists once a controller has been offered, even when nothing was bound, so
    // its presence does not mean that the mesh is animated.
    ASSERT_NE(mesh.GetShaderMotion(), nullptr);
    EXPECT_TRUE(mesh.GetShaderMotion()->GetBindings().empty());

    motUVXFormRecord record;
    record.mapName = "WATER"; // stage names match whatever their case
    auto form = std::make_shared<motUVXForm>();
    form->Fill(record);
    mesh.SetController(form);
    ASSERT_EQ(mesh.GetShaderMotion()->GetBindings().size(), 1u);
    // Binding alone is not relied on to change the stage; the controller's values are written when
    // it is evaluated.
    mesh.EvalController();
    const shdUVTransform& t = stage->GetTransform();
    // The set has gone from 2 to 1 and the offset from 5 to 0, so the values left by the loader
    // were replaced with those of a record that sets only its map name.
    EXPECT_EQ(t.m_set, 1);
    EXPECT_EQ(t.m_offsetU, 0.0f);
    EXPECT_EQ(t.m_tilingU, 1.0f);
    EXPECT_EQ(t.m_tilingV, 1.0f);

    // A second controller of the same map replaces the first in the existing binding.
    auto again = std::make_shared<motUVXForm>();
    again->Fill(record);
    mesh.SetController(again);
    // Still one binding. If the second controller were added beside the first, both would write to
    // the same stage and the result would depend on their order.
    ASSERT_EQ(mesh.GetShaderMotion()->GetBindings().size(), 1u);
    EXPECT_EQ(mesh.GetShaderMotion()->GetBindings()[0].transform, again);

    // Clearing drops the bindings but keeps the motion object, which the next line still reads.
    mesh.ClearController();
    EXPECT_TRUE(mesh.GetShaderMotion()->GetBindings().empty());
}
