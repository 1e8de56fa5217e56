/*
 * Grows a tree from species parameters and a seed, then hands its geometry out by level of detail.
 * LoadTree parses the species, Compute turns it into vertices, strips, leaf cards, bounds and
 * billboards inside a plTreeData, and GetGeometry fills the caller's structure with pointers into
 * that data. MakeInstance shares the data between trees, so LoadTree and Compute switch to a new
 * plTreeData instead of altering a shared one. Camera, time and the billboard switch are common to
 * all trees. Camera, position and limits have to be set before ComputeLodLevel, whose result
 * selects the levels that GetGeometry draws.
 */
#include "PLATFORM/Tree/plTree.h"

#include "PLATFORM/Tree/plTreeParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kBand = 0.1f;          // level of detail below which geometry fades into billboards
constexpr float kOpaqueAlpha = 84.0f;  // alpha-test value of fully shown cards
constexpr float kRockDegrees = 8.0f;   // leaf card rocking amplitude

// Class-wide state.
bool g_textureFlip = false;
// When set, fronds and leaves fade out through the kBand range while billboards fade in, and at
// level of detail 0 the geometry is dropped altogether. When clear, the coarsest level stays fully
// shown however far the tree is, and no billboard becomes active.
bool g_dropToBillboard = false;
float g_cameraPosition[3] = {0, 0, 0};
float g_cameraDirection[3] = {0, 1, 0};
float g_time = 0.0f;
float g_light[16] = {};
bool g_lightOn = false;

