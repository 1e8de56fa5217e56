// The level's prepared ground: the stamp that decides a rebuild, the split of the source ground into
// tiles, and the load of the tiles, in a scratch working folder with a small source scene.
#include "DISPLAY/DisplayLevel/dlGroundManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "GRAPHIC/GraphicElement/geMotionManager.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneObject/sgTimer.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "SIMU/SimuAnim/sanMotionCache.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using P = mmPnt3<float>;

// ---- the assignment of triangles to tiles -----------------------------------------------------------

TEST(dlGroundSplitter, TheTileSideIsTheSettingAbove500)
{
    // Settings up to and including 500 give a side of 500, so 0 and 300 both end there; anything
    // above passes unchanged. 500.5 has an exact float value, which is why a plain equality check
    // is enough.
    const struct
    {
        float setting, side;
    } cases[] = {{300.0f, 500.0f}, {500.0f, 500.0f}, {500.5f, 500.5f}, {0.0f, 500.0f}, {2000.0f, 2000.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(dlGroundSplitter::s_TileSize(c.setting), c.side);
    }
}

TEST(dlGroundSplitter, TrianglesGoWholeToTheFirstTileInRowMajorOrderHoldingOneOfTheirVertices)
{
    // A ground 1000 x 600 (box from (0, 0)): 3 columns (the third only for the far border), 2 rows.
    const kxVector<P> positions = {
        P(0, 0, 0),      // 0: tile (0, 0)
        P(499, 0, 0),    // 1: tile (0, 0)
        P(500, 0, 0),    // 2: on the lower X border of tile (1, 0)
        P(999, 10, 0),   // 3: tile (1, 0)
        P(1000, 0, 0),   // 4: tile (2, 0)
        P(600, 500, 0),  // 5: on the lower Y border of tile (1, 1)
        P(10, 600, 0),   // 6: tile (0, 1)
        P(400, 20, 0),   // 7: tile (0, 0)
    };
    // The order of the triangles is part of the test: each tile lists its triangles in source
    // order and numbers its vertices by first use, so swapping two rows here changes the expected
    // lists below.
    const kxVector<uint16_t> indices = {
        2, 3, 4, // (1, 0) then (2, 0): wholly in (1, 0)
        5, 3, 2, // (1, 1) and (1, 0): row 0 comes first
        6, 5, 1, // (0, 1), (1, 1), (0, 0): (0, 0)
        6, 5, 6, // (0, 1) and (1, 1): (0, 1)
        0, 1, 7, // (0, 0), after the earlier triangle filed there: shares vertex 1
        5, 3, 4, // (1, 0) again, after vertex 5 went to two other tiles: it enters (1, 0) once
    };
    const mmAABB box(0, 0, 0, 1000, 600, 0);
    kxVector<dlGroundSplitter::Tile> tiles;
    int32_t columns = 0, rows = 0;
    ASSERT_TRUE(dlGroundSplitter::s_Assign(positions, indices, box, 500.0f, tiles, columns, rows));
    // The far border counts as belonging to a tile of its own: 1000 / 500 = 2 makes column 2
    // necessary, hence 3 columns, while 600 / 500 = 1.2 ends in row 1, hence 2 rows.
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 2);
    // Empty tiles stay in the list, so its size is 3 x 2. The check must stop the test on failure,
    // because the loop below uses the tile number to index the expected table.
    ASSERT_EQ(tiles.size(), 6u);
    const struct
    {
        int32_t column, row;
        // The vertices are source vertex numbers; the indices point into that list, not into the
        // source. In tile (0, 0), triangle 2 (6, 5, 1) brings in three vertices as 0, 1, 2;
        // triangle 4 (0, 1, 7) then adds 0 and 7 as 3 and 4 and reuses vertex 1 as 2, which gives
        // 3, 2, 4.
        std::vector<uint32_t> triangles, vertices;
        std::vector<uint16_t> indices;
    } expected[] = {
        {0, 0, {2, 4}, {6, 5, 1, 0, 7}, {0, 1, 2, 3, 2, 4}},
        {1, 0, {0, 1, 5}, {2, 3, 4, 5}, {0, 1, 2, 3, 1, 0, 3, 1, 2}},
        {2, 0, {}, {}, {}},
        {0, 1, {3}, {6, 5}, {0, 1, 0}},
        {1, 1, {}, {}, {}},
        {2, 1, {}, {}, {}},
    };
    // Tiles are stored row by row: tile t has column t % 3 and row t / 3, so t = 3 is column 0 of
    // row 1.
    for (size_t t = 0; t < tiles.size(); ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(tiles[t].column, expected[t].column);
        EXPECT_EQ(tiles[t].row, expected[t].row);
        EXPECT_EQ(std::vector<uint32_t>(tiles[t].triangles.begin(), tiles[t].triangles.end()), expected[t].triangles);
        EXPECT_EQ(std::vector<uint32_t>(tiles[t].vertices.begin(), tiles[t].vertices.end()), expected[t].vertices);
        EXPECT_EQ(std::vector<uint16_t>(tiles[t].indices.begin(), tiles[t].indices.end()), expected[t].indices);
    }
}

