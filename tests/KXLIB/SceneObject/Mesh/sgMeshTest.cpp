// The mesh node on a real device: loading, culling, picking of its triangles, bone matrices, the
// lights it hands the device, and the profiler scopes of loading and drawing.
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"
#include "KXLIB/Graph3D/Shader/shdStdmat.h"
#include "KXLIB/Motion/motController.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/math/mmFrustum.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgSquareDeviceFixture.h"
#include "tests/KXLIB/Graph3D/Mesh/mshTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Counts its draws in a pass of the flags its loader gives it.
class CountingShader : public shdShader
{
public:
    int32_t Begin(dispPluginList*) override
    {
        // The count is read through the raw pointers in CountingLoader::made. Nothing is set up on
        // the device here, so a draw with this shader only leaves a number behind.
        ++begins;
        return 0;
    }
    bool NeedsFixedFunction() override { return false; }
    int begins = 0;
};

// While active, it answers each material with a new CountingShader and notes the requested path,
// so a test can compare both the lookup path and the number of draws with what it expects.
class CountingLoader : public shdLoader
{
public:
    CountingLoader() : shdLoader(nullptr, kxString("")) {}
    void Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t, shdLoadDesc*) override
    {
        // Leaves out as it was, so no shader and no path is recorded while the loader is switched
        // off.
        if (!active)
            return;
        paths.push_back(path.GetText());
        auto shader = std::make_shared<CountingShader>();
        shader->SetFlags(shdShader::PASS_OPAQUE);
        made.push_back(shader.get());
        out = shader;
    }
    bool CanLoad(const kxString&) override { return active; }
    bool active = true; // off: materials go to the bank's standard-material loader
    std::vector<std::string> paths;
    // Non-owning: after Load returns, only the holder of out keeps the shader alive. An entry may
    // be read only while the mesh that received the shader still exists.
    std::vector<CountingShader*> made;
};

// A controller of a fixed kind and value (kind 6: visibility).
class FixedController : public motController
{
public:
    // The value never changes, because Eval does nothing. For the visibility kind, 0 hides the
    // node and 1 shows it, once the node's EvalController has run.
    FixedController(uint32_t kind, float value) : motController(kind), m_value(value) {}
    void Eval(bool) override {}
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return 0.0f; }
    float GetEndFrame() const override { return 0.0f; }
    float GetValue() const override { return m_value; }

private:
    float m_value;
};

// A 100 x 100 square in the z = 0 plane, facing +z, one material; bounds as given (the box from
// (0, 0, 0) to (100, 100, 0) and the sphere around it unless told otherwise). With bones, vertex i
// moves with bone i % bones.
struct QuadMesh
{
    std::string file = "Mesh/quad.mesh";
    std::string data = "quad.meshdata";
    // Half the square's diagonal is about 70.7, so 71 just encloses it. A larger radius lets the
    // sphere reach places the box does not.
    float sphereRadius = 71.0f;
    // With 0 no skin modifier is added, and the mesh is a plain rigid square.
    uint32_t bones = 0;

    // Writes two files into one folder: the vertex data first, then the mesh, which refers to that
    // data only by its bare name. Paths are relative, so they land under the working directory.
    void Save() const
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        auto quad = std::make_shared<mgTriMeshdata>();
        quad->positions = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}};
        quad->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        quad->name = "Quad";
        mshSaveData(*quad, (std::filesystem::path(file).parent_path() / data).string().c_str());

        mshTriMesh mesh;
        // Both triangles run counter-clockwise seen from +z, matching the normals: 0, 1, 2 is the
        // half at the origin and 2, 1, 3 the opposite half. They share the diagonal x + y = 100.
        mesh.GetIndices() = {0, 1, 2, 2, 1, 3};
        mesh.AddMaterial(kxString("Wall.stdmat"), {0, 3}, {0, 6});
        mesh.GetBankName() = data.c_str();
        mesh.SetBoundingSphere(mmSphere({50, 50, 0}, sphereRadius));
        mesh.SetBoundingBox(mmAABB(0, 0, 0, 100, 100, 0));
        mesh.SetMeshData(quad);
        if (bones)
        {
            // Bind matrices and bind shape are identity and each offset equals the vertex
            // position, so bones at identity reproduce the plain square. A bone shifted by 10 in x
            // carries its vertices from x to x + 10.
            auto skin = std::make_shared<mshSkinMdl>();
            skin->GetBones().resize(bones);
            for (uint32_t b = 0; b < bones; ++b)
            {
                skin->GetBones()[b].name = ("Bone" + std::to_string(b)).c_str();
                skin->GetBones()[b].bindMatrix.SetIdentity();
            }
            mmMatrix44 identity;
            identity.SetIdentity();
            skin->SetBindShapeMatrix(identity);
            skin->GetVertices().resize(4);
            for (uint32_t v = 0; v < 4; ++v)
            {
                skin->GetVertices()[v].influences.resize(1);
                // With two bones, vertices 0 and 2 follow bone 0 and vertices 1 and 3 follow bone
                // 1. The full weight on one bone makes the skinned position easy to predict.
                skin->GetVertices()[v].influences[0].bone = v % bones;
                skin->GetVertices()[v].influences[0].weight = 1.0f;
                skin->GetVertices()[v].influences[0].offset = quad->positions[v];
            }
            mesh.AddModifier(skin);
        }
        kxFile out(kxString(file.c_str()), "wb");
        // A fatal assertion needs a function returning void, and it leaves only Save: the calling
        // test carries on after a failure here.
        ASSERT_TRUE(mesh.Serialize(out, false));
    }
};

