#pragma once
// The path layer of the debug overlay: how the path finding sees the level. In a window of cells
// around the point the camera looks at, the marked cells of the vehicle layer or the passage flags
// of a sector layer as small coloured markers; the portals between sectors as diamonds; the routes
// and current legs of the paths being walked, the vehicles' trails of past poses and the smoothed
// tracks they drive, a list of cell directions, and the walkers' recorded cell searches as arrow
// triangles; the route graph of the sector search (its links, and each node's lines to its
// neighbours by the node's strap kind) and the ground boxes of the moving entities (red where two
// overlap) as lines; and a grid node of its own. It only reads the simulation, except that the
// search switch also turns the path manager's search recording on or off (one frame later, a frame
// in which that layer draws nothing).
// Triangles go into dynamic vertex buffers, 2000 primitives a batch. Main thread only.
#include "GRAPHIC/GraphicElement/geGrid.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class dedVertexBatch;
class mgCamera;
class sbGridManager;
class shdShader;
class spPathManager;

class dedPathDisplay
{
public:
    static constexpr uint32_t MARKER_VERTICES = 12000, PORTAL_VERTICES = 12000, ARROW_VERTICES = 6000;
    static constexpr int32_t DEFAULT_WINDOW = 40; // cells

    // The switches, kept by the editor so that they outlive the per-level display.
    struct Switches
    {
        bool UseVehicleLayer = false;
        bool ShowMarkedCells = false;
        bool ShowPortals = false;
        bool ShowCellFlags = false;
        bool ShowPaths = false;
        bool ShowRoutes = false;
        bool ShowPathGraph = false;      // the route graph of the layer in use
        bool ShowPathGraphLinks = false; // the people's route graph links alone
        bool ShowActorBoxes = false;     // the ground boxes of the entities the paths move
        bool ShowAStar = false;          // the walkers' recorded cell searches (and the recording)
        bool ShowDirections = false;     // the direction list
        bool ShowGraphNode = false;      // the display's own grid node
    };
    // One record of a direction list: an arrow from the cell's centre towards direction x 45 degrees
    // (0 along +x, counter-clockwise), its tip red for kind 1 and blue for any other.
    struct CellDirection
    {
        int32_t x = 0, y = 0;
        int32_t direction = 0; // 0..7
        int32_t kind = 0;
    };
    struct Switch
    {
        const char* name;
        bool* value;
    };
    static kxVector<Switch> s_ListSwitches(Switches& switches);

    // Neither is owned; either may be null (nothing of its layers is drawn).
    dedPathDisplay(sbGridManager* space, spPathManager* paths, const Switches* switches);
    ~dedPathDisplay();
    dedPathDisplay(const dedPathDisplay&) = delete;
    dedPathDisplay& operator=(const dedPathDisplay&) = delete;

    void SetCamera(const mgCamera* camera) { m_camera = camera; } // null: no cell window
    void SetWindowSize(int32_t cells) { m_window = cells < 1 ? 1 : cells; }
    int32_t GetWindowSize() const { return m_window; }
    // The list the direction layer draws; not owned, null: nothing drawn.
    void SetDirectionList(const kxVector<CellDirection>* list) { m_directions = list; }
    void SetReference(void* reference) { m_reference = reference; } // stored only
    void* GetReference() const { return m_reference; }

    // The layers the switches ask for, with the sector layer of their class selected meanwhile.
    void Draw();

    // The cells of the window around cell c, w cells a side, each coordinate wrapped back into
    // [0, size) by whole window sizes. First cell and count along one axis.
    static void s_WindowAxis(int32_t centre, int32_t window, int32_t size, kxVector<int32_t>& out);
    // The cell the camera's view ray meets the ground z = 0 in; false without a ray reaching it.
    static bool s_LookedAtCell(const mgCamera& camera, int32_t& x, int32_t& y);

    dedVertexBatch& GetMarkerBatch() { return *m_markers; }
    dedVertexBatch& GetPortalBatch() { return *m_portals; }
    dedVertexBatch& GetArrowBatch() { return *m_arrows; }
    // The grid node drawn while ShowGraphNode is on (its cells as the editor grids draw theirs).
    geGrid& GetGraphNode() { return m_node; }
    int32_t GetDrawMode() const { return m_drawMode; }
    // The markers written in the last frame: position and colour, kept for tests when asked.
    struct Marker
    {
        mmPnt3<float> at;
        mgColor colour;
    };
    void SetKeepMarkers(bool keep) { m_keepMarkers = keep; }
    const kxVector<Marker>& GetMarkers() const { return m_kept; }

private:
    void DrawCells();
    void DrawPortals();
    void DrawPaths();
    void DrawRoutes();
    // Every link of the layer's route graph raised by 30, then each node's lines to its neighbours in
    // the colour of its strap kind (1 green, 2 red, any other blue).
    void DrawPathGraph();
    void DrawPathGraphLinks(); // every link of the people's graph, unraised
    // The ground box of every entity a path moves, at its cell's ground height: red when it overlaps
    // another such box, white otherwise.
    void DrawActorBoxes();
    // The smoothed track of every path (its manoeuvres: arcs and straights) sampled every 5 cm, each
    // sample joined to the next by a lifted arrow; every 50th triangle of the frame is a 10 cm tick
    // along the heading instead.
    // Before the tracks, every path's trail of past poses: a lifted arrow from each pose 50 along its
    // heading, black to green.
    void DrawSmoothedPaths();
    void DrawDirections();
    // Once the path manager records as the switch asks: every complete record of a walker's search as
    // one chain of lifted arrows from cell to cell over its kept iterations (starting at (10, 10, 10)),
    // each iteration in colours of its own, blocked neighbours red; then a small red mark on each cell
    // of the search's result, 240 up. Until then the recording is switched and nothing is drawn.
    void DrawAStar();
    void DrawGraphNode();
    // An arrow triangle whose ends stand 10 over their cells' ground (an end without a cell takes the
    // other's height, 40 when neither has one).
    void LiftedArrow(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& base, const mgColor& tip);
    void WriteMarker(const mmPnt3<float>& at, float size, const mgColor& colour);
    void ArrowTriangle(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& base, const mgColor& tip);
    float CellHeight(int32_t x, int32_t y, float fallback) const;

    const Switches* m_switches;
    const mgCamera* m_camera = nullptr;
    std::unique_ptr<dedVertexBatch> m_markers, m_portals, m_arrows;
    std::shared_ptr<shdShader> m_shader;
    sbGridManager* m_space;
    spPathManager* m_paths;
    int32_t m_window = DEFAULT_WINDOW;
    void* m_reference = nullptr;
    const kxVector<CellDirection>* m_directions = nullptr;
    geGrid m_node;
    int32_t m_drawMode = 0;
    bool m_keepMarkers = false;
    uint32_t m_arrowTriangles = 0; // written this frame
    kxVector<Marker> m_kept;
};