TEST(dlGroundSplitter, GroundsThatCannotBeSplitFileNothing)
{
    const kxVector<P> positions = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)};
    kxVector<dlGroundSplitter::Tile> tiles;
    int32_t columns = 0, rows = 0;
    // With three vertices, 3 is the first index out of range. 1e30f * 1e30f overflows a float to
    // infinity. A box of 1e9 by 1e9 cut at 500 would need two million tiles along each side.
    const struct
    {
        const char* what;
        kxVector<uint16_t> indices;
        mmAABB box;
        float size;
    } cases[] = {
        {"an index beyond the vertices", {0, 1, 3}, mmAABB(0, 0, 0, 1, 1, 0), 500.0f},
        {"a box that is not finite", {0, 1, 2}, mmAABB(0, 0, 0, 1e30f * 1e30f, 1, 0), 500.0f},
        {"more tiles than a level can have", {0, 1, 2}, mmAABB(0, 0, 0, 1e9f, 1e9f, 0), 500.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(dlGroundSplitter::s_Assign(positions, c.indices, c.box, c.size, tiles, columns, rows));
        // A refusal must also leave the output list empty, so that a caller finds no half-filed
        // tiles.
        EXPECT_TRUE(tiles.empty());
    }
}

// ---- the prepared files of a level --------------------------------------------------------------------

void WriteStream(const std::string& path, const std::function<bool(kxStreamIO&)>& body)
{
    // Opening a file for writing does not create its folders, so they are made first; folders that
    // exist already are no error.
    fs::create_directories(fs::path(path).parent_path());
    kxFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "wb"));
    // Serialize is one method for both ways and goes by the stream's direction, so this has to be
    // set before the body runs.
    file.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(body(file));
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // bytes are in the file before the level manager looks at it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so comparing a missing stamp with an
    // expected one fails as an ordinary mismatch.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A working folder holding "Data/Gfx/Demo/Lvl.sg" whose ground node (named as asked) has the mesh