mmMatrix44 Translation(float x, float y, float z)
{
    mmMatrix44 m;
    m.SetTranslationMatrix(mmPnt3<float>(x, y, z));
    return m;
}

// Camera at the origin looking down -z, 90 degrees both ways, near 10, far 10 000.
mmFrustum LookingDownMinusZ()
{
    mmFrustum f;
    f.eye = mmPnt3<float>(0, 0, 0);
    f.direction = mmPnt3<float>(0, 0, -1);
    f.nearDist = 10;
    f.farDist = 10000;
    // The side normals are unit vectors at 45 degrees that point out of the view. For the first,
    // (0, y, -d) gives h * (y - d): negative, hence inside, while y is less than d. So (0, 50,
    // -500) is inside and (0, 600, -500) is outside.
    const float h = std::sqrt(0.5f);
    f.sideNormal[0] = mmPnt3<float>(0, h, h);
    f.sideNormal[1] = mmPnt3<float>(0, -h, h);
    f.sideNormal[2] = mmPnt3<float>(h, 0, h);
    f.sideNormal[3] = mmPnt3<float>(-h, 0, h);
    // Called last, after the eye, direction, distances and normals it can draw on have been set.
    f.UpdateAnchors();
    return f;
}

// Searches depth first below node: a child is compared, then its whole subtree, then its next
// sibling. The start node itself is not compared, and null means that no descendant has exactly
// this name.
const proBase* FindScope(const proBase* node, const char* name)
{
    for (const proBase* child = node->GetFirstChild(); child; child = child->GetNextSibling())
    {
        if (std::strcmp(child->GetName(), name) == 0)
            return child;
        if (const proBase* found = FindScope(child, name))
            return found;
    }
    return nullptr;
}

// Shared setup for the tests: a small render device, a counting shader loader in the engine's
// bank, and owned nodes. Tests reach the loader and the nodes through the members, and the
// traversal actions through ctrl.
class sgMeshTest : public mgSquareDevice
{
protected:
    // With a size of 16, Pixel(8, 8) reads the middle of the picture.
    sgMeshTest() : mgSquareDevice(16) {}
    void SetUp() override
    {
        // The base comes first because it provides m_engine, whose shader bank is used two lines
        // below.
        mgSquareDevice::SetUp();
        loader = std::make_shared<CountingLoader>();
        m_engine->GetEngineBank()->GetShaderBank().AddLoader(loader);
    }
    void TearDown() override
    {
        // The order matters. Destroying the nodes releases their meshes, so the mesh bank, which
        // outlives a single test, can then drop them. Otherwise a later test using the same file
        // name could be served the old mesh. The device goes last, after the objects that used it.
        nodes.clear();
        mshBank::s_GetEngine().RemoveUnused();
        mgSquareDevice::TearDown();
    }
    // A mesh node of the file, owned by the test.
    sgMesh* Mesh(const QuadMesh& file)
    {
        // The files must be on disk before Load reads them.
        file.Save();
        nodes.push_back(std::make_unique<sgMesh>());
        // The pointer stays valid when nodes grows, because the vector moves only the owning
        // pointers. It ends with TearDown, or earlier if the test takes the entry out.
        sgMesh* mesh = static_cast<sgMesh*>(nodes.back().get());
        mesh->Load(kxString(file.file.c_str()));
        return mesh;
    }
    // A square mesh with a white standard material (no ambient, no maps) in its "Shaders" folder.
    std::string SaveWhiteQuad(const std::string& path)
    {
        QuadMesh file;
        file.file = path;
        file.Save();
        // The mesh names its material plain "Wall.stdmat", and loading looks for it in the
        // "Shaders" folder beside the mesh, so the material has to be saved under exactly this
        // name.
        const std::filesystem::path shaders = std::filesystem::path(path).parent_path() / "Shaders";
        std::filesystem::create_directories(shaders);
        shdStdmat white;
        kxFile out(kxString((shaders / "Wall.stdmat").string().c_str()), "wb");
        // A non-fatal check, since a fatal one cannot be used in a function that returns a value.
        EXPECT_TRUE(white.Serialize(out));
        return path;
    }
    // The device's camera 3 m above the square's middle, looking down.
    mgCamera LookDownOnTheSquare()
    {
        mgCamera camera;
        camera.position = mmPnt3<float>(50, 50, 300);
        camera.target = mmPnt3<float>(50, 50, 0);
        camera.up = mmPnt3<float>(0, 1, 0);
        camera.SetProjection(1.0f, 1.0f, 10.0f, 10000.0f);
        // Puts the camera on the device. The returned copy is needed only by callers that want its
        // frustum.
        camera.Apply();
        return camera;
    }
    // Id 1 is the opaque pass, in which a CountingShader is drawn. Id 2 serves as a pass that does
    // not match it.
    dispPluginList Pass(uint32_t id)
    {
        dispPluginList context;
        context.m_passId = id;
        return context;
    }