// The tree's own seeded generator (15-bit steps of a linear congruential generator).
struct Random
{
    // Every draw advances this one state, so adding, removing or moving a draw in Compute changes
    // everything generated after it, even with the same seed.
    uint32_t state;
    uint32_t Next()
    {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    }
    // Both ends are reachable: a draw of 0 gives 0 and a draw of 32767 gives exactly 1, so Range
    // can return lo as well as hi.
    float Unit() { return static_cast<float>(Next()) / 32767.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

struct Vec
{
    float x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// Right-handed: Cross(x, y) gives z. Perpendiculars and the leaf card axes depend on the order of
// the arguments, as swapping them negates the result.
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Normalized(Vec a, Vec fallback = {0, 0, 1})
{
    const float l = std::sqrt(Dot(a, a));
    // A zero, tiny, infinite or NaN length fails this test and yields the fallback, so callers get
    // a usable direction as long as the fallback they pass is one.
    return l > 1e-20f && std::isfinite(l) ? a * (1.0f / l) : fallback;
}
// Two unit vectors perpendicular to the unit vector d and to each other.
void Perpendiculars(Vec d, Vec& p1, Vec& p2)
{
    // The helper must not be nearly parallel to d, or the cross product would vanish. Directions
    // within about 26 degrees of the z axis therefore use x instead: d = (0,0,1) gives p1 =
    // (0,-1,0) and p2 = (1,0,0).
    const Vec helper = std::fabs(d.z) < 0.9f ? Vec{0, 0, 1} : Vec{1, 0, 0};
    p1 = Normalized(Cross(helper, d), {1, 0, 0});
    p2 = Normalized(Cross(d, p1), {0, 1, 0});
}

// A straight tapered piece of the skeleton, running from base along the unit vector dir, with
// radius r0 at the base and r1 at the end. depth is 0 for the trunk, and wind is the matrix index
// that everything growing on the limb inherits.
struct Limb
{
    Vec base, dir;
    float length = 0, r0 = 0, r1 = 0;
    int32_t depth = 0;
    uint8_t wind = 0;
};
} // namespace

// The computed tree shared by a tree and its instances.
struct plTreeData
{
    // Vertex arrays that run in parallel, plus one triangle strip over them. Vertices are shared
    // by all levels; a coarser level just draws a shorter prefix of the strip.
    struct Kind
    {
        std::vector<float> coords, normals, texCoords, shadowCoords, weights;
        std::vector<uint8_t> wind;
        std::vector<uint16_t> strip;
        std::vector<int32_t> levelLengths; // strip length of each level (prefixes of strip)
        // GetGeometry hands out the address of this member, so it has to live as long as the strip
        // does. It is set once the strip has stopped growing, and copying a Kind would leave it
        // pointing at the source's strip.
        const uint16_t* stripPointer = nullptr;

        // weights holds one entry per vertex, so its size is the count; coords and normals hold
        // three per vertex and texCoords two.
        int32_t VertexCount() const { return static_cast<int32_t>(weights.size()); }
        void Clear() { *this = Kind(); }
        // Appends a strip piece, joined to what is there by degenerate triangles that keep the piece
        // starting on an even index, so that it keeps its own winding.
        void AppendPiece(const std::vector<uint16_t>& piece)
        {
            if (piece.empty())
                return;
            if (!strip.empty())
            {
                // Repeating the last old index and the first new one makes triangles of zero area.
                // After 4 indices the two joins make 6 and the piece starts at 6; after 5 they
                // make 7, so a third index is added and it starts at 8.
                strip.push_back(strip.back());
                strip.push_back(piece.front());
                if (strip.size() % 2 == 1)
                    strip.push_back(piece.front());
            }
            strip.insert(strip.end(), piece.begin(), piece.end());
        }
        void AddVertex(Vec p, Vec n, float u, float v, uint8_t w, float weight)
        {
            coords.insert(coords.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {n.x, n.y, n.z});
            texCoords.insert(texCoords.end(), {u, v});
            wind.push_back(w);
            weights.push_back(weight);
        }
    };

    plTreeParams species;
    bool loaded = false;
    bool flip = false;
    bool computed = false;
    Kind branches, fronds;
    std::vector<float> leafCenters, leafNormals, leafTexCoords, leafWeights;
    std::vector<uint8_t> leafWind, leafCluster;
    std::vector<int32_t> leafLevelCounts;
    std::vector<float> leafSizeAdjust;
    int32_t clusters = 0;
    float clusterSize[plTree::kMaxLeafClusters][2] = {};
    float clusterAngle[plTree::kMaxLeafClusters] = {};
    // The leaf card corners facing the camera: the table by cluster and the offsets of every leaf by
    // level, kept while the camera direction, the time and the rocking settings stay the same (all
    // instances of a tree share them within a frame).
    mutable std::vector<float> billboardTable;
    // Holds the camera direction, time, rocking switch and group count the table was built for.
    // The cluster shapes are not part of it, so Compute has to clear tableValid when it makes new
    // ones.
    mutable float tableKey[6] = {};
    mutable bool tableValid = false;
    mutable std::vector<std::vector<float>> levelCorners;
    mutable std::vector<uint8_t> levelCornersValid;
    float box[6] = {};
    plTreeGeometry::Billboard billboards[3];

    // Keeps species, loaded and flip, so that Compute can build again from the same parameters.
    // The cached leaf table is not touched here; Compute invalidates it separately.
    void ClearGeometry()
    {
        computed = false;
        branches.Clear();
        fronds.Clear();
        leafCenters.clear();
        leafNormals.clear();
        leafTexCoords.clear();
        leafWeights.clear();
        leafWind.clear();
        leafCluster.clear();
        leafLevelCounts.clear();
        leafSizeAdjust.clear();
        clusters = 0;
        std::fill(std::begin(box), std::end(box), 0.0f);
        for (auto& b : billboards)
            b = plTreeGeometry::Billboard();
    }
    // Maps a v coordinate to the orientation chosen at load time: 0.25 stays 0.25 with flip and
    // becomes 0.75 without. Every texture coordinate stored by Compute goes through it, so all
    // parts of the tree agree.
    float V(float v) const { return flip ? v : 1.0f - v; }
};

// ---------------------------------------------------------------------------------------------------
// Class-wide settings

void plTree::SetTextureFlip(bool flip) { g_textureFlip = flip; }
void plTree::SetDropToBillboard(bool drop) { g_dropToBillboard = drop; }
void plTree::SetCamera(const float position[3], const float direction[3])
{
    std::memcpy(g_cameraPosition, position, sizeof(g_cameraPosition));
    // The direction is stored at unit length, which the steepness test for billboards relies on. A
    // zero or non-finite direction becomes +y.
    const Vec d = Normalized({direction[0], direction[1], direction[2]}, {0, 1, 0});
    g_cameraDirection[0] = d.x;
    g_cameraDirection[1] = d.y;
    g_cameraDirection[2] = d.z;
}
void plTree::GetCamera(float position[3], float direction[3])
{
    std::memcpy(position, g_cameraPosition, sizeof(g_cameraPosition));
    std::memcpy(direction, g_cameraDirection, sizeof(g_cameraDirection));
}
// The time feeds the sine that rocks the leaves, where a non-finite value would spread NaN into
// every card corner.
void plTree::SetTime(float seconds) { g_time = std::isfinite(seconds) ? seconds : 0.0f; }
void plTree::SetLightAttributes(int32_t light, const float values[16])
{
    // One light is kept; settings for any other index are ignored.
    if (light == 0)
        std::memcpy(g_light, values, sizeof(g_light));
}
void plTree::SetLightState(int32_t light, bool on)
{
    if (light == 0)
        g_lightOn = on;
}

// ---------------------------------------------------------------------------------------------------

plTree::plTree() : m_data(std::make_shared<plTreeData>()) {}
plTree::~plTree() = default;

bool plTree::LoadTree(const uint8_t* bytes, size_t count)
{
    // A tree already shared with instances is not changed under them: loading starts a tree of its own.
    m_data = std::make_shared<plTreeData>();
    // The class-wide flip is captured here, so a later SetTextureFlip affects trees loaded
    // afterwards and not this one, even when it is computed again.
    m_data->flip = g_textureFlip;
    // A null pointer is passed on with a count of 0. On failure m_data is already the new,
    // unloaded object, so the previous tree is gone from this plTree and Compute returns false
    // until a load succeeds.
    if (!plParseTreeParams(reinterpret_cast<const char*>(bytes), bytes ? count : 0, m_data->species, m_error))
        return false;
    m_data->loaded = true;
    return true;
}

void plTree::SetLocalMatrices(int32_t start, int32_t count)
{
    // Start and count are clamped together so that start + count never exceeds 256 and each matrix
    // index fits the uint8_t stored per vertex: (250, 20) becomes start 250 with count 6. Compute
    // bakes the indices in, so a change shows after the next Compute.
    m_windStart = std::clamp(start, 0, 255);
    m_windCount = std::clamp(count, 1, 256 - m_windStart);
}
// At least one group, because the group count is the divisor of a modulo when the leaf table is
// built.
void plTree::SetNumLeafRockingGroups(int32_t groups) { m_rockingGroups = std::max(1, groups); }
// A size of 0, which also stands in for negative and non-finite input, means that Compute keeps
// the species' own trunk height. The second argument is ignored.
void plTree::SetTreeSize(float size, float) { m_size = std::isfinite(size) && size > 0.0f ? size : 0.0f; }
void plTree::SetLeafRockingState(bool on) { m_rocking = on; }

bool plTree::Compute(const float*, uint32_t seed, bool)
{
    if (!m_data->loaded)
        return false;
    if (m_data.use_count() > 1) // instances keep the tree they were made from
    {
        // Only the parsed input is carried over; all geometry is rebuilt below. From here on this
        // tree and its former instances no longer share anything.
        auto fresh = std::make_shared<plTreeData>();
        fresh->species = m_data->species;
        fresh->flip = m_data->flip;
        fresh->loaded = true;
        m_data = fresh;
    }
    plTreeData& d = *m_data;
    // Clearing comes before the size checks, so a refused species leaves an empty tree with
    // computed false rather than the geometry of an earlier call.
    d.ClearGeometry();
    d.tableValid = false;
    const plTreeParams& s = d.species;

    // Sizes first, in 64 bits, so that a species over the limits is refused before anything is built.
    auto sidesAt = [&](int32_t depth) { return std::max(3, s.sides - 2 * depth); };
    auto sectionsAt = [&](int32_t depth) { return std::max(1, s.sections - depth); };
    int64_t limbsAtDepth = 1, branchVertices = 0;
    int32_t depthCount = 1;
    // A tube has one ring more than it has sections and one vertex more per ring than it has
    // sides, the extra one closing the texture seam. 8 sides and 6 sections need 9 * 7 = 63
    // vertices. This count must stay in step with the vertex loop below.
    branchVertices += int64_t(sidesAt(0) + 1) * (sectionsAt(0) + 1);
    for (int32_t level = 0; level < 3 && s.branches[level].count > 0; ++level)
    {
        limbsAtDepth *= s.branches[level].count;
        branchVertices += limbsAtDepth * (sidesAt(level + 1) + 1) * (sectionsAt(level + 1) + 1);
        ++depthCount;
        // Leaving as soon as the limit is passed keeps the next multiplication small, so the
        // 64-bit product cannot overflow however large the counts are.
        if (branchVertices > kMaxVertices)
            return false;
    }
    // Fronds use 8 vertices each, two quads of 4. Each group is held to the limit on its own
    // because each has its own index range; strip indices are uint16_t, so kMaxVertices must not
    // go beyond 65536.
    if (branchVertices > kMaxVertices || int64_t(s.frondCount) * 8 > kMaxVertices ||
        int64_t(s.leafCount) * 6 > kMaxVertices)
        return false;

    Random rnd{seed ^ 0x5EEDu};
    const float scale = m_size > 0.0f ? m_size / s.trunkHeight : 1.0f;
    const float height = s.trunkHeight * scale;
    // Hands out the matrices in turn: with start 10 and count 4, limbs 0 to 5 get 10, 11, 12, 13,
    // 10 and 11.
    auto windOf = [&](size_t i) { return static_cast<uint8_t>(m_windStart + int32_t(i % size_t(m_windCount))); };
    auto weightAt = [&](float z) {
        // The sway weight depends on height alone, from 0 at the ground to windWeight at the
        // nominal height and above. Halfway up with an exponent of 2 it is a quarter of
        // windWeight.
        const float h = std::clamp(z / height, 0.0f, 1.0f);
        return s.windWeight * std::pow(h, s.windExponent);
    };

    // Limbs, breadth first: the trunk, then every limb of depth 1, 2 and 3.
    std::vector<Limb> limbs;
    {
        Limb trunk;
        // The trunk leans up to 3 degrees from the z axis, which is up, towards a random side.
        const float lean = rnd.Range(0.0f, 3.0f) * kPi / 180.0f, az = rnd.Range(0.0f, 2.0f * kPi);
        trunk.dir = Normalized({std::sin(lean) * std::cos(az), std::sin(lean) * std::sin(az), std::cos(lean)});
        trunk.length = height;
        trunk.r0 = s.trunkRadius * scale;
        trunk.r1 = trunk.r0 * (1.0f - s.trunkTaper);
        trunk.wind = windOf(0);
        limbs.push_back(trunk);
    }
    size_t parentBegin = 0;
    for (int32_t depth = 1; depth < depthCount; ++depth)
    {
        const plTreeParams::BranchLevel& bl = s.branches[depth - 1];
        // Fixed before any child is added, so the loop visits the limbs of the previous depth and
        // not the ones it appends.
        const size_t parentEnd = limbs.size();
        for (size_t p = parentBegin; p < parentEnd; ++p)
        {
            // A copy, not a reference: push_back below may reallocate limbs and would leave a
            // reference dangling.
            const Limb parent = limbs[p];
            Vec p1, p2;
            Perpendiculars(parent.dir, p1, p2);
            const float first = depth == 1 ? 0.35f : 0.2f;
            for (int32_t k = 0; k < bl.count; ++k)
            {
                // Each child gets its own slot along the parent and is jittered within the slot's
                // middle half, so children stay in order and don't coincide. For 4 children of the
                // trunk, k = 0 with a jitter of 0.5 gives t = 0.35 + 0.6 * 0.5 / 4 = 0.425.
                const float t = first + (0.95f - first) * (k + rnd.Range(0.25f, 0.75f)) / bl.count;
                // Successive children turn by about 137.5 degrees around the parent, plus a little
                // jitter, so neighbours do not line up above each other.
                const float az = k * 2.39996f + rnd.Range(0.0f, 0.5f);
                const float angle = bl.angle * rnd.Range(0.85f, 1.15f) * kPi / 180.0f;
                Limb limb;
                limb.depth = depth;
                limb.base = parent.base + parent.dir * (t * parent.length);
                const Vec side = p1 * std::cos(az) + p2 * std::sin(az);
                limb.dir = Normalized(parent.dir * std::cos(angle) + side * std::sin(angle), parent.dir);
                // Children near the parent's end are shorter: the middle factor is 0.825 at t =
                // 0.35 and 0.525 at t = 0.95.
                limb.length = parent.length * bl.lengthRatio * (1.0f - 0.5f * t) * rnd.Range(0.8f, 1.2f);
                // Starts from the parent's own radius at the joint. A parent tapering from 1 to
                // 0.4 measures 0.7 at t = 0.5, and radiusRatio is applied to that.
                limb.r0 = (parent.r0 + (parent.r1 - parent.r0) * t) * bl.radiusRatio;
                limb.r1 = limb.r0 * 0.3f;
                limb.wind = windOf(limbs.size());
                limbs.push_back(limb);
            }
        }
        parentBegin = parentEnd;
    }

    // Branch vertices and one strip, limb by limb; a level draws the first limbs only.
    std::vector<int32_t> lengthAfterLimb;
    for (const Limb& limb : limbs)
    {
        const int32_t sides = sidesAt(limb.depth), sections = sectionsAt(limb.depth);
        Vec p1, p2;
        Perpendiculars(limb.dir, p1, p2);
        const uint16_t first = static_cast<uint16_t>(d.branches.VertexCount());
        // v advances by 1 for each circumference of length, so bark keeps its proportions on thick
        // and thin limbs alike. The lower bound avoids dividing by zero for a limb without
        // thickness.
        const float circumference = 2.0f * kPi * std::max(limb.r0, 1e-6f);
        for (int32_t r = 0; r <= sections; ++r)
        {
            const float t = float(r) / sections;
            const float radius = limb.r0 + (limb.r1 - limb.r0) * t;
            const Vec centre = limb.base + limb.dir * (t * limb.length);
            for (int32_t a = 0; a <= sides; ++a)
            {
                // The last vertex of a ring lies where the first one does but has u = 1 instead of
                // 0. Sharing a single vertex would squeeze the whole texture backwards into the
                // last side.
                const float angle = 2.0f * kPi * float(a) / sides;
                const Vec n = p1 * std::cos(angle) + p2 * std::sin(angle);
                const Vec p = centre + n * radius;
                d.branches.AddVertex(p, n, float(a) / sides, d.V(t * limb.length / circumference), limb.wind,
                                     weightAt(p.z));
            }
        }
        std::vector<uint16_t> piece;
        for (int32_t r = 0; r < sections; ++r)
        {
            std::vector<uint16_t> band;
            for (int32_t a = 0; a <= sides; ++a)
            {
                band.push_back(static_cast<uint16_t>(first + (r + 1) * (sides + 1) + a));
                band.push_back(static_cast<uint16_t>(first + r * (sides + 1) + a));
            }
            if (piece.empty())
                piece = band;
            else
            {
                // A band has 2 * (sides + 1) indices, an even number, so the two joining indices
                // keep the next band at an even position and its winding unchanged. With 3 sides
                // the first band fills indices 0 to 7 and the second starts at 10.
                piece.push_back(piece.back());
                piece.push_back(band.front());
                if (piece.size() % 2 == 1)
                    piece.push_back(band.front());
                piece.insert(piece.end(), band.begin(), band.end());
            }
        }
        d.branches.AppendPiece(piece);
        // Records the strip length up to and including this limb; the levels below pick their
        // prefix from these values.
        lengthAfterLimb.push_back(static_cast<int32_t>(d.branches.strip.size()));
    }
    for (int32_t level = 0; level < s.branchLods; ++level)
    {
        const size_t n = limbs.size();
        // The kept share is rounded up: 10 limbs over 3 levels keep 10, 7 and 4. Since limbs are
        // stored breadth first, a prefix always holds the trunk and never a limb without its
        // parent.
        const size_t keep = std::max<size_t>(1, (n * size_t(s.branchLods - level) + s.branchLods - 1) / s.branchLods);
        d.branches.levelLengths.push_back(lengthAfterLimb[keep - 1]);
    }

    // Where fronds and leaves grow: along the limbs of the deepest depth (the trunk's top third alone).
    std::vector<const Limb*> tips;
    // The pointers refer into limbs, which must not grow from here on. tips is never empty,
    // because depthCount rises only for a level that has branches, so the modulo by its size below
    // has a non-zero divisor.
    for (const Limb& limb : limbs)
        if (limb.depth == depthCount - 1)
            tips.push_back(&limb);
    // On a lone trunk growth starts at 60 percent of its length; on other limbs it starts at 30
    // percent.
    const float tipStart = depthCount == 1 ? 0.6f : 0.3f;

    // Fronds: two crossed quads each.
    std::vector<int32_t> lengthAfterFrond;
    for (int32_t i = 0; i < s.frondCount; ++i)
    {
        const Limb& limb = *tips[size_t(i) % tips.size()];
        const Vec base = limb.base + limb.dir * (rnd.Range(tipStart, 1.0f) * limb.length);
        // The frond follows its limb with some sideways scatter and a downward pull, falling back
        // to the limb's direction should the sum vanish.
        const Vec axis = Normalized(limb.dir + Vec{rnd.Range(-0.4f, 0.4f), rnd.Range(-0.4f, 0.4f), -0.3f}, limb.dir);
        Vec p1, p2;
        Perpendiculars(axis, p1, p2);
        const float length = s.frondLength * scale, half = 0.5f * s.frondWidth * scale;
        const Vec tip = base + axis * length;
        const plTreeParams::Cell& c = s.frondCell;
        for (const Vec& across : {p1, p2})
        {
            Vec n = Normalized(Cross(axis, across));
            // Turned to the upper side, so both crossed quads take light from above whichever way
            // the cross product came out.
            if (n.z < 0)
                n = n * -1.0f;
            const uint16_t first = static_cast<uint16_t>(d.fronds.VertexCount());
            const Vec corners[4] = {base - across * half, base + across * half, tip - across * half, tip + across * half};
            // The cell's v1 edge lies at the base of the frond and its v0 edge at the tip.
            const float us[4] = {c.u0, c.u1, c.u0, c.u1}, vs[4] = {c.v1, c.v1, c.v0, c.v0};
            for (int k = 0; k < 4; ++k)
                d.fronds.AddVertex(corners[k], n, us[k], d.V(vs[k]), limb.wind, weightAt(corners[k].z));
            d.fronds.AppendPiece({first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3)});
        }
        // Includes the joining indices: each quad after the first adds 2 + 4, so the strip is 10
        // long after one frond and 22 after two.
        lengthAfterFrond.push_back(static_cast<int32_t>(d.fronds.strip.size()));
    }
    if (s.frondCount > 0)
        for (int32_t level = 0; level < s.frondLods; ++level)
        {
            const size_t n = size_t(s.frondCount);
            const size_t keep = std::max<size_t>(1, (n * size_t(s.frondLods - level) + s.frondLods - 1) / s.frondLods);
            d.fronds.levelLengths.push_back(lengthAfterFrond[keep - 1]);
        }

    // Leaves: cards around the tips, each of one cluster shape of the billboard table.
    d.clusters = s.leafCount > 0 ? s.leafClusters : 0;
    float cardRadius = 0.0f;
    for (int32_t c = 0; c < d.clusters; ++c)
    {
        d.clusterSize[c][0] = s.leafSize * scale * rnd.Range(0.8f, 1.2f);
        d.clusterSize[c][1] = s.leafSize * scale * rnd.Range(0.8f, 1.2f);
        d.clusterAngle[c] = rnd.Range(0.0f, 360.0f);
        // Half the diagonal of the largest card, the farthest a corner gets from the leaf's centre
        // at any rotation. A 3 by 4 card gives 2.5.
        cardRadius = std::max(cardRadius, 0.5f * std::hypot(d.clusterSize[c][0], d.clusterSize[c][1]));
    }
    const Vec crownCentre{0, 0, height * 0.6f};
    for (int32_t i = 0; i < s.leafCount; ++i)
    {
        const Limb& limb = *tips[size_t(i) % tips.size()];
        const float spread = s.leafSpread * scale;
        const Vec c = limb.base + limb.dir * (rnd.Range(tipStart, 1.0f) * limb.length) +
                      Vec{rnd.Range(-spread, spread), rnd.Range(-spread, spread), rnd.Range(-spread, spread)};
        // The normal points away from the middle of the crown, not out of the card, so the leaves
        // shade like one rounded mass and the lighting does not change as cards turn to the
        // camera.
        const Vec n = Normalized(c - crownCentre);
        d.leafCenters.insert(d.leafCenters.end(), {c.x, c.y, c.z});
        d.leafNormals.insert(d.leafNormals.end(), {n.x, n.y, n.z});
        const plTreeParams::Cell& cell = s.leafCell;
        // Corners: top right, top left, bottom left, bottom right.
        d.leafTexCoords.insert(d.leafTexCoords.end(), {cell.u1, d.V(cell.v0), cell.u0, d.V(cell.v0), cell.u0,
                                                       d.V(cell.v1), cell.u1, d.V(cell.v1)});
        d.leafWind.push_back(limb.wind);
        d.leafWeights.push_back(weightAt(c.z));
        d.leafCluster.push_back(static_cast<uint8_t>(rnd.Next() % uint32_t(d.clusters)));
    }
    for (int32_t level = 0; level < s.leafLods; ++level)
    {
        const int32_t n = s.leafCount;
        const int32_t keep = n == 0 ? 0 : std::max(1, (n * (s.leafLods - level) + s.leafLods - 1) / s.leafLods);
        d.leafLevelCounts.push_back(keep);
        // Fewer leaves are drawn larger so that their total area stays the same. With 100 leaves
        // and 4 levels the last keeps 25, and sqrt(100 / 25) = 2 doubles the card's sides and
        // makes its area four times as large.
        d.leafSizeAdjust.push_back(keep > 0 ? std::sqrt(float(n) / float(keep)) : 1.0f);
    }

    // Bounds: every branch and frond vertex, every leaf corner however the card turns.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    auto grow = [&](const float* p, float r) {
        for (int k = 0; k < 3; ++k)
        {
            // The first point sets the bounds outright; comparing it with the initial zeros would
            // force the origin into every box.
            lo[k] = any ? std::min(lo[k], p[k] - r) : p[k] - r;
            hi[k] = any ? std::max(hi[k], p[k] + r) : p[k] + r;
        }
        any = true;
    };
    for (size_t i = 0; i < d.branches.coords.size(); i += 3)
        grow(&d.branches.coords[i], 0.0f);
    for (size_t i = 0; i < d.fronds.coords.size(); i += 3)
        grow(&d.fronds.coords[i], 0.0f);
    // The last level keeps the fewest leaves and so has the largest size factor. Using it makes
    // the box hold at every level.
    const float leafReach = cardRadius * (d.leafSizeAdjust.empty() ? 1.0f : d.leafSizeAdjust.back());
    for (size_t i = 0; i < d.leafCenters.size(); i += 3)
        grow(&d.leafCenters[i], leafReach);
    for (int k = 0; k < 3; ++k)
    {
        d.box[k] = lo[k];
        d.box[k + 3] = hi[k];
    }