// "Data/Gfx/Demo/<name>.mesh": two quads, one near the origin and one 1200 units along X, with the
// box of the whole (0, 0)-(1500, 400): tiles (0, 0) and (2, 0) filled, (1, 0) empty.
class dlLevelData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/dlleveldata_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_root = folder;
        // Kept before the folder changes, since TearDown has to go back to it. All the paths used
        // by the tests are relative to the scratch folder.
        m_previous = fs::current_path();
        fs::current_path(m_root);
        // The property registries must exist before the settings and the property set below
        // declare anything into them.
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        m_settings = sbMissionSettings::s_Create();
        m_settings->groundTileSize = 300.0f; // tiles of 500
        m_levelSet = std::make_unique<wpPropertySet>();
        // The property is bound to the member's address: a test that assigns m_background changes
        // what the next LoadLevel reads, with no new declaration.
        m_levelSet->DeclareString("DISPLAY", "Background", &m_background, wpFLAG_KEPT);
        ASSERT_TRUE(m_manager.Init(nullptr, &m_display, &m_loaded));
    }
    void TearDown() override
    {
        // Runs after each test, including those that have already unloaded, so a second Unload in
        // a row has to be harmless. The manager goes first, while the settings and registries it
        // works with still exist; the level's property set goes before the registries.
        m_manager.Unload();
        m_manager.Shutdown();
        sbMissionSettings::s_Destroy();
        m_levelSet.reset();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
        // The overloads taking an error code do not throw, so a failed clean-up cannot abort the
        // test run. The working folder is left before it is deleted.
        std::error_code ec;
        fs::current_path(m_previous, ec);
        fs::remove_all(m_root, ec);
    }

    // Writes three files that refer to each other by name: the vertex data, the mesh that names
    // the data file as its bank name, and the scene whose ground node bears the mesh's name. The
    // node name given here therefore also decides the file names.
    static void WriteSource(const char* groundName)
    {
        mgTriMeshdata data;
        data.positions = {P(0, 0, 0),    P(100, 0, 0),    P(100, 100, 0), P(0, 100, 0),
                          P(1200, 0, 0), P(1500, 0, 0), P(1500, 400, 0), P(1200, 400, 0)};
        data.normals = kxVector<P>(8, P(0, 0, 1));
        data.name = "GroundData";
        WriteStream(std::string("Data/Gfx/Demo/") + groundName + ".meshdata",
                    [&](kxStreamIO& s) { return data.Serialize(s); });
        mshTriMesh mesh;
        mesh.GetIndices() = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        // The two kinds of range end differently: the vertex range names its last vertex (0 to 3
        // is four vertices), the index range ends one past its last index (0 to 6 is six indices,
        // two triangles).
        mesh.AddMaterial("Grass", mshVertexRange{0, 3}, mshIndexRange{0, 6});
        mesh.AddMaterial("Road", mshVertexRange{4, 7}, mshIndexRange{6, 12});
        mesh.GetBankName() = (std::string(groundName) + ".meshdata").c_str();
        mesh.SetBoundingBox(mmAABB(0, 0, 0, 1500, 400, 0));
        // Half the diagonal of the 1500 x 400 box is about 776, so a radius of 800 around its
        // centre encloses both quads.
        mesh.SetBoundingSphere(mmSphere(P(750, 200, 0), 800));
        WriteStream(std::string("Data/Gfx/Demo/") + groundName + ".mesh",
                    [&](kxStreamIO& s) { return mesh.Serialize(s, false); });
        siGraph scene;
        auto* root = new siNode;
        root->classId = 3;
        root->name = "Lvl";
        scene.AddNode(root);
        auto* ground = new siNode;
        ground->classId = 5;
        ground->name = groundName;
        // The tree is stored by name: this must equal the root's name above for the ground to hang
        // under it.
        ground->parentName = "Lvl";
        scene.AddNode(ground);
        WriteStream("Data/Gfx/Demo/Lvl.sg", [&](kxStreamIO& s) { return scene.Serialize(s, false); });
    }

    // The source scene's date as the stamp counts it.
    static kxDateTime SceneDate()
    {
        kxDateTime date;
        kxGetFileDate(date, "Data/Gfx/Demo/Lvl.sg", true);
        return date;
    }

    // Builds the bytes of a stamp: day at 0, second of the day at 4, version at 8 and tile size at
    // 12, 16 bytes in all. A null tile size leaves the last field out and gives 12 bytes, which
    // the tests use for old or truncated stamps.
    static std::string Stamp(int32_t day, int32_t second, uint32_t version, const float* tileSize)
    {
        std::string bytes(12, '\0');
        std::memcpy(&bytes[0], &day, 4);
        std::memcpy(&bytes[4], &second, 4);
        std::memcpy(&bytes[8], &version, 4);
        if (tileSize)
            bytes.append(reinterpret_cast<const char*>(tileSize), 4);
        return bytes;
    }

    // Where the background "Demo/Lvl" has its derived files: the same subfolder under Cache
    // instead of Data, with VGD_ before the level's name.
    static constexpr const char* kStamp = "Cache/Gfx/Demo/VGD_Lvl.dat";
    static constexpr const char* kScene = "Cache/Gfx/Demo/VGD_Lvl.sg";

    fs::path m_root, m_previous;
    sbMissionSettings* m_settings = nullptr;
    kxString m_background = "Demo/Lvl";
    // Held by pointer so that TearDown can destroy it before the property registries are released.
    std::unique_ptr<wpPropertySet> m_levelSet; // the level's settings
    wpPropertySet m_display;
    // Init receives the address of this flag. LoadLevel sets it to 1 on success, so tests that
    // load repeatedly clear it first to see it set anew.
    uint8_t m_loaded = 0;
    // Declared last and so destroyed first, before the property set and the flag whose addresses
    // it was given.
    dlLevelManager m_manager;
};

