// Skinning a crowd on the processor: 20 firemen of 2 000 vertices, 20 bones, 2 to 4 influences a
// vertex, bind-pose method, every frame (mshSkinMdl::Update through the mesh's modifier chain). Beside
// it the same work as a plain loop over flat arrays and written with Eigen, in the same run. Also the
// ray test of a mesh of 10 000 triangles, nearest hit and first hit.
#include "KXLIB/Graph3D/Mesh/mshSkinMdl.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"

#include <benchmark/benchmark.h>
#include <Eigen/Dense>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kMeshes = 20;
constexpr int kVertices = 2000;
constexpr int kBones = 20;

// Not reset between benchmarks. The bodies are built once and shared, so the three skinning forms
// work on equal data, but the small heights in Grid depend on what was drawn before it.
uint32_t g_seed = 4711;
float Random(float lo, float hi)
{
    g_seed = g_seed * 214013u + 2531011u;
    return lo + (hi - lo) * float((g_seed >> 16) & 0x7FFF) / 32767.0f;
}

struct Influence
{
    uint32_t bone;
    float weight;
};

// One fireman's data, shared by the three forms.
struct Body
{
    // Both arrays and influences are indexed by vertex; bind and skeleton are indexed by the bone
    // number in Influence.
    std::vector<mmPnt3<float>> positions, normals;
    std::vector<std::vector<Influence>> influences;
    std::vector<mmMatrix44> bind;     // bind-pose world matrices of the bones
    kxVector<mmMatrix44> skeleton;    // the bones' world matrices of the frame
    mmMatrix44 world;
};

// Makes a body 180 units high with bones every 9 units along z. The skeleton poses stay close to
// the bind pose, with a turn and a few units of shift.
Body MakeBody()
{
    Body b;
    for (int v = 0; v < kVertices; ++v)
    {
        b.positions.push_back({Random(-30, 30), Random(-20, 20), Random(0, 180)});
        b.normals.push_back(mmNormalize(mmPnt3<float>(Random(-1, 1), Random(-1, 1), Random(-1, 1))));
        // Cycles through 2, 3 and 4 influences, which fits the four slots a vertex has in Flat.
        const int count = 2 + v % 3;
        std::vector<Influence> list;
        float sum = 0;
        for (int k = 0; k < count; ++k)
        {
            // The first bone advances every 7 vertices and the others follow 3 apart. They span at
            // most 9 of 20 bones, so no bone occurs twice in a vertex. Vertex 137 has 4
            // influences: 137 / 7 = 19, giving bones 19, 2, 5 and 8.
            list.push_back({uint32_t((v / 7 + k * 3) % kBones), Random(0.2f, 1.0f)});
            sum += list.back().weight;
        }
        // The weights must sum to one, otherwise the blended position would be scaled towards or
        // away from the origin. Each is at least 0.2 before this, so the sum can't be zero.
        for (Influence& i : list)
            i.weight /= sum;
        b.influences.push_back(list);
    }
    b.skeleton.resize(kBones);
    for (int i = 0; i < kBones; ++i)
    {
        mmMatrix44 m;
        m.SetTranslationMatrix({0, 0, float(i) * 9});
        b.bind.push_back(m);
        b.skeleton[i].SetRotationZ(Random(-1, 1));
        b.skeleton[i].SetTranslation({Random(-5, 5), Random(-5, 5), float(i) * 9 + Random(-2, 2)});
    }
    b.world.SetRotationZ(0.3f);
    b.world.SetTranslation({1000, 2000, 0});
    return b;
}

std::vector<Body>& Bodies()
{
    // Built on the first call and not resized afterwards, so pointers into the bodies, such as the
    // skeleton address that BM_SkinMdlUpdate hands to its meshes, stay valid.
    static std::vector<Body> bodies = [] {
        std::vector<Body> all;
        for (int i = 0; i < kMeshes; ++i)
            all.push_back(MakeBody());
        return all;
    }();
    return bodies;
}

