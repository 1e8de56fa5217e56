/*
 * Cuts a level's ground mesh into square tiles, writes them as mesh files with a scene that lists
 * them, and later loads that scene into the graph. s_Assign sorts triangles into tiles by vertex
 * position, SplitFromFile builds and writes each tile's geometry, and the manager's LoadLevel
 * opens the scene under the same VGD_ name. Derived files are written to the cache path of their
 * data path. Init has to come before LoadLevel and PickGround, which do nothing without a graph.
 * The manager owns the loaded roots until Unload, which belongs before the next LoadLevel because
 * that adds to the root list.
 */
#include "DISPLAY/DisplayLevel/dlGroundManager.h"

#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Graph3D/LowLevel/mgTriMeshdata.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgRoot.h"

#include <cmath>
#include <memory>
#include <string>

// Writes the bytes to the cache path that belongs to the data path, overwriting an earlier file.
// True only when every byte was written; an empty stream counts as written once the file could be
// opened.
bool dlWriteDerivedFile(const kxString& dataPath, const kxStreamBin& bytes)
{
    kxString cached;
    kxCachePath(cached, dataPath);
    // Each folder level of the cache path, made in turn.
    std::string partial;
    // At each separator the path so far is created as a folder: a/b/c.mesh makes a, then a/b. The
    // file name after the last separator is not made a folder, and a leading separator is skipped
    // because nothing stands before it.
    for (const char* p = cached.GetText(); *p; ++p)
    {
        if ((*p == '\\' || *p == '/') && !partial.empty())
            kxCreateDirectory(kxString(partial.c_str()));
        partial += *p;
    }
    bool written = false;
    {
        kxFile file;
        if (file.Open(cached, "wb"))
        {
            file.SetDirection(kxSTREAM_WRITE);
            const uint32_t size = const_cast<kxStreamBin&>(bytes).GetSize();
            written = size == 0 || file.Write(bytes.GetBuffer(), 1, size) == size;
        }
    }
    // The file has been closed by the end of the block above. The registry's entry for the data
    // path is dropped whether or not the write succeeded.
    if (kxPakRegistry* paks = kxPakRegistry::s_GetInstance())
        paks->RemoveFile(dataPath);
    return written;
}

void dlDeleteDerivedFile(const kxString& dataPath)
{
    kxString cached;
    kxCachePath(cached, dataPath);
    if (kxFileExistsOnDisk(cached, false))
        kxDeleteFile(cached);
}

// ---- the splitter ----------------------------------------------------------------------------------

float dlGroundSplitter::s_TileSize(float groundTileSize)
{
    return groundTileSize > MIN_TILE_SIZE ? groundTileSize : MIN_TILE_SIZE;
}

namespace
{
// The first tile along one axis, from the estimate, whose area [lo, lo + size) holds v; -1 for none.
// The bounds are those of the row-major test, computed the same way, so that a value on a border
// rounding differently from the estimate still lands where the test would put it.
int32_t Slot(float v, float minimum, float size, int32_t count)
{
    // The range test comes before the conversion to an integer, which is undefined for huge
    // values; NaN fails it too and gives -1.
    const float estimate = (v - minimum) / size;
    if (!(estimate > -2.0f && estimate < float(count) + 1.0f))
        return -1;
    // The neighbours of the guess are tried as well, lowest first, to absorb rounding. With
    // minimum 0 and size 1000, v = 2500 guesses 2, tries tiles 1 to 3 and settles on 2, which
    // holds [2000, 3000).
    const int32_t guess = int32_t(std::floor(estimate));
    for (int32_t i = std::max(0, guess - 1); i <= std::min(count - 1, guess + 1); ++i)
    {
        const float lo = minimum + float(i) * size;
        if (v >= lo && v < lo + size)
            return i;
    }
    return -1;
}
} // namespace

