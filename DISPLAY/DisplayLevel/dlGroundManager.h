#pragma once
// The level's ground. The level's source scene carries the ground as one large mesh (its GROUND
// node); drawn whole it would defeat culling, so the splitter cuts it once into square tiles on the
// horizontal grid (X columns, Y rows), each tile written as a mesh file of its own with a small
// ground scene listing them. The manager loads that scene at each level load, hangs the tiles in the
// level quadtree and answers ray picks against them. Derived files go below the cache folder
// (kxCachePath) at the data path they are read back from. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmIntersect.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class geQuadTreeNode;
class kxStreamBin;
class sgGraphEngine;
class sgGraphic;
class sgINode;
class swSimuManager;
class wpPropertySet;

// Writes a file the level display derives from the data: the bytes go to the cache's path of the
// data path (parent folders made), and a packed copy of the data path stops standing for it. False
// when the file could not be written whole.
bool dlWriteDerivedFile(const kxString& dataPath, const kxStreamBin& bytes);
// Deletes the cache's file of a data path (absent: nothing).
void dlDeleteDerivedFile(const kxString& dataPath);

// Cuts a ground mesh into tiles. No state of its own.
class dlGroundSplitter
{
public:
    static constexpr float MIN_TILE_SIZE = 500.0f; // world units

    // The side of a tile for the level's GroundTileSize: the setting when above 500, else 500.
    static float s_TileSize(float groundTileSize);

    // One tile's share of the ground, in the form of the files written for it.
    struct Tile
    {
        int32_t column = 0;
        int32_t row = 0;
        kxVector<uint32_t> triangles; // the source triangles filed here, ascending
        kxVector<uint16_t> indices;   // into the tile's own vertices, in the source's triangle order
        kxVector<uint32_t> vertices;  // the source vertex of each tile vertex
    };

    static constexpr int64_t MAX_TILES = 65536;

    // Files each triangle (three consecutive indices) whole into the first tile, in row-major order,
    // whose area [min + i x size, min + i x size + size) on X and Y (lower bound inclusive, Z
    // ignored) holds one of its vertices; a triangle none holds is dropped. columns = trunc(box width
    // / size) + 1, rows = trunc(box depth / size) + 1. Every tile of the grid is listed, row by row,
    // those that receive nothing without index. One pass over the vertices and one over the
    // triangles. False (nothing filed) when an index lies beyond the positions, the box is not finite
    // or the grid would exceed MAX_TILES.
    static bool s_Assign(const kxVector<mmPnt3<float>>& positions, const kxVector<uint16_t>& indices,
                         const mmAABB& box, float size, kxVector<Tile>& tiles, int32_t& columns, int32_t& rows);

    // Splits the source mesh file (a tri-mesh with its mesh data) into the tile files of the
    // background name: "<folder>/VGD_<title>_tile_<i>_<j>.mesh" with its ".meshdata", and the ground
    // scene "<folder>/VGD_<title>.sg" listing the tiles whose mesh exists, written below the cache
    // folder (the folder is the source mesh's). Empty tiles have their files deleted and are reported
    // ("Empty mesh detected [%s]: ignored", channel -2). False when the source could not be read or a
    // file could not be written.
    bool SplitFromFile(const kxString& sourceMeshPath, const kxString& backgroundName, float groundTileSize);
};

class dlGroundManager
{
public:
    dlGroundManager() = default; // no piece
    virtual ~dlGroundManager();  // Unload
    dlGroundManager(const dlGroundManager&) = delete;
    dlGroundManager& operator=(const dlGroundManager&) = delete;

    void Init(swSimuManager* simu, sgGraphEngine* graph);
    void Shutdown(); // Unload

    // Loads "Data/Gfx/<dir>/VGD_<title>.sg" of the level's background (nothing without one, or when
    // the scene is absent): each top-level node becomes a ground root with user word 1 (and its direct
    // children); graphic roots join the ground mesh list, cast no shadow, receive shadows and are
    // inserted into the quadtree (or hung under the level scene's root without one). Always true.
    virtual bool LoadLevel(wpPropertySet* level, geQuadTreeNode* quadTree);
    // Detaches and deletes every ground root.
    virtual void Unload();

    // The rebuild's split of the ground node's mesh "Data/Gfx/<dir>/<node name>.mesh". False when a
    // file could not be read or written.
    bool SplitGround(const kxString& groundNodeName, const kxString& backgroundName, float groundTileSize);

    // The first hit of the ray (origin, direction) against the ground roots, in list order (visible
    // only): true with the point; false leaves point unchanged.
    bool PickGround(const mmLine& ray, mmPnt3<float>& point);

    uint32_t GetPieceCount() const { return uint32_t(m_meshes.size()); }
    const kxVector<sgGraphic*>& GetMeshes() const { return m_meshes; }
    const kxVector<sgINode*>& GetRoots() const { return m_roots; }

private:
    swSimuManager* m_simu = nullptr;
    sgGraphEngine* m_graph = nullptr;
    dlGroundSplitter m_splitter;
    kxVector<sgGraphic*> m_meshes; // the graphic roots
    kxVector<sgINode*> m_roots;    // owned
};