// The palette of the bind-pose method, as the skin computes it: bind inverse, bone, world inverse.
void Palette(const Body& b, std::vector<mmMatrix44>& out)
{
    mmMatrix44 inverseWorld;
    inverseWorld.SetInverse(b.world);
    // The caller reuses one vector for all bodies, so only the first call has to allocate.
    out.resize(kBones);
    for (int i = 0; i < kBones; ++i)
    {
        mmMatrix44 inverseBind, m;
        inverseBind.SetInverse(b.bind[i]);
        // The right-hand operand acts first: a vertex goes from bind pose into bone space, then
        // out through the bone's current pose, and last into the space of the mesh.
        m.SetProduct(b.skeleton[i], inverseBind);
        out[i].SetProduct(inverseWorld, m);
    }
}

void BM_SkinMdlUpdate(benchmark::State& state)
{
    std::vector<std::unique_ptr<mshTriMesh>> meshes;
    for (Body& b : Bodies())
    {
        auto mesh = std::make_unique<mshTriMesh>();
        auto data = std::make_shared<mgTriMeshdata>();
        data->positions.assign(b.positions.begin(), b.positions.end());
        data->normals.assign(b.normals.begin(), b.normals.end());
        mesh->SetMeshData(data);
        auto skin = std::make_shared<mshSkinMdl>();
        mmMatrix44 identity;
        identity.SetIdentity();
        // With an identity bind shape the vertices enter the skin unchanged, as in the two
        // hand-written forms, which have no such step.
        skin->SetBindShapeMatrix(identity);
        skin->GetBones().resize(kBones);
        for (int i = 0; i < kBones; ++i)
            skin->GetBones()[i].bindMatrix = b.bind[i];
        skin->GetVertices().resize(kVertices);
        for (int v = 0; v < kVertices; ++v)
            for (const Influence& i : b.influences[v])
            {
                mshSkinInfluence influence;
                influence.bone = i.bone;
                influence.weight = i.weight;
                skin->GetVertices()[v].influences.push_back(influence);
            }
        // Called once the bones and all influences are filled in, and before the skin joins the
        // modifier chain.
        skin->BindPalette();
        mesh->AddModifier(skin);
        mesh->SetSkeleton(&b.skeleton);
        mesh->SetWorldMatrix(b.world);
        meshes.push_back(std::move(mesh));
    }
    for (auto _ : state)
    {
        for (auto& mesh : meshes)
        {
            // Nothing in the input changes between iterations, so the chain is marked dirty by
            // hand to have the skinning done again each time.
            mesh->SetModifiersDirty();
            mesh->UpdateModifiers();
        }
        benchmark::DoNotOptimize(meshes[0]->GetCurrentMeshData()->positions[0].x);
    }
    // Counts vertices, 20 * 2000 = 40000 per iteration. The other two forms count the same, so the
    // rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}

// Flat arrays: positions and normals as floats, up to four influences a vertex in fixed slots.
struct Flat
{
    // Vertex v has its floats at 3 * v to 3 * v + 2, and its bones and weights at 4 * v to 4 * v +
    // 3.
    std::vector<float> positions, normals, outPositions, outNormals;
    std::vector<uint8_t> counts;
    std::vector<uint32_t> bones;
    std::vector<float> weights;
};

void BM_PlainLoop(benchmark::State& state)
{
    std::vector<Flat> flats;
    for (const Body& b : Bodies())
    {
        Flat f;
        for (int v = 0; v < kVertices; ++v)
        {
            f.positions.insert(f.positions.end(), {b.positions[v].x, b.positions[v].y, b.positions[v].z});
            f.normals.insert(f.normals.end(), {b.normals[v].x, b.normals[v].y, b.normals[v].z});
            f.counts.push_back(uint8_t(b.influences[v].size()));
            for (int k = 0; k < 4; ++k)
            {
                // Unused slots are filled with bone 0 and weight 0 to keep the stride at four. The
                // skinning loop stops at counts[v] and doesn't read them.
                const bool has = k < int(b.influences[v].size());
                f.bones.push_back(has ? b.influences[v][k].bone : 0);
                f.weights.push_back(has ? b.influences[v][k].weight : 0);
            }
        }
        f.outPositions.resize(f.positions.size());
        f.outNormals.resize(f.normals.size());
        flats.push_back(std::move(f));
    }
    std::vector<mmMatrix44> palette;
    for (auto _ : state)
    {
        for (int m = 0; m < kMeshes; ++m)
        {
            // The palette is computed inside the timed loop, so its cost is part of this
            // measurement, as it is in BM_Eigen.
            Palette(Bodies()[m], palette);
            Flat& f = flats[m];
            for (int v = 0; v < kVertices; ++v)
            {
                const float* p = &f.positions[3 * v];
                float x = 0, y = 0, z = 0;
                for (int k = 0; k < f.counts[v]; ++k)
                {
                    const auto& M = palette[f.bones[4 * v + k]].m;
                    const float w = f.weights[4 * v + k];
                    // Points are row vectors here, so the translation sits in row 3 of the matrix.
                    // It is added inside the weighted term; as the weights sum to one, the blend
                    // of translations is correct too.
                    x += w * (p[0] * M[0][0] + p[1] * M[1][0] + p[2] * M[2][0] + M[3][0]);
                    y += w * (p[0] * M[0][1] + p[1] * M[1][1] + p[2] * M[2][1] + M[3][1]);
                    z += w * (p[0] * M[0][2] + p[1] * M[1][2] + p[2] * M[2][2] + M[3][2]);
                }
                float* o = &f.outPositions[3 * v];
                o[0] = x, o[1] = y, o[2] = z;
                // The normal follows only the bone in the first slot, which need not carry the
                // largest weight. It is a direction, so row 3 is left out.
                const auto& M = palette[f.bones[4 * v]].m;
                const float* n = &f.normals[3 * v];
                float nx = n[0] * M[0][0] + n[1] * M[1][0] + n[2] * M[2][0];
                float ny = n[0] * M[0][1] + n[1] * M[1][1] + n[2] * M[2][1];
                float nz = n[0] * M[0][2] + n[1] * M[1][2] + n[2] * M[2][2];
                // Brings the turned normal back to unit length. The input normals are unit vectors
                // and the matrices only rotate and move, so the length isn't near zero.
                const float s = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
                float* on = &f.outNormals[3 * v];
                on[0] = nx * s, on[1] = ny * s, on[2] = nz * s;
            }
        }
        benchmark::DoNotOptimize(flats[0].outPositions[0]);
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}

// Eigen: 3 x 4 affine palette matrices (column vectors), positions and normals as 3 x N matrices.
void BM_Eigen(benchmark::State& state)
{
    using Affine = Eigen::Matrix<float, 3, 4>;
    struct EigenBody
    {
        Eigen::Matrix3Xf positions, normals, outPositions, outNormals;
        std::vector<std::vector<Influence>> influences;
    };
    std::vector<EigenBody> bodies;
    for (const Body& b : Bodies())
    {
        EigenBody e;
        e.positions.resize(3, kVertices);
        e.normals.resize(3, kVertices);
        for (int v = 0; v < kVertices; ++v)
        {
            e.positions.col(v) << b.positions[v].x, b.positions[v].y, b.positions[v].z;
            e.normals.col(v) << b.normals[v].x, b.normals[v].y, b.normals[v].z;
        }
        e.outPositions.resize(3, kVertices);
        e.outNormals.resize(3, kVertices);
        e.influences = b.influences;
        bodies.push_back(std::move(e));
    }
    std::vector<mmMatrix44> palette;
    // A 3 x 4 float matrix takes 48 bytes, a size that Eigen may handle with aligned vector
    // instructions, hence the allocator that guarantees the alignment.
    std::vector<Affine, Eigen::aligned_allocator<Affine>> affine(kBones);
    for (auto _ : state)
    {
        for (int m = 0; m < kMeshes; ++m)
        {
            Palette(Bodies()[m], palette);
            // Transposes from the row-vector form to Eigen's column vectors: the translation in
            // row 3 becomes column 3, and the constant fourth column is dropped.
            for (int i = 0; i < kBones; ++i)
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        affine[i](r, c) = palette[i].m[c][r];
            EigenBody& e = bodies[m];
            for (int v = 0; v < kVertices; ++v)
            {
                const auto& list = e.influences[v];
                // Has to start from zero explicitly, since Eigen leaves a default-constructed
                // fixed-size vector uninitialised.
                Eigen::Vector3f sum = Eigen::Vector3f::Zero();
                const Eigen::Vector3f p = e.positions.col(v);
                for (const Influence& i : list)
                    sum += i.weight * (affine[i.bone].leftCols<3>() * p + affine[i.bone].col(3));
                e.outPositions.col(v) = sum;
                // Uses the first influence's bone alone, like the plain loop, so both forms do the
                // same work on normals.
                e.outNormals.col(v) = (affine[list[0].bone].leftCols<3>() * e.normals.col(v)).normalized();
            }
        }
        benchmark::DoNotOptimize(bodies[0].outPositions(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kVertices);
}

// A 50 x 100 grid of quads (10 000 triangles) in the z = 0 plane, rays from above.
mshTriMesh& Grid()
{
    static mshTriMesh mesh;
    // The materials are added last, so a count of zero means that the grid hasn't been built yet;
    // later calls skip the whole block.
    if (mesh.GetMaterialCount() == 0)
    {
        auto data = std::make_shared<mgTriMeshdata>();
        // One more vertex than quads in each direction. The 51 * 101 = 5151 vertices fit the
        // 16-bit indices.
        const int w = 51, h = 101;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data->positions.push_back({float(x) * 100, float(y) * 100, Random(-1, 1)});
        mesh.SetMeshData(data);
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x)
            {
                // The four corners of a quad: a, its neighbour b in x, and c and d one row further
                // in y. For x = 0, y = 1 they are 51, 52, 102 and 103. The triangles a, b, c and
                // c, b, d share the edge from b to c and wind the same way.
                const uint16_t a = uint16_t(y * w + x), b = uint16_t(a + 1), c = uint16_t(a + w), d = uint16_t(c + 1);
                mesh.GetIndices().insert(mesh.GetIndices().end(), {a, b, c, c, b, d});
            }
        // Divides the indices between two materials. Dividing by 3 and multiplying again rounds
        // down to a whole triangle; here 30000 / 2 = 15000 is already a multiple of 3, so each
        // material gets 5000 triangles.
        const uint32_t half = uint32_t(mesh.GetIndices().size() / 2) / 3 * 3;
        mesh.AddMaterial(kxString("A"), {0, 0}, {0, half});
        mesh.AddMaterial(kxString("B"), {0, 0}, {half, uint32_t(mesh.GetIndices().size())});
    }
    return mesh;
}

void BM_TestRay(benchmark::State& state)
{
    mshTriMesh& mesh = Grid();
    // The benchmark argument selects the query: 1 asks for the nearest hit, 0 accepts the first
    // one found.
    const bool nearest = state.range(0) != 0;
    mmPnt3<float> hit, normal;
    int i = 0;
    for (auto _ : state)
    {
        // Moves the origin to another quad on each pass, so that hits fall all over the index
        // list. Falling 500 units shifts the ray by about 5 in x and 10 in y: the first starts at
        // (30, 40) and lands near (35, 50), inside the first quad. The shift is small enough to
        // keep each ray within its quad.
        const mmLine ray{{float(i % 50) * 100 + 30, float((i * 7) % 100) * 100 + 40, 500}, {0.01f, 0.02f, -1}};
        benchmark::DoNotOptimize(mesh.TestRay(hit, ray, nearest, &normal));
        ++i;
    }
    // Counts the triangles of the mesh for each ray, whether or not the search visits them all.
    state.SetItemsProcessed(state.iterations() * 10000);
}
} // namespace

BENCHMARK(BM_SkinMdlUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Eigen)->Unit(benchmark::kMicrosecond);
// Registers two runs, first the nearest hit and then the first hit.
BENCHMARK(BM_TestRay)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
