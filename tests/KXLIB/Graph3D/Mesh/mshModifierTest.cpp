// The modifier chain of a triangle mesh: sources and outputs, the dirty flag and the always-update
// switch.
#include "KXLIB/Graph3D/Mesh/mshModifier.h"
#include "KXLIB/Graph3D/Mesh/mshMorphMdl.h"
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"

#include <gtest/gtest.h>

namespace
{
// Two vertices with auxVectors2 left empty and a gap between texture sets 0 and 3, so a comparison
// also covers empty arrays and sets that do not follow each other. A new object is built per call,
// so no test sees the writes of another.
std::shared_ptr<mgTriMeshdata> Data()
{
    auto d = std::make_shared<mgTriMeshdata>();
    d->positions = {{1, 2, 3}, {4, 5, 6}};
    d->normals = {{0, 0, 1}, {0, 1, 0}};
    d->auxVectors1 = {{1, 0, 0}, {0, 0, 1}};
    d->texCoords[0] = {{0.5f, 0.25f}, {1, 0}};
    d->texCoords[3] = {{7, 8}, {9, 10}};
    d->colors = {0xFF112233, 0x80000000};
    d->name = "Source";
    return d;
}

void ExpectSame(const mgTriMeshdata& a, const mgTriMeshdata& b)
{
    // The size checks use ASSERT because the loops index both sides by the size of a. A failing
    // ASSERT in a helper returns from the helper, not from the calling test. Normals and auxiliary
    // vectors are compared by count alone, texture coordinates by count and x.
    ASSERT_EQ(a.positions.size(), b.positions.size());
    for (size_t i = 0; i < a.positions.size(); ++i)
    {
        EXPECT_EQ(a.positions[i].x, b.positions[i].x);
        EXPECT_EQ(a.positions[i].y, b.positions[i].y);
        EXPECT_EQ(a.positions[i].z, b.positions[i].z);
    }
    EXPECT_EQ(a.normals.size(), b.normals.size());
    EXPECT_EQ(a.auxVectors1.size(), b.auxVectors1.size());
    EXPECT_EQ(a.auxVectors2.size(), b.auxVectors2.size());
    for (uint32_t s = 0; s < mgTriMeshdata::TEXCOORD_SETS; ++s)
    {
        ASSERT_EQ(a.texCoords[s].size(), b.texCoords[s].size());
        for (size_t i = 0; i < a.texCoords[s].size(); ++i)
            EXPECT_EQ(a.texCoords[s][i].x, b.texCoords[s][i].x);
    }
    EXPECT_EQ(a.colors, b.colors);
    EXPECT_STREQ(a.name.GetText(), b.name.GetText());
}

TEST(mshModifier, RightAfterAddModifierTheOutputEqualsTheSourceAndBecomesTheCurrentData)
{
    mshTriMesh mesh;
    mesh.SetMeshData(Data());
    auto skin = std::make_shared<mshSkinMdl>();
    mesh.AddModifier(skin);
    EXPECT_EQ(skin->GetSource(), mesh.GetMeshData().get());
    ASSERT_NE(skin->GetOutput(), nullptr);
    // Source and output must be separate objects: a modifier writes its output while the source
    // has to stay as it was for the next update.
    EXPECT_NE(skin->GetOutput(), skin->GetSource());
    EXPECT_EQ(mesh.GetCurrentMeshData(), skin->GetOutput());
    ExpectSame(*skin->GetOutput(), *mesh.GetMeshData());
    EXPECT_TRUE(mesh.HasModifiers());
}

TEST(mshModifier, EachModifierReadsThePreviousOutput)
{
    mshTriMesh mesh;
    mesh.SetMeshData(Data());
    auto skin = std::make_shared<mshSkinMdl>();
    auto morph = std::make_shared<mshMorphMdl>(std::make_shared<mshMorphData>());
    mesh.AddModifier(skin);
    mesh.AddModifier(morph);
    EXPECT_EQ(morph->GetSource(), skin->GetOutput());
    EXPECT_EQ(mesh.GetCurrentMeshData(), morph->GetOutput());
}

TEST(mshModifier, AOnlyMorphReadsTheSharedData)
{
    mshTriMesh mesh;
    mesh.SetMeshData(Data());
    auto morph = std::make_shared<mshMorphMdl>(std::make_shared<mshMorphData>());
    mesh.AddModifier(morph);
    // With no skin ahead of it, the morph is first in the chain and so reads the mesh's own data
    // instead of another modifier's output.
    EXPECT_EQ(morph->GetSource(), mesh.GetMeshData().get());
    EXPECT_EQ(mesh.GetCurrentMeshData(), morph->GetOutput());
}

TEST(mshModifier, ACleanModifierNeedsAnUpdateOnlyWhileTheSwitchIsSet)
{
    mshSkinMdl skin;
    EXPECT_TRUE(skin.NeedsUpdate()); // dirty at construction
    skin.ClearDirty();
    EXPECT_FALSE(skin.NeedsUpdate());
    mshSetModifiersAlwaysUpdate(1);
    EXPECT_TRUE(skin.NeedsUpdate());
    // The switch is global and would outlive this test, so it has to go back to 0 before other
    // tests look at dirty flags.
    mshSetModifiersAlwaysUpdate(0);
    EXPECT_FALSE(skin.NeedsUpdate());
    skin.SetDirty();
    EXPECT_TRUE(skin.NeedsUpdate());
}

TEST(mshModifier, SetModifiersDirtyMarksEveryModifier)
{
    mshTriMesh mesh;
    mesh.SetMeshData(Data());
    auto a = std::make_shared<mshSkinMdl>();
    auto b = std::make_shared<mshMorphMdl>(std::make_shared<mshMorphData>());
    mesh.AddModifier(a);
    mesh.AddModifier(b);
    // New modifiers are already dirty. Without clearing them first, the checks after
    // SetModifiersDirty would pass even if it did nothing.
    a->ClearDirty();
    b->ClearDirty();
    mesh.SetModifiersDirty();
    EXPECT_TRUE(a->NeedsUpdate());
    EXPECT_TRUE(b->NeedsUpdate());
    mesh.UpdateModifiers();
    EXPECT_FALSE(a->NeedsUpdate());
    EXPECT_FALSE(b->NeedsUpdate());
}
} // namespace