    std::shared_ptr<CountingLoader> loader;
    std::vector<std::unique_ptr<sgNode>> nodes;
    sgActionCtrl ctrl{29};
};
} // namespace

TEST_F(sgMeshTest, LoadingTakesThePathAsNameTheMeshBoundsAndOneShaderPerMaterial)
{
    QuadMesh file;
    // 80 is more than the geometry needs (about 70.7), so finding it again shows that the radius
    // comes from the file and is not computed from the vertices.
    file.sphereRadius = 80.0f;
    sgMesh* mesh = Mesh(file);
    EXPECT_STREQ(mesh->GetName().GetText(), "Mesh/quad.mesh");
    EXPECT_STREQ(mesh->GetClassName(), "sgMesh");
    EXPECT_TRUE(mesh->IsKindOf(sgCLASS_MESH) && mesh->IsKindOf(sgCLASS_GRAPHIC) && mesh->IsKindOf(sgCLASS_NODE));
    EXPECT_FALSE(mesh->IsKindOf(sgCLASS_ACTOR));
    EXPECT_TRUE(mesh->IsRenderable());
    EXPECT_EQ(mesh->GetBoundingSphere().radius, 80.0f);
    EXPECT_EQ(mesh->GetBoundingSphere().centre.x, 50.0f);
    EXPECT_EQ(mesh->GetBoundingBox().max.y, 100.0f);
    EXPECT_EQ(mesh->GetMaterialCount(), 1u);
    ASSERT_EQ(loader->paths.size(), 1u);
    // The requested path is in upper case and has the "Shaders" folder inserted between the mesh's
    // folder and the material name.
    EXPECT_EQ(loader->paths[0], "MESH/SHADERS/WALL.STDMAT");
    // Compares addresses: the node hands out the record of its mesh, not one of its own.
    EXPECT_EQ(mesh->GetDisplayState(), &mesh->GetMesh()->GetDisplayRecord());

    kxString faces;
    kxVector<kxString> dumps;
    mesh->GetStats(faces, dumps);
    // Six indices make the two faces, and the four vertices are shared between them.
    EXPECT_STREQ(faces.GetText(), "2 Faces\n4 Vertex\n");
    EXPECT_EQ(dumps.size(), 1u);

    // Drawn in its shader's pass when in view, never out of view or in another pass.
    dispPluginList opaque = Pass(1), alpha = Pass(2);
    // A new node starts out of view, so this draw must not reach the shader. Of the three draws
    // here, only the last has both the view flag and the right pass, hence a count of 1.
    mesh->Draw(opaque);
    EXPECT_EQ(loader->made[0]->begins, 0);
    mesh->SetInView(true);
    mesh->Draw(alpha);
    mesh->Draw(opaque);
    EXPECT_EQ(loader->made[0]->begins, 1);
}

TEST_F(sgMeshTest, ANodeWithoutMeshDrawsSkinsAndPicksNothing)
{
    sgMesh empty;
    // Put in view so that the absent mesh is the only thing left to stop the draw.
    empty.SetInView(true);
    dispPluginList context = Pass(1);
    empty.Draw(context);
    empty.UpdateSkin();
    EXPECT_EQ(empty.GetBoneCount(), 0u);
    EXPECT_FALSE(empty.HasSkin());
    EXPECT_FALSE(empty.HasMorph());
    EXPECT_EQ(empty.GetMaterialCount(), 0u);
    EXPECT_TRUE(empty.GetBoneName(0).IsEmpty());
    // Even without a mesh the display state is not null, so callers can read it unchecked.
    ASSERT_NE(empty.GetDisplayState(), nullptr);
    EXPECT_EQ(empty.GetDisplayState()->selectionColour, 0xFF000000u);
    uint32_t result = 0;
    sgMeshHit hit;
    // The return value is true although nothing was hit. A hit shows in result and hit.found, so
    // the return value must not be read as one.
    EXPECT_TRUE(sgMesh::ActionPicking(empty, mmLine{{0, 0, 100}, {0, 0, -1}}, result, hit));
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(hit.found);

    // A missing file gives an empty mesh that never draws.
    kxErrorCapture capture({kxERR_ASSERT});
    sgMesh missing;
    missing.Load(kxString("Mesh/nothere.mesh"));
    EXPECT_EQ(missing.GetMaterialCount(), 0u);
    // The mesh object exists even though its file does not, but a mask of 0 matches no pass.
    EXPECT_EQ(missing.GetMesh()->GetPassMask(), 0u);
}