    // Self-shadow coordinates: the vertex seen from above, over the box.
    for (plTreeData::Kind* kind : {&d.branches, &d.fronds})
    {
        kind->shadowCoords.clear();
        for (size_t i = 0; i < kind->coords.size(); i += 3)
        {
            // The lower bound keeps the division defined when the box has no extent along an axis.
            const float w = std::max(hi[0] - lo[0], 1e-6f), h = std::max(hi[1] - lo[1], 1e-6f);
            kind->shadowCoords.push_back((kind->coords[i] - lo[0]) / w);
            kind->shadowCoords.push_back((kind->coords[i + 1] - lo[1]) / h);
        }
        kind->stripPointer = kind->strip.data();
    }

    // Billboards, relative to the tree's position: two crossed vertical ones, one horizontal.
    const float reach = std::max({std::fabs(lo[0]), std::fabs(hi[0]), std::fabs(lo[1]), std::fabs(hi[1])});
    const float z0 = lo[2], z1 = hi[2], zm = 0.5f * (z0 + z1);
    const plTreeParams::Cell& bc = s.billboardCell;
    const plTreeParams::Cell& tc = s.topCell;
    const float vertical[2][12] = {{-reach, 0, z0, reach, 0, z0, reach, 0, z1, -reach, 0, z1},
                                   {0, -reach, z0, 0, reach, z0, 0, reach, z1, 0, -reach, z1}};
    for (int b = 0; b < 2; ++b)
    {
        std::memcpy(d.billboards[b].coords, vertical[b], sizeof(vertical[b]));
        // Follows the corner order of the quads: bottom left, bottom right, top right, top left,
        // with the cell's v1 at the bottom.
        const float uv[8] = {bc.u0, d.V(bc.v1), bc.u1, d.V(bc.v1), bc.u1, d.V(bc.v0), bc.u0, d.V(bc.v0)};
        std::memcpy(d.billboards[b].texCoords, uv, sizeof(uv));
    }
    const float top[12] = {-reach, -reach, zm, reach, -reach, zm, reach, reach, zm, -reach, reach, zm};
    std::memcpy(d.billboards[2].coords, top, sizeof(top));
    const float topUv[8] = {tc.u0, d.V(tc.v1), tc.u1, d.V(tc.v1), tc.u1, d.V(tc.v0), tc.u0, d.V(tc.v0)};
    std::memcpy(d.billboards[2].texCoords, topUv, sizeof(topUv));