// Gives each triangle whole to one tile; nothing is cut at a border, so a tile's geometry may
// reach beyond its square. On false the tiles are empty and columns and rows are 0: the box is not
// finite, the size is not above 0, there would be more than MAX_TILES tiles, or an index points
// past the positions.
bool dlGroundSplitter::s_Assign(const kxVector<mmPnt3<float>>& positions, const kxVector<uint16_t>& indices,
                                const mmAABB& box, float size, kxVector<Tile>& tiles, int32_t& columns, int32_t& rows)
{
    tiles.clear();
    columns = rows = 0;
    const float width = box.max.x - box.min.x;
    const float depth = box.max.y - box.min.y;
    if (!std::isfinite(width) || !std::isfinite(depth) || !std::isfinite(box.min.x) || !std::isfinite(box.min.y) ||
        !(size > 0.0f))
        return false;
    // The extra tile is needed because a tile's upper bound is exclusive: a width of 2000 with
    // size 1000 gives 3 columns, and a vertex exactly at 2000 falls into the third. Counting in
    // double lets the limit be tested before anything is narrowed to 32 bits.
    const double c = std::trunc(double(width) / size) + 1.0;
    const double r = std::trunc(double(depth) / size) + 1.0;
    if (c < 1.0 || r < 1.0 || c * r > double(MAX_TILES))
        return false;
    for (uint16_t index : indices)
        if (index >= positions.size())
            return false;
    columns = int32_t(c);
    rows = int32_t(r);

    // Each vertex's tile: its row-major number, -1 outside every area. With tiles that overlap by a
    // rounding the first one holds it, as the row-major test would find.
    const int32_t none = -1;
    std::vector<int32_t> tileOf(positions.size(), none);
    for (size_t v = 0; v < positions.size(); ++v)
    {
        const int32_t i = Slot(positions[v].x, box.min.x, size, columns);
        const int32_t j = Slot(positions[v].y, box.min.y, size, rows);
        if (i >= 0 && j >= 0)
            tileOf[v] = j * columns + i;
    }

    // Empty tiles get their column and row too, since SplitFromFile needs them to name the files
    // it deletes.
    tiles.resize(size_t(columns) * size_t(rows));
    for (int32_t j = 0; j < rows; ++j)
        for (int32_t i = 0; i < columns; ++i)
            tiles[size_t(j) * columns + i].column = i, tiles[size_t(j) * columns + i].row = j;
    // Each triangle's tile: the first, in row-major order, of its vertices' tiles.
    const size_t triangles = indices.size() / 3;
    std::vector<int32_t> triangleTile(triangles, none);
    std::vector<uint32_t> counts(tiles.size(), 0);
    // With 3 columns, a triangle whose vertices lie in tiles 4, 1 and 4 goes to tile 1. Vertices
    // outside the grid are ignored; a triangle with no vertex inside goes to no tile and is
    // dropped.
    for (size_t t = 0; t < triangles; ++t)
    {
        int32_t first = none;
        for (int k = 0; k < 3; ++k)
        {
            const int32_t tile = tileOf[indices[t * 3 + k]];
            if (tile != none && (first == none || tile < first))
                first = tile;
        }
        triangleTile[t] = first;
        if (first != none)
            ++counts[size_t(first)];
    }
    for (size_t k = 0; k < tiles.size(); ++k)
        tiles[k].triangles.reserve(counts[k]);
    // Triangles are filed in source order, so each tile's list ascends. SplitFromFile relies on
    // this when it matches them to material ranges.
    for (size_t t = 0; t < triangles; ++t)
        if (triangleTile[t] != none)
            tiles[size_t(triangleTile[t])].triangles.push_back(uint32_t(t));

    // Tile by tile, each source vertex enters the tile once, at its first use: its remap is valid
    // while stamped with the tile's number.
    std::vector<uint32_t> remap(positions.size(), 0);
    // Stamps spare clearing the remap for each tile. Source indices 7, 9, 7 in a tile become 0, 1,
    // 0, and its vertex list starts with 7, 9; the next tile finds an old stamp and numbers them
    // afresh.
    std::vector<int32_t> stamp(positions.size(), none);
    for (size_t k = 0; k < tiles.size(); ++k)
    {
        Tile& tile = tiles[k];
        // A tile of a regular ground has about half as many vertices as triangles.
        tile.vertices.reserve(tile.triangles.size());
        tile.indices.resize(tile.triangles.size() * 3);
        uint16_t* out = tile.indices.data();
        for (uint32_t t : tile.triangles)
            for (int c = 0; c < 3; ++c)
            {
                const uint16_t source = indices[size_t(t) * 3 + c];
                if (stamp[source] != int32_t(k))
                {
                    stamp[source] = int32_t(k);
                    remap[source] = uint32_t(tile.vertices.size());
                    tile.vertices.push_back(source);
                }
                *out++ = uint16_t(remap[source]);
            }
    }
    return true;
}