TEST_F(sgMeshTest, CullingTestsTheWorldSphereThenTheWorldBoxAndSkipsHiddenNodes)
{
    // The shift of -50, -50 puts the square's centre on the view axis. In the third case the
    // sphere around z = 300 reaches down to z = -700, past the near plane at z = -10, while the
    // flat box stays at z = 300. answer is false only for the hidden node: being out of view does
    // not stop the traversal.
    const struct
    {
        const char* what;
        mmPnt3<float> at;
        float sphereRadius;
        bool hidden;
        bool answer, inView;
    } cases[] = {
        {"ahead of the camera", {-50, -50, -500}, 71, false, true, true},
        {"behind the camera", {-50, -50, 500}, 71, false, true, false},
        {"sphere reaches the view, box behind the near plane", {-50, -50, 300}, 1000, false, true, false},
        {"hidden by its visibility controller", {-50, -50, -500}, 71, true, false, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        QuadMesh file;
        file.file = "Cull/quad" + std::to_string(n++) + ".mesh"; // the bank keys meshes by file name
        file.sphereRadius = c.sphereRadius;
        sgMesh* mesh = Mesh(file);
        mesh->SetLocalMatrix(Translation(c.at.x, c.at.y, c.at.z));
        mesh->SetInView(true); // rewritten by every culling
        if (c.hidden)
        {
            mesh->SetController(std::make_shared<FixedController>(motCONTROLLER_VISIBILITY, 0.0f));
            // Setting the controller is not enough: its value takes effect on the node when
            // EvalController runs.
            mesh->EvalController();
        }
        ctrl.GetCulling().SetFrustum(LookingDownMinusZ());
        EXPECT_EQ(ctrl.GetCulling().Action(*mesh), c.answer);
        EXPECT_EQ(mesh->IsInView(), c.inView);
    }
}

TEST_F(sgMeshTest, AHiddenMeshIsNotCulledIntoViewNorPicked)
{
    sgMesh* mesh = Mesh(QuadMesh());
    mesh->SetLocalMatrix(Translation(-50, -50, -500));
    // Handed to its parent by SetParent, so it is not added to nodes and the test does not delete
    // it.
    auto* child = new sgMesh;
    child->SetParent(mesh);
    mesh->SetController(std::make_shared<FixedController>(motCONTROLLER_VISIBILITY, 0.0f));
    mesh->EvalController();
    ASSERT_TRUE(mesh->IsHiddenByController());

    ctrl.GetCulling().SetFrustum(LookingDownMinusZ());
    sgTraverser().Traverse(ctrl.GetCulling(), *mesh);
    EXPECT_FALSE(mesh->IsInView());
    EXPECT_FALSE(child->IsInView()) << "the subtree of a hidden mesh is not culled";

    sgActionPicking& picking = ctrl.GetPicking();
    // After the shift to (-50, -50, -500) this ray would meet the square at its local point (50,
    // 50, 0), so only the hidden state can explain the miss.
    picking.SetRay(mmPnt3<float>(0, 0, 0), mmPnt3<float>(0, 0, -1));
    sgTraverser().Traverse(picking, *mesh);
    EXPECT_TRUE(picking.GetHitNodes().empty());
    EXPECT_EQ(picking.GetNearest(), nullptr);

    // Shown again, the same ray hits its middle.
    mesh->ClearController();
    mesh->SetController(std::make_shared<FixedController>(motCONTROLLER_VISIBILITY, 1.0f));
    mesh->EvalController();
    // The in-view flag is rewritten only when culling runs again; showing the node does not touch
    // it here.
    sgTraverser().Traverse(ctrl.GetCulling(), *mesh);
    EXPECT_TRUE(mesh->IsInView());
    picking.SetRay(mmPnt3<float>(0, 0, 0), mmPnt3<float>(0, 0, -1));
    sgTraverser().Traverse(picking, *mesh);
    EXPECT_EQ(picking.GetNearest(), mesh);
}

TEST_F(sgMeshTest, PickingTestsTheTrianglesInTheMeshsOwnSpace)
{
    mmMatrix44 turned;
    turned.SetRotationZ(float(M_PI / 2));
    turned.SetTranslation(mmPnt3<float>(1000, 0, 0));
    // The square's centre is (50, 50, 0). An origin at x = 110 passes 60 from it, inside the
    // radius of 71 but beyond the edge at x = 100, so only the triangle test can reject it. The
    // origin (500, 500) is about 636 away and fails at the sphere. The point (25, 50) lies well
    // inside the first triangle, since 25 + 50 is less than 100.
    const struct
    {
        const char* what;
        mmMatrix44 world;
        mmPnt3<float> localOrigin; // the ray starts here (in the mesh's space) and runs down -z
        bool hit;
    } cases[] = {
        {"straight down on the square", Translation(0, 0, 0), {25, 50, 100}, true},
        {"on a moved and turned square", turned, {25, 50, 100}, true},
        {"through the sphere beside the square", Translation(0, 0, 0), {110, 50, 100}, false},
        {"far from the sphere", Translation(0, 0, 0), {500, 500, 100}, false},
    };
    sgMesh* mesh = Mesh(QuadMesh());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        mesh->SetLocalMatrix(c.world);
        mmPnt3<float> origin, below;
        mmTransformPoint(origin, c.world, c.localOrigin);
        // A second point one unit further along the ray is transformed too. Subtracting the two
        // world points cancels the translation, which leaves a direction that is only rotated.
        mmTransformPoint(below, c.world, c.localOrigin - mmPnt3<float>(0, 0, 1));
        sgActionPicking& picking = ctrl.GetPicking();
        // The same picking action serves all cases, so hits from the one before must be dropped
        // first.
        picking.Clear();
        picking.SetRay(origin, below - origin);
        // No culling has run on this mesh and nobody put it in view, so picking works without the
        // in-view flag.
        sgTraverser().Traverse(picking, *mesh);
        if (!c.hit)
        {
            EXPECT_TRUE(picking.GetHitNodes().empty());
            EXPECT_TRUE(picking.GetHitPoints().empty());
            continue;
        }
        ASSERT_EQ(picking.GetHitNodes().size(), 1u);
        EXPECT_EQ(picking.GetNearest(), mesh);
        ASSERT_EQ(picking.GetHitPoints().size(), 1u);
        const mmPnt3<float>& point = picking.GetHitPoints()[0];
        // Hit points are in the mesh's own space: even for the square moved by 1000, x is compared
        // with the local origin. The ray runs along local z, so x and y stay the same and z ends
        // at the plane.
        EXPECT_NEAR(point.x, c.localOrigin.x, 1e-3f);
        EXPECT_NEAR(point.y, c.localOrigin.y, 1e-3f);
        EXPECT_NEAR(point.z, 0.0f, 1e-3f);
        EXPECT_GT(picking.GetHitNormals()[0].z, 0.0f);
    }

    // Called for a group's children, a miss leaves the group's result word as it was.
    uint32_t result = 0x10;
    sgMeshHit hit;
    mesh->SetLocalMatrix(Translation(0, 0, 0));
    EXPECT_TRUE(sgMesh::ActionPickingWithoutCullingCheck(*mesh, mmLine{{110, 50, 100}, {0, 0, -1}}, result, hit));
    EXPECT_EQ(result, 0x10u);
    EXPECT_FALSE(hit.found);
    // A hit adds bit 0x02 and keeps the bits already there: 0x10 | 0x02 = 0x12.
    EXPECT_TRUE(sgMesh::ActionPickingWithoutCullingCheck(*mesh, mmLine{{10, 10, 100}, {0, 0, -1}}, result, hit));
    EXPECT_EQ(result, 0x12u);
    EXPECT_TRUE(hit.found);
}