    // Set last, as the level getters and GetGeometry take it as the sign that all arrays are
    // filled.
    d.computed = true;
    return true;
}

// All zeros until a Compute has succeeded, and again after one that was refused.
void plTree::GetBoundingBox(float box[6]) const { std::memcpy(box, m_data->box, sizeof(m_data->box)); }

void plTree::SetLodLimits(float nearDistance, float farDistance)
{
    m_lodNear = std::isfinite(nearDistance) ? nearDistance : 0.0f;
    // A non-finite far limit collapses onto the near one, which ComputeLodLevel treats as a hard
    // switch instead of a gradual range.
    m_lodFar = std::isfinite(farDistance) ? farDistance : m_lodNear;
}

void plTree::SetTreePosition(float x, float y, float z)
{
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
}

plTree* plTree::MakeInstance() const
{
    // The caller owns the returned object. It shares the computed data and takes over the
    // settings, but its position and current level of detail are not copied and have to be set for
    // it.
    plTree* instance = new plTree();
    instance->m_data = m_data;
    std::copy(std::begin(m_lightingMethods), std::end(m_lightingMethods), instance->m_lightingMethods);
    std::copy(std::begin(m_windMethods), std::end(m_windMethods), instance->m_windMethods);
    instance->m_windStart = m_windStart;
    instance->m_windCount = m_windCount;
    instance->m_rockingGroups = m_rockingGroups;
    instance->m_rocking = m_rocking;
    instance->m_size = m_size;
    instance->m_lodNear = m_lodNear;
    instance->m_lodFar = m_lodFar;
    return instance;
}