namespace
{
TEST(mshModifier, TheRayTestReadsTheLastOutput)
{
    // The triangle lies at z = 0 and its one bone lifts it to z = 5. The ray comes down from z =
    // 10 at (1, 1), inside the triangle since 1 + 1 < 4. A hit at 5 instead of 0 shows that the
    // skinned output was tested.
    mshTriMesh mesh;
    auto data = std::make_shared<mgTriMeshdata>();
    data->positions = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    mesh.SetMeshData(data);
    mesh.GetIndices() = {0, 1, 2};
    mesh.AddMaterial(kxString("M"), {0, 2}, {0, 3});
    auto skin = std::make_shared<mshSkinMdl>();
    skin->GetBones().resize(1);
    skin->GetBones()[0].bindMatrix.SetIdentity();
    mmMatrix44 identity;
    identity.SetIdentity();
    skin->SetBindShapeMatrix(identity);
    skin->GetVertices().resize(3);
    for (mshSkinVertex& v : skin->GetVertices())
    {
        v.influences.resize(1);
        v.influences[0].weight = 1;
    }
    // Binding comes after the bones and influences have their final sizes, because each influence
    // holds a pointer into the palette.
    skin->BindPalette();
    mesh.AddModifier(skin);
    kxVector<mmMatrix44> skeleton(1);
    skeleton[0].SetTranslationMatrix({0, 0, 5});
    mesh.SetSkeleton(&skeleton);
    mesh.UpdateModifiers();
    mmPnt3<float> hit;
    ASSERT_TRUE(mesh.TestRay(hit, {{1, 1, 10}, {0, 0, -1}}, true, nullptr));
    EXPECT_EQ(hit.z, 5.0f);
}
} // namespace