TEST_F(sgMeshTest, BoneMatricesFollowTheirNodesInTheOpaquePassOnly)
{
    QuadMesh file;
    file.file = "Skin/skin.mesh";
    file.bones = 2;
    sgMesh* mesh = Mesh(file);
    ASSERT_TRUE(mesh->HasSkin());
    ASSERT_EQ(mesh->GetBoneCount(), 2u);
    EXPECT_STREQ(mesh->GetBoneName(1).GetText(), "Bone1");
    EXPECT_TRUE(mesh->GetBoneName(2).IsEmpty());

    {
        kxErrorCapture capture({kxERR_WARNING});
        sgNode stray;
        // With two bones the valid indices are 0 and 1, so 2 is the first one out of range. As the
        // call is ignored, stray may die at the end of this block without leaving a pointer
        // behind.
        mesh->SetBoneNode(2, &stray);
        EXPECT_EQ(capture.Texts(kxERR_WARNING).size(), 1u) << "an index beyond the bones is reported";
        EXPECT_TRUE(mesh->GetBoneNodes().empty()) << "and ignored";
    }

    nodes.push_back(std::make_unique<sgNode>());
    sgNode* bone = nodes.back().get();
    bone->SetLocalMatrix(Translation(10, 0, 0));
    // Binding a single bone already sizes the matrices for all bones of the skin, with the unbound
    // ones at identity.
    mesh->SetBoneNode(0, bone);
    ASSERT_EQ(mesh->GetBoneMatrices().size(), 2u);
    mmMatrix44 identity;
    identity.SetIdentity();
    EXPECT_FALSE(mesh->GetBoneMatrices()[1] != identity) << "a bone without node stays identity";

    mshSkinMdl* skin = mesh->GetMesh()->GetTriMesh()->GetSkin();
    dispPluginList opaque = Pass(1), alpha = Pass(2);
    mesh->Draw(opaque);
    EXPECT_EQ(skin->GetSkeleton(), nullptr) << "out of view nothing is refreshed";
    mesh->SetInView(true);
    mesh->Draw(opaque);
    // The fourth row of a matrix holds the translation, so element [3][0] is the bone's x.
    EXPECT_EQ(mesh->GetBoneMatrices()[0].m[3][0], 10.0f);
    EXPECT_FALSE(mesh->GetBoneMatrices()[1] != identity);
    // The skin points at the node's own matrices and holds no copy, so the node has to detach
    // itself before it dies.
    EXPECT_EQ(skin->GetSkeleton(), &mesh->GetBoneMatrices());
    // The skinned vertex 0 (on bone 0) has moved with the bone.
    EXPECT_NEAR(mesh->GetMesh()->GetMeshData()->positions[0].x, 10.0f, 1e-3f);

    // The bone moves between draws. The draw in pass 2 still sees x = 10, and only the next draw
    // in pass 1 fetches 20, so the passes of one frame share one pose.
    bone->SetLocalMatrix(Translation(20, 0, 0));
    mesh->Draw(alpha);
    EXPECT_EQ(mesh->GetBoneMatrices()[0].m[3][0], 10.0f) << "pass 2 keeps the matrices of pass 1";
    mesh->Draw(opaque);
    EXPECT_EQ(mesh->GetBoneMatrices()[0].m[3][0], 20.0f);
}