TEST_F(dlLevelData, TheStampDecidesTheRebuild)
{
    WriteSource("GROUND");
    const kxDateTime scene = SceneDate();
    const float size300 = 300.0f, size500 = 500.0f;
    // Several stamps are dated a day after the scene on purpose: their date alone would call for
    // no rebuild, so only the version, the tile size or the length can be what causes it.
    const struct
    {
        const char* what;
        std::string stamp; // "" for none
        bool rebuilds;
    } cases[] = {
        {"no stamp", "", true},
        {"a current stamp", Stamp(scene.dayNumber, scene.secondOfDay, 5, &size300), false},
        {"a stamp newer than the scene", Stamp(scene.dayNumber + 1, 0, 5, &size300), false},
        {"a stamp older than the scene", Stamp(scene.dayNumber, scene.secondOfDay - 1, 5, &size300), true},
        {"a version-4 stamp of 12 bytes", Stamp(scene.dayNumber + 1, 0, 4, nullptr), true},
        {"another tile size", Stamp(scene.dayNumber + 1, 0, 5, &size500), true},
        {"a version-5 stamp cut short", Stamp(scene.dayNumber + 1, 0, 5, nullptr), true},
        {"a stamp of 5 bytes", Stamp(scene.dayNumber + 1, 0, 5, nullptr).substr(0, 5), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptying the cache makes the scene file a witness: if it exists after the load, this
        // load made it. It also means that a stamp taken as current must let the load succeed with
        // no derived scene at all.
        fs::remove_all("Cache");
        if (!c.stamp.empty())
            WriteBytes(kStamp, c.stamp);
        m_loaded = 0;
        ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
        EXPECT_EQ(m_loaded, 1);
        EXPECT_EQ(fs::exists(kScene), c.rebuilds);
        // A rebuild stamps the date of the source scene, not the time of the rebuild, and the
        // setting as given (300), not the side of 500 made from it. Without a rebuild the stamp
        // must be left byte for byte as it was.
        if (c.rebuilds)
            EXPECT_EQ(ReadBytes(kStamp), Stamp(scene.dayNumber, scene.secondOfDay, 5, &size300));
        else
            EXPECT_EQ(ReadBytes(kStamp), c.stamp);
        m_manager.Unload();
    }
    // Nothing derived was written among the game's data.
    EXPECT_FALSE(fs::exists("Data/Gfx/Demo/VGD_Lvl.dat"));
    EXPECT_FALSE(fs::exists("Data/Gfx/Demo/VGD_Lvl.sg"));
}

TEST_F(dlLevelData, AChangedTileSizeRebuildsAndIsStored)
{
    WriteSource("GROUND");
    ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
    m_manager.Unload();
    m_settings->groundTileSize = 500.5f;
    // Only the derived scene is removed; the stamp of the first load stays, with the same date and
    // a tile size of 300. The scene can come back only because the size differs.
    fs::remove(kScene);
    ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
    EXPECT_TRUE(fs::exists(kScene));
    const std::string stamp = ReadBytes(kStamp);
    // The stored size is read from byte 12 below, so a shorter stamp has to end the test here.
    ASSERT_EQ(stamp.size(), 16u);
    float stored = 0;
    std::memcpy(&stored, &stamp[12], 4);
    EXPECT_EQ(stored, 500.5f);
}

TEST_F(dlLevelData, TheGroundNodeIsFoundByItsExactName)
{
    // Three spellings are accepted: all capitals, all small letters, and a leading capital.
    // "gRoUnD" shows that this is not a comparison that ignores case, and "GROUNDX" that a
    // matching beginning is not enough.
    const struct
    {
        const char* name;
        bool found;
    } cases[] = {{"GROUND", true}, {"ground", true}, {"Ground", true}, {"GROUNDX", false}, {"gRoUnD", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all("Cache");
        // Each case names its mesh files after the node, so the files of the case before are
        // cleared away too.
        fs::remove_all("Data");
        WriteSource(c.name);
        kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
        m_loaded = 0;
        EXPECT_EQ(m_manager.LoadLevel(m_levelSet.get()), c.found);
        EXPECT_EQ(m_loaded, c.found ? 1 : 0);
        EXPECT_EQ(capture.Has(kxERR_FAILED, "Cannot find node named GROUND in Data/Gfx/Demo/Lvl.sg"), !c.found);
        // A failed preparation leaves no stamp, so the next load tries again instead of taking the
        // level as prepared.
        EXPECT_EQ(fs::exists(kStamp), c.found);
        m_manager.Unload();
    }
}

TEST_F(dlLevelData, AMissingSceneIsReportedAndFails)
{
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
    EXPECT_FALSE(m_manager.LoadLevel(m_levelSet.get()));
    // A scene that fails to import does not end the work at once: the search for the ground node
    // still runs and reports its own failure, so both messages are expected.
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Failed to import scene graph file <Data/Gfx/Demo/Lvl.sg>\n"));
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Cannot find node named GROUND in Data/Gfx/Demo/Lvl.sg"));
    EXPECT_EQ(m_loaded, 0);
}

TEST_F(dlLevelData, OnlyAPlainRelativeBackgroundNameLoadsAnything)
{
    WriteSource("GROUND");
    // Either slash separates folders. The refusals go by the text of the name and not by whether a
    // scene is there: "Demo/../Demo/Lvl" leads to the very scene that "Demo/Lvl" loads.
    const struct
    {
        const char* name;
        bool loads;
    } cases[] = {
        {"", false},
        {"Demo/Lvl", true},
        {"Demo\\Lvl", true},
        {"../Demo/Lvl", false},
        {"Demo/../Demo/Lvl", false},
        {"/tmp/Lvl", false},
        {"\\Demo\\Lvl", false},
        {"Demo/Lvl.sg", false},
        {"Demo/L vl", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all("Cache");
        m_background = c.name;
        kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
        m_loaded = 0;
        // A refused name is not a failed load: the level comes up without ground. This differs
        // from an accepted name whose scene lacks the ground node, where LoadLevel returns false.
        EXPECT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
        EXPECT_EQ(m_loaded, 1);
        EXPECT_EQ(fs::exists(kStamp), c.loads);
        EXPECT_EQ(m_manager.GetGroundManager()->GetPieceCount(), c.loads ? 2u : 0u);
        // An empty name means a level without ground and passes silently; the other names that
        // load nothing report an error.
        EXPECT_EQ(!capture.Texts(kxERR_FAILED).empty(), !c.loads && *c.name != '\0');
        m_manager.Unload();
    }
}

TEST_F(dlLevelData, TheSplitWritesTheFilledTilesAndTheGroundLoadsThem)
{
    WriteSource("GROUND");
    kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
    ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
    // Tiles (0, 0) and (2, 0); (1, 0) received nothing.
    EXPECT_TRUE(fs::exists("Cache/Gfx/Demo/VGD_Lvl_tile_0_0.mesh"));
    EXPECT_TRUE(fs::exists("Cache/Gfx/Demo/VGD_Lvl_tile_0_0.meshdata"));
    // The second quad starts at x = 1200, in column 2 (1200 / 500 = 2.4), and reaches x = 1500, in
    // column 3. Both its triangles use the vertex at (1200, 0), and the lower column comes first,
    // so both are filed whole in column 2.
    EXPECT_TRUE(fs::exists("Cache/Gfx/Demo/VGD_Lvl_tile_2_0.mesh"));
    EXPECT_FALSE(fs::exists("Cache/Gfx/Demo/VGD_Lvl_tile_1_0.mesh"));
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Empty mesh detected [Data/Gfx/Demo/VGD_Lvl_tile_1_0.mesh]: ignored"));

    // The far tile keeps its own vertices, its sub-mesh and its bounds.
    mshTriMesh tile;
    // The tile is asked for by its path under Data although the split wrote it under Cache: the
    // load has to find it there.
    ASSERT_TRUE(tile.Load("Data/Gfx/Demo/VGD_Lvl_tile_2_0.mesh", true));
    // Only the materials with triangles in the tile are kept, so "Grass" is gone and "Road"
    // becomes number 0.
    ASSERT_EQ(tile.GetMaterialCount(), 1u);
    EXPECT_STREQ(tile.GetMaterialName(0).GetText(), "Road");
    // The range starts again from the tile's own first index: 6 to 12 in the source becomes 0 to 6
    // here, just as vertices 4 to 7 become 0 to 3.
    EXPECT_EQ(tile.GetIndexRange(0).first, 0u);
    EXPECT_EQ(tile.GetIndexRange(0).end, 6u);
    EXPECT_EQ(std::vector<uint16_t>(tile.GetIndices().begin(), tile.GetIndices().end()),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_TRUE(tile.GetMeshData());
    EXPECT_EQ(tile.GetMeshData()->GetVertexCount(), 4u);
    EXPECT_STREQ(tile.GetMeshData()->name.GetText(), "GroundData");
    EXPECT_FLOAT_EQ(tile.GetBoundingBox().min.x, 1200.0f);
    EXPECT_FLOAT_EQ(tile.GetBoundingBox().max.y, 400.0f);
    // The bounds are worked out from the tile's own vertices, not copied from the whole ground:
    // the box 1200 to 1500 by 0 to 400 has its centre at (1350, 200) and half a diagonal of
    // sqrt(150² + 200²) = 250.
    EXPECT_FLOAT_EQ(tile.GetBoundingSphere().centre.x, 1350.0f);
    EXPECT_FLOAT_EQ(tile.GetBoundingSphere().radius, 250.0f);

    // Two ground roots, user word 1, in the ground mesh list.
    const dlGroundManager& ground = *m_manager.GetGroundManager();
    ASSERT_EQ(ground.GetPieceCount(), 2u);
    for (sgINode* root : ground.GetRoots())
        EXPECT_EQ(root->GetUserData(), 1u);

    // A second load rebuilds nothing and loads the same tiles.
    m_manager.Unload();
    EXPECT_EQ(ground.GetPieceCount(), 0u);
    // Unchanged write times show that the second load did not even rewrite the same content, which
    // a check that the files exist would miss.
    const auto stampWritten = fs::last_write_time(kStamp);
    const auto sceneWritten = fs::last_write_time(kScene);
    ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
    EXPECT_EQ(fs::last_write_time(kStamp), stampWritten);
    EXPECT_EQ(fs::last_write_time(kScene), sceneWritten);
    EXPECT_EQ(ground.GetPieceCount(), 2u);
}
// A tile that an earlier split filled and this one leaves empty loses its files; the filled tiles'
// files are written over. Without any file in the cache folder the split writes the same tiles.
TEST_F(dlLevelData, ATileLeftEmptyLosesTheFilesOfAnEarlierSplit)
{
    WriteSource("GROUND");
    fs::create_directories("Cache/Gfx/Demo");
    // No stamp is laid down with these files, so the load below has to split. They cover a tile
    // that stays empty and one that is filled again; tile (2, 0) has no earlier file at all.
    for (const char* name : {"VGD_Lvl_tile_1_0.mesh", "VGD_Lvl_tile_1_0.meshdata", "VGD_Lvl_tile_0_0.mesh"})
        std::ofstream(fs::path("Cache/Gfx/Demo") / name) << "stale";
    ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
    EXPECT_FALSE(fs::exists("Cache/Gfx/Demo/VGD_Lvl_tile_1_0.mesh"));
    EXPECT_FALSE(fs::exists("Cache/Gfx/Demo/VGD_Lvl_tile_1_0.meshdata"));
    EXPECT_NE(ReadBytes("Cache/Gfx/Demo/VGD_Lvl_tile_0_0.mesh"), "stale");
    EXPECT_TRUE(fs::exists("Cache/Gfx/Demo/VGD_Lvl_tile_2_0.meshdata"));
}

// Each frame the level's background colour becomes the engine's clear colour, 0 for a level that
// names none: a colour set elsewhere, or kept from an earlier level, does not survive the frame.
TEST_F(dlLevelData, EachFrameClearsToTheLevelsBackgroundColourOrToZero)
{
    m_background = ""; // no ground: the settings alone
    mgEngineDx engine; // no device: its clear colour only
    // Constructing the engine makes it the global one. The level manager reaches it that way, so
    // this must hold for the checks below to mean anything.
    ASSERT_EQ(mgEngineDx::s_GetEngine(), &engine);
    mgColor sky(120, 160, 210, 255);
    // The order matters: the second level follows one that named a colour, so a value kept from it
    // would show. The expected word has alpha on top, then red, green and blue: 255, 120, 160, 210
    // is FF 78 A0 D2.
    const struct
    {
        const char* what;
        bool named;
        uint32_t clear;
    } cases[] = {
        {"a level that names its colour", true, 0xFF78A0D2u},
        {"a level that names none, after one that did", false, 0u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_levelSet->RemoveProperty("DISPLAY", "BackgroundColor");
        if (c.named)
            m_levelSet->DeclareRGBA("DISPLAY", "BackgroundColor", &sky, wpFLAG_KEPT);
        ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
        for (int frame = 0; frame < 2; ++frame)
        {
            // Spoiled before both updates, so setting the colour only at load time or only on the
            // first frame would not pass.
            engine.SetClearColor(0x00ABCDEFu); // set elsewhere between two frames
            m_manager.Update(nullptr);
            EXPECT_EQ(engine.GetClearColor(), c.clear) << "frame " << frame;
        }
        m_manager.Unload();
    }
}

TEST_F(dlLevelData, TheBackgroundColourAndTheFogComeFromTheDisplayGroupWhenTyped)
{
    m_background = ""; // no ground: the settings alone
    mgColor sky(120, 160, 210, 255), haze(255, 0, 51, 255);
    bool useFog = true;
    float start = 100.0f, end = 900.0f;
    m_levelSet->DeclareRGBA("DISPLAY", "BackgroundColor", &sky, wpFLAG_KEPT);
    m_levelSet->DeclareBool("DISPLAY", "UseFog", &useFog, wpFLAG_KEPT);
    m_levelSet->DeclareF32("DISPLAY", "FogStart", &start, wpFLAG_KEPT);
    m_levelSet->DeclareF32("DISPLAY", "FogEnd", &end, wpFLAG_KEPT);
    m_levelSet->DeclareRGBA("DISPLAY", "FogColor", &haze, wpFLAG_KEPT);
    ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
    EXPECT_EQ(m_manager.GetBackgroundColor(), 0xFF78A0D2u);
    EXPECT_TRUE(m_manager.UsesFog());
    EXPECT_FLOAT_EQ(m_manager.GetFog().start, 100.0f);
    EXPECT_FLOAT_EQ(m_manager.GetFog().end, 900.0f);
    // Fog channels are stored as fractions of 255: red 255 becomes 1.0 and blue 51 becomes 0.2.
    EXPECT_FLOAT_EQ(m_manager.GetFog().red, 1.0f);
    EXPECT_FLOAT_EQ(m_manager.GetFog().blue, 0.2f);
    m_manager.Unload();

    // "UseFog" of another type than Bool leaves the fog off.
    float notABool = 1.0f;
    // The old property has to go before the name can be declared with another type. The new value
    // is 1.0, so it is the type and not a zero value that keeps the fog off.
    m_levelSet->RemoveProperty("DISPLAY", "UseFog");
    m_levelSet->DeclareF32("DISPLAY", "UseFog", &notABool, wpFLAG_KEPT);
    ASSERT_TRUE(m_manager.LoadLevel(m_levelSet.get()));
    EXPECT_FALSE(m_manager.UsesFog());
}

// A level's unload purges the level's motion cache: the motions it kept go back to the bank, which
// drops every one nobody else holds, and a motion an actor still plays stays.
TEST_F(dlLevelData, TheUnloadPurgesTheMotionCacheAndTheBankDropsWhatNobodyHolds)
{
    sanMotionCache cache;
    sanMotionCache::s_Register(&cache);
    motActorMotionBank& bank = geMotionManager::GetMotionBank();
    {
        // Loading reports errors because no such files exist; the capture takes them in, and the
        // cache still keeps both entries, which is all this test needs.
        kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE, kxERR_STREAM}); // the files do not exist
        cache.Add(kxString("Data\\Gfx\\Anim\\Level\\idle.anim"));
        cache.Add(kxString("Data\\Gfx\\Anim\\Level\\wave.anim"));
    }
    // This handle stands for the actor: held until the end of the test, it is what keeps "wave" in
    // the bank after the purge, while "idle" has no holder but the cache.
    const auto played = bank.Find(kxString("Data\\Gfx\\Anim\\Level\\wave.anim")); // an actor plays it
    ASSERT_EQ(cache.GetKeptCount(), 2u);
    m_manager.Unload();
    EXPECT_EQ(cache.GetPurgeCount(), 1u);
    EXPECT_EQ(cache.GetKeptCount(), 0u);
    EXPECT_FALSE(bank.Find(kxString("Data\\Gfx\\Anim\\Level\\idle.anim"))) << "kept by the cache alone";
    EXPECT_TRUE(bank.Find(kxString("Data\\Gfx\\Anim\\Level\\wave.anim")));
    // The cache is a local object and TearDown unloads the manager once more after it is gone, so
    // the registration has to be withdrawn here.
    sanMotionCache::s_Register(nullptr);
}

// The level display's game timer is the scene timer: a one-shot burst started in the level is
// stamped on the game clock its updates run on, so it plays instead of taking the gap between two
// clocks as lag and ending at once. The quadtree nodes' debug switch follows each update's flag.
class ManualClock : public kxClock
{
public:
    // Time stands still until the test moves it, so the frames below are exact however long the
    // test takes to run. It counts milliseconds: 10000 is the ten seconds of game time.
    int64_t GetTime() override { return now; }
    int64_t now = 0;
};

TEST(dlLevelClock, TheGameTimerIsTheSceneTimerAndABurstStartedInTheLevelPlays)
{
    char folder[] = "/tmp/dllevelclock_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const fs::path previous = fs::current_path();
    // The burst's model file is written and loaded by its bare name, so both must happen in this
    // folder.
    fs::current_path(folder);
    {
        sysSprayMdl spray;
        spray.m_useRate = 1;
        spray.m_birthRate = 1;
        spray.m_life = 100;
        spray.m_emitStop = 10;
        spray.m_displayUntil = 20;
        spray.SetOneShot(1);
        kxHDFile file;
        ASSERT_TRUE(file.OpenFile(kxString("burst.sspray"), "wb"));
        ASSERT_TRUE(spray.Serialize(file));
    }
    ManualClock real;
    real.now = 500000; // the process has run for a while: real time far ahead of the game's
    {
        cglScheduler scheduler(&real);
        scheduler.GetGameClock()->Resume();
        // The global pointer refers to a local scheduler and is cleared at the end of this block,
        // before the scheduler is destroyed.
        cglScheduler::s_SetGame(&scheduler);
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        {
            // The inner block makes the manager and this property set end before the registries
            // are released below.
            wpPropertySet display;
            uint8_t loaded = 0;
            dlLevelManager manager;
            ASSERT_TRUE(manager.Init(nullptr, &display, &loaded));
            ASSERT_NE(manager.GetTimer(), nullptr);
            EXPECT_EQ(sgTimer::s_GetGlobal(), manager.GetTimer());

            auto* burst = new sgSuperSpray(kxString("burst.sspray"));
            burst->SetParent(manager.GetGraphEngine()->GetRoot());
            burst->SetOneShot(1);
            burst->SetInView(true);
            real.now += 10000; // ten seconds of game: the game clock runs ahead of the simulated steps
            scheduler.Run(false, nullptr);
            burst->Start(0);
            // The start is stamped with the game time. Real time stands at 510000 by now, so a
            // stamp taken from that clock would be far off.
            EXPECT_DOUBLE_EQ(burst->GetLastUpdate(), double(scheduler.GetGameTime()));
            for (int frame = 0; frame < 3; ++frame)
            {
                // 40 ms for each frame, matching the step of 0.04 s passed to the update.
                real.now += 40;
                scheduler.Run(false, nullptr);
                cglSFrameInfo info{0.04f, 0.0f, 0, 0.0f, 0.04f * float(frame + 1), 1.0f, 0};
                burst->SetInView(true);
                // The flag is set on the middle frame alone, so the debug switch is seen going on
                // and off again.
                manager.Update(nullptr, &info, frame == 1);
                EXPECT_EQ(geQuadTreeNode::s_GetDebug(), frame == 1);
            }
            EXPECT_FALSE(burst->IsFinished()) << "the burst ended at once";
            EXPECT_GT(burst->GetParticleCount(), 0u);
            // The scene timer belongs to the manager, so Shutdown has to clear the global pointer
            // to it before the manager goes.
            manager.Shutdown();
            EXPECT_EQ(sgTimer::s_GetGlobal(), nullptr) << "no dangling scene timer";
        }
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
        cglScheduler::s_SetGame(nullptr);
    }
    std::error_code ec;
    fs::current_path(previous, ec);
    fs::remove_all(folder, ec);
}
} // namespace