void plTree::ComputeLodLevel()
{
    const float dx = g_cameraPosition[0] - m_position[0], dy = g_cameraPosition[1] - m_position[1],
                dz = g_cameraPosition[2] - m_position[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    float lod;
    if (!(m_lodFar > m_lodNear)) // equal limits (a tree of height 0): no band to divide by
        lod = distance <= m_lodNear ? 1.0f : 0.0f;
    else
        lod = 1.0f - (distance - m_lodNear) / (m_lodFar - m_lodNear);
    // The value may lie outside 0 to 1 here and is clamped by the call. With limits 100 and 500, a
    // distance of 300 gives 0.5, 50 gives 1.125 and so 1, and 600 gives -0.25 and so 0.
    SetLodLevel(lod);
}

// Written so that NaN fails the comparison and becomes 0.
void plTree::SetLodLevel(float lod) { m_lod = lod >= 0.0f ? std::min(lod, 1.0f) : 0.0f; }

namespace
{
// The discrete level of a kind with n levels at a continuous level of detail, -1 when dropped.
int32_t DiscreteLevel(float lod, int32_t n)
{
    if (n <= 0 || (g_dropToBillboard && lod <= 0.0f))
        return -1;
    // The whole band belongs to the coarsest level, so the geometry does not change while it
    // fades.
    if (lod <= kBand)
        return n - 1;
    // The range from 1 down to kBand is split evenly over the n levels. With 3 levels, 0.5 gives f
    // = 0.556 and f * n = 1.67, hence level 1.
    const float f = (1.0f - lod) / (1.0f - kBand);
    return std::clamp(static_cast<int32_t>(f * n), 0, n - 1);
}
// Alpha-test value of fronds and leaves: opaque above the band, fading out through it.
float FadingAlpha(float lod)
{
    if (!g_dropToBillboard || lod > kBand)
        return kOpaqueAlpha;
    // A higher test value lets fewer texels pass. It rises from 84 at kBand through 169.5 at 0.05
    // to 255 at 0.
    return 255.0f - (255.0f - kOpaqueAlpha) * (lod / kBand);
}
} // namespace

int32_t plTree::GetDiscreteBranchLodLevel(float lod) const
{
    return m_data->computed ? DiscreteLevel(LodOrCurrent(lod), GetNumBranchLodLevels()) : -1;
}
int32_t plTree::GetDiscreteFrondLodLevel(float lod) const
{
    return m_data->computed ? DiscreteLevel(LodOrCurrent(lod), GetNumFrondLodLevels()) : -1;
}
int32_t plTree::GetNumBranchLodLevels() const { return int32_t(m_data->branches.levelLengths.size()); }
int32_t plTree::GetNumFrondLodLevels() const { return int32_t(m_data->fronds.levelLengths.size()); }
int32_t plTree::GetNumLeafLodLevels() const { return int32_t(m_data->leafLevelCounts.size()); }

namespace
{
int32_t StripTriangles(const std::vector<int32_t>& lengths, int32_t level)
{
    if (level < 0 || level >= int32_t(lengths.size()))
        return 0;
    // A strip of n indices makes n - 2 triangles, and the zero-area joining ones are counted too.
    // Two fronds have a strip of 22, which counts as 20 although 8 triangles are visible.
    return std::max(0, lengths[size_t(level)] - 2);
}
} // namespace

int32_t plTree::GetBranchTriangleCount(float lod) const
{
    return StripTriangles(m_data->branches.levelLengths, GetDiscreteBranchLodLevel(lod));
}
int32_t plTree::GetFrondTriangleCount(float lod) const
{
    return StripTriangles(m_data->fronds.levelLengths, GetDiscreteFrondLodLevel(lod));
}
int32_t plTree::GetLeafTriangleCount(float lod) const
{
    const int32_t level = m_data->computed ? DiscreteLevel(LodOrCurrent(lod), GetNumLeafLodLevels()) : -1;
    // Two triangles per card of the one discrete level; the second level that GetGeometry adds
    // during a cross-fade is not included.
    return level < 0 ? 0 : m_data->leafLevelCounts[size_t(level)] * 2;
}

const float* plTree::GetBranchMaterial() const { return m_data->species.materials[0]; }
const float* plTree::GetFrondMaterial() const { return m_data->species.materials[1]; }
const float* plTree::GetLeafMaterial() const { return m_data->species.materials[2]; }
float plTree::GetLeafLightingAdjustment() const { return m_data->species.leafLighting; }
const float* plTree::GetLeafLodSizeAdjustments() const
{
    // Gives callers one readable factor when there are no leaf levels.
    static const float one = 1.0f;
    return m_data->leafSizeAdjust.empty() ? &one : m_data->leafSizeAdjust.data();
}

const float* plTree::GetLeafBillboardTable(uint32_t& count) const
{
    const plTreeData& d = *m_data;
    const float key[6] = {g_cameraDirection[0], g_cameraDirection[1], g_cameraDirection[2], g_time,
                          m_rocking ? 1.0f : 0.0f, float(m_rockingGroups)};
    // The table and the corner arrays made from it stay in place while the key matches. A call
    // with another key rewrites them for every tree that shares the data, so pointers obtained
    // earlier must be used before that.
    if (d.tableValid && std::memcmp(key, d.tableKey, sizeof(key)) == 0)
    {
        count = static_cast<uint32_t>(d.billboardTable.size());
        return d.billboardTable.data();
    }
    std::memcpy(d.tableKey, key, sizeof(key));
    d.tableValid = true;
    // The corners of each level are derived from the table, so all of them become stale with it.
    // GetGeometry refills only the levels it needs.
    d.levelCornersValid.assign(d.leafLevelCounts.size(), 0);
    d.levelCorners.resize(d.leafLevelCounts.size());
    // 16 floats per cluster: four corners of x, y, z and a fourth value that stays 0. The returned
    // count is in floats, not corners.
    d.billboardTable.assign(size_t(d.clusters) * 16, 0.0f);
    const Vec dir{g_cameraDirection[0], g_cameraDirection[1], g_cameraDirection[2]};
    // Card axes facing the camera: looking along +y gives right = +x and up = +z. Looking straight
    // up or down makes the cross product vanish, and the x axis steps in.
    const Vec right = Normalized(Cross(dir, {0, 0, 1}), {1, 0, 0});
    const Vec up = Normalized(Cross(right, dir), {0, 0, 1});
    for (int32_t c = 0; c < d.clusters; ++c)
    {
        float degrees = d.clusterAngle[c];
        // Swings the card up to 8 degrees either way in its own plane. The group and the cluster
        // number shift the phase, so clusters do not move in unison.
        if (m_rocking)
            degrees += kRockDegrees * std::sin(g_time * 2.0f + float(c % m_rockingGroups) * 1.7f + float(c));
        const float a = degrees * kPi / 180.0f, ca = std::cos(a), sa = std::sin(a);
        const float w = 0.5f * d.clusterSize[c][0], h = 0.5f * d.clusterSize[c][1];
        const float local[4][2] = {{w, h}, {-w, h}, {-w, -h}, {w, -h}};
        for (int k = 0; k < 4; ++k)
        {
            // Turns the corner within the card's plane before it is placed on the camera axes.
            const float x = local[k][0] * ca - local[k][1] * sa, y = local[k][0] * sa + local[k][1] * ca;
            const Vec o = right * x + up * y;
            float* out = &d.billboardTable[size_t(c) * 16 + size_t(k) * 4];
            out[0] = o.x;
            out[1] = o.y;
            out[2] = o.z;
        }
    }
    count = static_cast<uint32_t>(d.billboardTable.size());
    return d.billboardTable.data();
}

void plTree::GetTextures(plTreeTextures& textures) const { textures.branch = m_data->species.branchTexture; }

void plTree::FillLeaves(plTreeGeometry::Leaves& leaves, int32_t level, float alphaTest)
{
    const plTreeData& d = *m_data;
    leaves = plTreeGeometry::Leaves();
    // A level out of range, such as the -1 of a dropped kind, leaves the reset structure inactive,
    // with no pointers set.
    if (level < 0 || level >= int32_t(d.leafLevelCounts.size()))
        return;
    leaves.active = true;
    leaves.alphaTest = alphaTest;
    leaves.discreteLevel = level;
    // The arrays hold all leaves and a level draws the first leafCount of them. cornerOffsets is
    // filled in by GetGeometry, as it depends on the camera.
    leaves.leafCount = d.leafLevelCounts[size_t(level)];
    leaves.centers = d.leafCenters.data();
    leaves.normals = d.leafNormals.data();
    leaves.texCoords = d.leafTexCoords.data();
    leaves.windMatrixIndices = d.leafWind.data();
    leaves.windWeights = d.leafWeights.data();
    leaves.clusterIndices = d.leafCluster.data();
}

void plTree::GetGeometry(plTreeGeometry& geometry, int32_t mask, int32_t branchLevel, int32_t frondLevel,
                         int32_t leafLevel)
{
    // The structure receives pointers into the shared data, not copies, so it must not be used
    // after that data is rebuilt or released. Groups missing from mask keep whatever the caller
    // had in them.
    const plTreeData& d = *m_data;
    auto fillIndexed = [](plTreeGeometry::Indexed& out, const plTreeData::Kind& kind, int32_t level) {
        out = plTreeGeometry::Indexed();
        out.vertexCount = kind.VertexCount();
        out.coords = kind.coords.data();
        out.normals = kind.normals.data();
        out.texCoords = kind.texCoords.data();
        out.shadowCoords = kind.shadowCoords.data();
        out.windMatrixIndices = kind.wind.data();
        out.windWeights = kind.weights.data();
        out.discreteLevel = -1;
        // Without a drawable level the vertex arrays are still handed out, but no strip is set and
        // discreteLevel stays -1.
        if (level >= 0 && level < int32_t(kind.levelLengths.size()) && kind.levelLengths[size_t(level)] > 0)
        {
            out.stripCount = 1;
            out.stripLengths = &kind.levelLengths[size_t(level)];
            out.strips = &kind.stripPointer;
            out.discreteLevel = level;
        }
    };
    if (mask & kBranches)
        fillIndexed(geometry.branches, d.branches, branchLevel < 0 ? GetDiscreteBranchLodLevel() : branchLevel);
    if (mask & kFronds)
    {
        fillIndexed(geometry.fronds, d.fronds, frondLevel < 0 ? GetDiscreteFrondLodLevel() : frondLevel);
        // A level asked for explicitly is shown in full; fading applies to the automatic choice
        // alone.
        geometry.fronds.alphaTest = frondLevel < 0 ? FadingAlpha(m_lod) : kOpaqueAlpha;
    }
    if (mask & kLeaves)
    {
        const int32_t n = GetNumLeafLodLevels();
        int32_t levels[2] = {-1, -1};
        float alphas[2] = {255.0f, 255.0f};
        if (d.computed && leafLevel >= 0)
        {
            levels[0] = leafLevel;
            alphas[0] = kOpaqueAlpha;
        }
        else if (d.computed && n > 0 && !(g_dropToBillboard && m_lod <= 0.0f))
        {
            if (m_lod <= kBand)
            {
                levels[0] = n - 1;
                alphas[0] = FadingAlpha(m_lod);
            }
            else
            {
                // Between two levels the first fades out while the next fades in (complementary tests).
                const float x = (1.0f - m_lod) / (1.0f - kBand) * float(n);
                const int32_t level = std::clamp(static_cast<int32_t>(x), 0, n - 1);
                // The last level has no successor to fade to, so it stays fully shown until the
                // band begins.
                const float frac = level == n - 1 ? 0.0f : std::clamp(x - float(level), 0.0f, 1.0f);
                levels[0] = level;
                // With 3 levels, 0.55 gives x = 1.5: level 1 and level 2 are both drawn with a
                // test value of 169.5. As frac nears 1 the first reaches 255 and the second 84, so
                // there is no jump when the second becomes the current level.
                alphas[0] = kOpaqueAlpha + (255.0f - kOpaqueAlpha) * frac;
                if (frac > 0.0f)
                {
                    levels[1] = level + 1;
                    alphas[1] = 255.0f - (255.0f - kOpaqueAlpha) * frac;
                }
            }
        }
        uint32_t tableCount = 0;
        // Must run before levelCorners is read below, because it sizes the per-level arrays and
        // marks them stale when the camera, time or rocking has changed.
        const float* table = GetLeafBillboardTable(tableCount);
        (void)tableCount;
        for (int r = 0; r < 2; ++r)
        {
            FillLeaves(geometry.leaves[r], levels[r], alphas[r]);
            plTreeGeometry::Leaves& leaves = geometry.leaves[r];
            if (!leaves.active)
                continue;
            const size_t level = size_t(leaves.discreteLevel);
            std::vector<float>& corners = d.levelCorners[level];
            if (!d.levelCornersValid[level])
            {
                const float adjust = d.leafSizeAdjust[level];
                // Four corners of three floats for each leaf: the row of the leaf's cluster
                // without its fourth values, scaled by the level's size factor.
                corners.resize(size_t(leaves.leafCount) * 12);
                for (int32_t i = 0; i < leaves.leafCount; ++i)
                {
                    const float* row = table + size_t(d.leafCluster[size_t(i)]) * 16;
                    for (int k = 0; k < 4; ++k)
                        for (int j = 0; j < 3; ++j)
                            corners[size_t(i) * 12 + size_t(k) * 3 + size_t(j)] = row[k * 4 + j] * adjust;
                }
                d.levelCornersValid[level] = 1;
            }
            leaves.cornerOffsets = corners.data();
        }
    }
    if (mask & kBillboards)
    {
        const bool inRange = d.computed && g_dropToBillboard && m_lod < kBand;
        // Mirrors FadingAlpha: at level of detail 0 the billboard has 84 and is fully shown while
        // the geometry has 255, at 0.05 both have 169.5, and towards kBand the billboard vanishes.
        const float alpha = kOpaqueAlpha + (255.0f - kOpaqueAlpha) * (m_lod / kBand);
        const float steep = std::fabs(g_cameraDirection[2]);
        for (int b = 0; b < 3; ++b)
        {
            geometry.billboards[b] = d.billboards[b];
            // Upright quads are dropped when the view is within about 18 degrees of vertical,
            // where they would be seen edge-on. The horizontal one appears once the view is tilted
            // by more than 30 degrees, so between the two limits all three are active.
            const bool facing = b < 2 ? steep < 0.95f : steep > 0.5f;
            geometry.billboards[b].active = inRange && facing;
            geometry.billboards[b].alphaTest = inRange && facing ? alpha : 255.0f;
        }
    }
}