TEST_F(sgMeshTest, AnActorBindsItsSkinsBonesToTheLastNodeOfEachExactName)
{
    QuadMesh file;
    file.file = "ActorSkin/skin.mesh";
    file.bones = 3; // "Bone0", "Bone1", "Bone2"
    sgMesh* mesh = Mesh(file);
    // Mesh put the node last in nodes. Ownership is released before the entry is removed, because
    // pop_back on a filled pointer would delete the mesh.
    nodes.back().release(); // the actor takes it
    nodes.pop_back();
    nodes.push_back(std::make_unique<sgActor>());
    auto* actor = static_cast<sgActor*>(nodes.back().get());
    mesh->SetParent(actor);
    auto add = [](sgINode* parent, const char* name) {
        auto* node = new sgNode;
        node->SetName(kxString(name));
        node->SetParent(parent);
        return node;
    };
    add(actor, "Bone0");
    // A second "Bone0", one level deeper and added later than the first. Two candidates of the
    // same name show which of them the binding takes.
    sgNode* lastBone0 = add(add(actor, "Spine"), "Bone0");
    add(actor, "bone1"); // another name: case counts
    // All nodes are attached before the map is built, and the skins are bound after it.
    actor->BuildChildMap();
    actor->BuildSkinInfos();
    // The list has one entry per bone even though only one was found. A bone without a matching
    // node is null, which readers of the list must expect.
    ASSERT_EQ(mesh->GetBoneNodes().size(), 3u);
    EXPECT_EQ(mesh->GetBoneNodes()[0], lastBone0);
    EXPECT_EQ(mesh->GetBoneNodes()[1], nullptr);
    EXPECT_EQ(mesh->GetBoneNodes()[2], nullptr);
}

TEST_F(sgMeshTest, ASkinWithoutBoundBonesKeepsNoSkeleton)
{
    QuadMesh file;
    file.file = "Unbound/unbound.mesh";
    file.bones = 1;
    sgMesh* mesh = Mesh(file);
    // In view and in the opaque pass, so the missing bindings are the only reason for the skeleton
    // to stay null.
    mesh->SetInView(true);
    dispPluginList opaque = Pass(1);
    mesh->Draw(opaque);
    EXPECT_EQ(mesh->GetMesh()->GetTriMesh()->GetSkin()->GetSkeleton(), nullptr);
    EXPECT_NEAR(mesh->GetMesh()->GetMeshData()->positions[3].x, 100.0f, 1e-3f) << "drawn in its bind pose";
}

TEST_F(sgMeshTest, TheSharedSkinForgetsTheBonesOfADestroyedNode)
{
    QuadMesh file;
    file.file = "Shared/shared.mesh";
    file.bones = 1;
    sgMesh* kept = Mesh(file);
    auto gone = std::make_unique<sgMesh>();
    gone->Load(kxString(file.file.c_str()));
    // The precondition of this test: two nodes loaded from one file share the mesh data, and with
    // it the one skin pointer.
    ASSERT_EQ(gone->GetMesh()->GetTriMesh(), kept->GetMesh()->GetTriMesh());
    nodes.push_back(std::make_unique<sgNode>());
    gone->SetBoneNode(0, nodes.back().get());
    gone->SetInView(true);
    dispPluginList opaque = Pass(1);
    // This draw leaves the shared skin pointing at the matrices inside gone.
    gone->Draw(opaque);
    mshSkinMdl* skin = kept->GetMesh()->GetTriMesh()->GetSkin();
    ASSERT_EQ(skin->GetSkeleton(), &gone->GetBoneMatrices());
    // Destroying the node must clear that pointer. If it stayed, the draw of kept below would read
    // freed memory.
    gone.reset();
    EXPECT_EQ(skin->GetSkeleton(), nullptr);
    kept->SetInView(true);
    kept->Draw(opaque); // skins without reading the destroyed node's matrices
    EXPECT_NEAR(kept->GetMesh()->GetMeshData()->positions[3].x, 100.0f, 1e-3f);
}