namespace
{
// Copies the listed source vertices in tile order, so that each stream of a tile lines up with its
// new indices.
template <class T>
void CopyStream(kxVector<T>& to, const kxVector<T>& from, const kxVector<uint32_t>& vertices, size_t count)
{
    if (from.size() != count)
        return; // a stream the source does not have for every vertex stays empty
    to.reserve(vertices.size());
    for (uint32_t v : vertices)
        to.push_back(from[v]);
}

// The body serializes into memory first, so a body that fails leaves the file on disk untouched.
template <class Body>
bool WriteThrough(const kxString& dataPath, Body body)
{
    kxStreamBin bytes;
    bytes.SetDirection(kxSTREAM_WRITE);
    return body(bytes) && dlWriteDerivedFile(dataPath, bytes);
}
} // namespace

// Returns false before touching a file when the source cannot be loaded or assigned. After that a
// failed write is remembered but does not stop the rest, so false can also mean that part of the
// tiles was written.
bool dlGroundSplitter::SplitFromFile(const kxString& sourceMeshPath, const kxString& backgroundName, float groundTileSize)
{
    kxERROR(kxERR_TRACE, "Splitting Ground (dlGroundSplitter::SplitFromFile) >> START ...");
    kxString folder, title;
    kxGetDirectory(folder, sourceMeshPath);
    kxGetFileTitle(title, backgroundName);

    mshTriMesh source;
    if (!source.Load(sourceMeshPath, true))
        return false;
    const mgTriMeshdata* data = source.GetMeshData().get();
    if (!data)
    {
        kxERROR(kxERR_FAILED, "Ground mesh without geometry: %s", sourceMeshPath.GetText());
        return false;
    }
    const float size = s_TileSize(groundTileSize);
    kxVector<Tile> tiles;
    int32_t columns = 0, rows = 0;
    if (!s_Assign(data->positions, source.GetIndices(), source.GetBoundingBox(), size, tiles, columns, rows))
    {
        kxERROR(kxERR_FAILED, "Cannot split the ground mesh %s into tiles of %g", sourceMeshPath.GetText(), double(size));
        return false;
    }

    const size_t vertexCount = data->positions.size();
    // An empty tile loses the files an earlier split wrote for it. Where the tiles' cache folder holds
    // no file, there is none to lose: the folder is listed once instead of probing the disk for each
    // empty tile (a ground whose bounds span thousands of tiles, most of them empty).
    kxString cachedFolder;
    kxVString cachedFiles;
    kxCachePath(cachedFolder, folder);
    kxListFiles(cachedFiles, cachedFolder, kxString("*"));
    const bool earlierTiles = !cachedFiles.empty();
    bool ok = true;
    siGraph scene;
    // The tiles' nodes name this root as their parent, so both strings must stay the same.
    auto* root = new siNode;
    root->classId = 3;
    root->name = "[ROOT OBJECT]";
    scene.AddNode(root);
    for (const Tile& tile : tiles)
    {
        // Title Hill, column 2 and row 0 give VGD_Hill_tile_2_0, with the extension .mesh for the
        // mesh and .meshdata for its geometry.
        kxString tileName, meshPath, dataName, dataPath;
        tileName.Format("VGD_%s_tile_%d_%d", title.GetText(), tile.column, tile.row);
        meshPath.Format("%s/%s.mesh", folder.GetText(), tileName.GetText());
        dataName.Format("%s.meshdata", tileName.GetText());
        dataPath.Format("%s/%s", folder.GetText(), dataName.GetText());
        // Deleting matters when the ground or tile size changed: a tile that held triangles before
        // would otherwise leave its old files behind.
        if (tile.vertices.empty())
        {
            if (earlierTiles)
            {
                dlDeleteDerivedFile(dataPath);
                dlDeleteDerivedFile(meshPath);
            }
            kxERROR(kxERR_TRACE, "Empty mesh detected [%s]: ignored", meshPath.GetText());
            continue;
        }
        mgTriMeshdata geometry;
        CopyStream(geometry.positions, data->positions, tile.vertices, vertexCount);
        CopyStream(geometry.normals, data->normals, tile.vertices, vertexCount);
        CopyStream(geometry.auxVectors1, data->auxVectors1, tile.vertices, vertexCount);
        CopyStream(geometry.auxVectors2, data->auxVectors2, tile.vertices, vertexCount);
        CopyStream(geometry.colors, data->colors, tile.vertices, vertexCount);
        for (uint32_t s = 0; s < mgTriMeshdata::TEXCOORD_SETS; ++s)
            CopyStream(geometry.texCoords[s], data->texCoords[s], tile.vertices, vertexCount);

        mshTriMesh mesh;
        mesh.GetIndices() = tile.indices;
        uint32_t start = 0;
        size_t next = 0; // the tile's first triangle not yet counted
        // One forward pass shares the tile's triangles out to the materials, which needs the
        // source's ranges in ascending order. With ranges 0 to 300 and 300 to 600, that is
        // triangles 0 to 99 and 100 to 199, a tile holding 40, 120 and 130 gets index ranges 0 to
        // 3 and 3 to 9.
        for (uint32_t k = 0; k < source.GetMaterialCount(); ++k)
        {
            const mshIndexRange& range = source.GetIndexRange(k);
            const uint32_t from = range.first / 3, to = range.end / 3;
            while (next < tile.triangles.size() && tile.triangles[next] < from)
                ++next;
            uint32_t count = 0;
            // Starts inverted so that the first index sets both ends. A material without triangles
            // here is skipped below, so the inverted range is never stored.
            mshVertexRange vertices{0xFFFFFFFFu, 0};
            for (; next < tile.triangles.size() && tile.triangles[next] < to; ++next, ++count)
                for (uint32_t c = 0; c < 3; ++c)
                {
                    const uint32_t index = tile.indices[next * 3 + c];
                    vertices.min = std::min(vertices.min, index), vertices.max = std::max(vertices.max, index);
                }
            if (count == 0)
                continue;
            mesh.AddMaterial(source.GetMaterialName(k), vertices, mshIndexRange{start, start + 3 * count});
            geometry.name = data->name;
            start += 3 * count;
        }
        // Also starts inverted; a tile that gets this far has at least one vertex, so the box ends
        // up real. The sphere is the one around the box, its radius half the diagonal.
        mmAABB box(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
        for (const mmPnt3<float>& p : geometry.positions)
        {
            box.min = mmPnt3<float>(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
            box.max = mmPnt3<float>(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
        }
        const mmPnt3<float> centre = (box.min + box.max) * 0.5f;
        mesh.SetBoundingBox(box);
        mesh.SetBoundingSphere(mmSphere(centre, (centre - box.min).Length()));
        // The mesh refers to its geometry by the file name alone, without the folder.
        mesh.GetBankName() = dataName;

        // The write stands left of the && so that it still runs after an earlier failure.
        ok = WriteThrough(dataPath, [&](kxStreamBin& out) { return geometry.Serialize(out); }) && ok;
        ok = WriteThrough(meshPath, [&](kxStreamBin& out) { return mesh.Serialize(out, false); }) && ok;
        // Only tiles whose mesh file is found are listed, so the scene does not name a tile that
        // could not be written.
        if (kxFileExistsOnDisk(meshPath, false))
        {
            auto* node = new siNode;
            node->classId = 5;
            node->name = tileName;
            node->parentName = "[ROOT OBJECT]";
            scene.AddNode(node);
        }
    }
    kxString scenePath;
    scenePath.Format("%s/VGD_%s.sg", folder.GetText(), title.GetText());
    ok = WriteThrough(scenePath, [&](kxStreamBin& out) { return scene.Serialize(out, false); }) && ok;
    kxERROR(kxERR_TRACE, "Splitting Ground (dlGroundSplitter::SplitFromFile) >> END ...");
    return ok;
}

// ---- the manager -----------------------------------------------------------------------------------

dlGroundManager::~dlGroundManager() { Unload(); }

void dlGroundManager::Init(swSimuManager* simu, sgGraphEngine* graph)
{
    m_simu = simu;
    m_graph = graph;
}

void dlGroundManager::Shutdown() { Unload(); }

// The mesh is looked for in the background's own folder under Data/Gfx, and SplitFromFile writes
// the tiles and scene beside it, where LoadLevel looks for them.
bool dlGroundManager::SplitGround(const kxString& groundNodeName, const kxString& backgroundName, float groundTileSize)
{
    kxString directory;
    kxGetDirectory(directory, backgroundName);
    kxString source;
    source.Format("Data/Gfx/%s/%s.mesh", directory.GetText(), groundNodeName.GetText());
    return m_splitter.SplitFromFile(source, backgroundName, groundTileSize);
}

// A level without a background, or one whose ground was never split, is no error: true is returned
// and nothing is loaded.
bool dlGroundManager::LoadLevel(wpPropertySet* level, geQuadTreeNode* quadTree)
{
    m_meshes.clear();
    kxString background;
    if (!dlLevelManager::s_GetBackground(level, background) || background.IsEmpty() || !m_graph)
        return true;
    kxString directory, title, path;
    kxGetDirectory(directory, background);
    kxGetFileTitle(title, background);
    path.Format("Data/Gfx/%s/VGD_%s.sg", directory.GetText(), title.GetText());
    if (!kxFileExists(path, false))
        return true;
    kxERROR(kxERR_TRACE, "Load Background (%s)", path.GetText());

    // The holder is a temporary parent on the stack; the loop moves its children to the level
    // before it is destroyed.
    sgNode holder;
    sgGraphBuilder builder;
    builder.BuildHierarchy(path, &holder, m_graph, nullptr);
    sgINode* sceneRoot = m_graph->GetRoot();
    // Counts down because each pass takes a node away from the holder, which would shift the
    // children after it.
    for (int32_t i = holder.GetChildCount(); i-- > 0;)
    {
        sgINode* node = holder.GetChild(i);
        m_roots.push_back(node);
        if (node->IsKindOf(sgCLASS_GRAPHIC))
        {
            auto* graphic = static_cast<sgGraphic*>(node);
            m_meshes.push_back(graphic);
            graphic->SetCastShadow(false);
            graphic->SetReceiveShadow(true);
            if (quadTree)
                quadTree->Insert(node, false); // hangs it under its cell
            else
                node->SetParent(sceneRoot);
        }
        else
            node->SetParent(quadTree ? static_cast<sgINode*>(quadTree) : sceneRoot);
        // The word 1 lies below sgUSER_DATA_ENTITY_MIN, so code that looks for an owner entity
        // does not follow it as a pointer.
        node->SetUserData(1);
        for (int32_t c = 0; c < node->GetChildCount(); ++c)
            node->GetChild(c)->SetUserData(1);
        if (dlLevelManager::s_loadingProgress)
            dlLevelManager::s_loadingProgress();
    }
    return true;
}

// Each root is detached first so that its parent keeps no link to a deleted node. m_meshes holds
// some of the same nodes and is only cleared, not deleted.
void dlGroundManager::Unload()
{
    for (sgINode* root : m_roots)
    {
        root->SetParent(nullptr);
        delete root;
    }
    m_roots.clear();
    m_meshes.clear();
}

// The roots are tried in load order and the first one hit supplies the point, the first entry of
// its hit list. When nothing is hit the point is left unchanged.
bool dlGroundManager::PickGround(const mmLine& ray, mmPnt3<float>& point)
{
    if (!m_graph)
        return false;
    for (sgINode* root : m_roots)
        if (m_graph->Pick(ray, root, false) && !m_graph->GetPickHitList().empty())
        {
            point = m_graph->GetPickHitList()[0];
            return true;
        }
    return false;
}