TEST_F(sgMeshTest, TheDeviceGetsTheStrongestLightsOfTheSet)
{
    sgMesh* mesh = Mesh(QuadMesh());
    // Five point lights above the square's centre, the farther the weaker.
    kxVector<sgINode*> lights;
    std::vector<sgLight*> made;
    for (int i = 0; i < 5; ++i)
    {
        nodes.push_back(std::make_unique<sgLight>());
        auto* light = static_cast<sgLight*>(nodes.back().get());
        light->SetAttenuate(1);
        light->GetLight()->SetRange(2000.0f);
        // The lights stand at heights 100, 200, 300, 400 and 500, all within their range of 2000,
        // so their strengths differ by distance alone.
        light->SetLocalPosition(mmPnt3<float>(50, 50, 100.0f * float(i + 1)));
        lights.push_back(light);
        made.push_back(light);
    }
    sgActionUpdateLightSets& update = ctrl.GetUpdateLightSets();
    // The action gets the address of the list, so lights has to live until the traversals are
    // done.
    update.SetLightList(&lights);
    sgTraverser().Traverse(update, *mesh);
    sgTraverser().Traverse(update, *mesh); // refilled, not added to
    ASSERT_EQ(mesh->GetLightSet().GetEntries().size(), 5u);

    dispDev& device = *m_engine->GetDispDev();
    dispPluginList opaque = Pass(1);
    mesh->Draw(opaque);
    EXPECT_EQ(device.GetLightCount(), 0u) << "out of view the device's lights are left alone";
    mesh->SetInView(true);
    mesh->Draw(opaque);
    // The set keeps all five lights, but the device gets four, strongest first. The one dropped is
    // the farthest, at height 500.
    ASSERT_EQ(device.GetLightCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(device.GetLight(i), made[i]->GetLight()) << i;

    sgTraverser().Traverse(ctrl.GetResetLightSets(), *mesh);
    EXPECT_TRUE(mesh->GetLightSet().GetEntries().empty());
    // Drawing in view with an empty set also takes away the lights of the draw before, so they do
    // not leak onto this mesh.
    mesh->Draw(opaque);
    EXPECT_EQ(device.GetLightCount(), 0u);
}

// The group byte is the drawer's fixed-function flag: group 1 switches the device's fixed-function
// lights, group 0 only fills the lists a shader reads.
TEST_F(sgMeshTest, OnlyTheFixedFunctionGroupSwitchesTheDevicesLights)
{
    nodes.push_back(std::make_unique<sgLight>());
    auto* light = static_cast<sgLight*>(nodes.back().get());
    light->SetLocalPosition(mmPnt3<float>(50, 50, 100));
    sgLightSet set;
    set.Add(1.0f, light);
    dispDev& device = *m_engine->GetDispDev();
    dispPluginList opaque = Pass(1);
    // Group 0 comes again after group 1 to show that a light switched on once does not stay on.
    for (const uint8_t group : {uint8_t(0), uint8_t(1), uint8_t(0)})
    {
        SCOPED_TRACE(int(group));
        set.UpdateRenderDevice(opaque, group);
        ASSERT_EQ(device.GetLightCount(), 1u) << "the lists hold the light either way";
        const int32_t slot = light->GetLight()->GetDeviceLightIndex(device.GetSerial());
        ASSERT_GE(slot, 0);
        // The answer is compared with zero below, so whatever nonzero value the device uses for
        // "on" will do.
        int32_t on = 0;
        device.GetDevice()->GetLightEnable(uint32_t(slot), &on);
        EXPECT_EQ(on != 0, group == 1);
        // Empties the device's lists before the next round; each round expects exactly one light.
        device.RemoveLights(true);
    }
}

TEST_F(sgMeshTest, ItsDebugViewSendsTheLightsOfItsSetWhenInViewWithAContext)
{
    sgMesh* mesh = Mesh(QuadMesh());
    nodes.push_back(std::make_unique<sgLight>());
    auto* light = static_cast<sgLight*>(nodes.back().get());
    light->SetLocalPosition(mmPnt3<float>(50, 50, 100));
    kxVector<sgINode*> lights = {light};
    sgActionUpdateLightSets& update = ctrl.GetUpdateLightSets();
    update.SetLightList(&lights);
    sgTraverser().Traverse(update, *mesh);
    ASSERT_EQ(mesh->GetLightSet().GetEntries().size(), 1u);

    dispDev& device = *m_engine->GetDispDev();
    // Starts from an empty list, so a count of 0 or 1 below comes from DebugDraw alone.
    device.RemoveLights(true);
    dispPluginList opaque = Pass(1);
    sgDebugDrawParams params;
    params.mode = 1;
    mesh->SetInView(true);
    mesh->DebugDraw(params);
    EXPECT_EQ(device.GetLightCount(), 0u) << "no context, no lights";
    // Context and view flag are tried one at a time: first in view without a context, then with a
    // context out of view, and finally both together.
    params.context = &opaque;
    mesh->SetInView(false);
    mesh->DebugDraw(params);
    EXPECT_EQ(device.GetLightCount(), 0u) << "out of view the device's lights are left alone";
    mesh->SetInView(true);
    mesh->DebugDraw(params);
    ASSERT_EQ(device.GetLightCount(), 1u);
    EXPECT_EQ(device.GetLight(0), light->GetLight());
}

TEST_F(sgMeshTest, LoadingAndDrawingOpenTheirProfilerScopes)
{
    QuadMesh file;
    file.file = "Scopes/scopes.mesh";
    file.bones = 1;
    // Saved directly instead of through Mesh, because the load itself has to happen after the
    // profiler is enabled.
    file.Save();
    proBase::s_Enable();
    sgMesh mesh;
    mesh.Load(kxString(file.file.c_str()));
    nodes.push_back(std::make_unique<sgNode>());
    // A bound bone, the view flag and the opaque pass together take the draw through the skin
    // setup, whose scope is looked for below.
    mesh.SetBoneNode(0, nodes.back().get());
    mesh.SetInView(true);
    dispPluginList opaque = Pass(1);
    mesh.Draw(opaque);
    proBase::s_Disable();

    const proBase* root = proBase::s_GetRoot();
    const proBase* load = FindScope(root, "sgMesh::Load");
    ASSERT_NE(load, nullptr);
    const proBase* meshLoad = FindScope(load, "mshMesh::Load");
    ASSERT_NE(meshLoad, nullptr);
    EXPECT_NE(FindScope(meshLoad, "mshMesh::LoadTriMesh"), nullptr);
    EXPECT_NE(FindScope(meshLoad, "mshMesh::LoadShader"), nullptr);
    const proBase* draw = FindScope(root, "sgMesh::Draw");
    ASSERT_NE(draw, nullptr);
    EXPECT_NE(FindScope(draw, "sgGraphic::Draw"), nullptr);
    // Names are compared exactly, so the single colon here and in the light set's scope is
    // significant.
    const proBase* internal = FindScope(draw, "sgMesh:DrawInternal");
    ASSERT_NE(internal, nullptr);
    EXPECT_NE(FindScope(internal, "sgLightSet:UpdateRenderDevice"), nullptr);
    EXPECT_NE(FindScope(internal, "sgMesh::SkinSetup"), nullptr);
    EXPECT_NE(FindScope(internal, "mshMesh::Draw"), nullptr);
    EXPECT_EQ(proBase::s_GetCurrent(), root) << "every scope opened was closed";
    // Comes last: the scope pointers above belong to the profiler's tree and must not be used
    // after this.
    proBase::s_Shutdown();
}

TEST_F(sgMeshTest, TheLightsOfItsSetLightTheDrawnSquare)
{
    // Seen from above, lit by a point light above it, through the standard material of the bank.
    loader->active = false;
    const std::string path = SaveWhiteQuad("Lit/lit.mesh");
    sgMesh mesh;
    mesh.Load(kxString(path.c_str()));
    ASSERT_EQ(mesh.GetMesh()->GetShaders().size(), 1u);
    mesh.SetInView(true);
    // The returned camera is not needed, as the call has already applied it to the device.
    LookDownOnTheSquare();

    nodes.push_back(std::make_unique<sgLight>());
    auto* light = static_cast<sgLight*>(nodes.back().get());
    light->SetLocalPosition(mmPnt3<float>(50, 50, 100));
    kxVector<sgINode*> lights = {light};

    // Each call clears to black and draws one complete scene, so a pixel never carries over from
    // the draw before. The pixel value has no alpha: the clear colour 0xFF000000 reads back as
    // 0x000000.
    auto draw = [&]() {
        dispPluginList opaque;
        opaque.m_passId = 1;
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->BeginScene(), pl3D_OK);
        mesh.Draw(opaque);
        EXPECT_EQ(device->EndScene(), pl3D_OK);
        return Pixel(8, 8);
    };
    EXPECT_EQ(draw(), 0x000000u) << "no light in its set: unlit black";
    mesh.UpdateLightSet(&lights);
    const uint32_t lit = draw();
    EXPECT_GT(lit & 0xFF, 0x80u) << std::hex << lit;
    // Multiplying the blue byte by 0x010101 repeats it in all three channels, for example 0xC0 to
    // 0xC0C0C0, so equality means red, green and blue agree.
    EXPECT_EQ(lit, (lit & 0xFF) * 0x010101u) << "white light on a white square: grey";
    // Moved aside by its world matrix, the square leaves the middle of the screen.
    mesh.SetLocalMatrix(Translation(200, 0, 0));
    EXPECT_EQ(draw(), 0x000000u);
}

TEST_F(sgMeshTest, TheGraphEngineCullsLightsDrawsAndPicksAMesh)
{
    loader->active = false;
    const std::string path = SaveWhiteQuad("Engine/engine.mesh");
    sgGraphEngine engine(&ctrl);
    auto* mesh = new sgMesh; // owned by the graph
    mesh->Load(kxString(path.c_str()));
    mesh->SetParent(engine.GetRoot());
    auto* light = new sgLight;
    light->SetLocalPosition(mmPnt3<float>(50, 50, 100));
    light->SetParent(engine.GetRoot());
    mgCamera camera = LookDownOnTheSquare();
    mmFrustum frustum;
    camera.GetFrustum(frustum);

    // One frame in the order the engine needs: culling sets the in-view flags, the light update
    // fills the sets, and rendering uses both. The camera position is given in the context as well
    // and must match LookDownOnTheSquare.
    auto frame = [&]() {
        engine.Cull(frustum, nullptr);
        engine.UpdateLights(nullptr);
        dispPluginList context;
        context.m_cameraPosition[0] = 50, context.m_cameraPosition[1] = 50, context.m_cameraPosition[2] = 300;
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->BeginScene(), pl3D_OK);
        engine.Render(context, nullptr);
        EXPECT_EQ(device->EndScene(), pl3D_OK);
        return Pixel(8, 8);
    };
    const uint32_t lit = frame();
    EXPECT_TRUE(mesh->IsInView());
    ASSERT_EQ(mesh->GetLightSet().GetEntries().size(), 1u);
    EXPECT_GT(lit & 0xFF, 0x80u) << std::hex << lit;
    EXPECT_EQ(engine.Pick(mmLine{{50, 50, 300}, {0, 0, -1}}, nullptr, true), mesh);
    // The ray meets (50, 50), on the diagonal shared by both triangles, yet the hit must be listed
    // once.
    ASSERT_EQ(engine.GetPickHitList().size(), 1u);
    EXPECT_NEAR(engine.GetPickHitList()[0].z, 0.0f, 1e-3f);

    // Switched off, the light leaves the set: the square is drawn black.
    light->SetActive(false);
    // A new frame is needed for the switch to show, because the light sets are refilled inside it.
    EXPECT_EQ(frame(), 0x000000u);
    EXPECT_TRUE(mesh->GetLightSet().GetEntries().empty());

    // Behind the camera the mesh is out of view and not drawn.
    light->SetActive(true);
    mesh->SetLocalMatrix(Translation(0, 0, 1000));
    EXPECT_EQ(frame(), 0x000000u);
    EXPECT_FALSE(mesh->IsInView());
}
