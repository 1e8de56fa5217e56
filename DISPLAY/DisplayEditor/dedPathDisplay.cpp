/*
 * Draws the state of the path system: marked and flagged cells, portals, paths, routes, the route
 * graph, actor boxes, the A* recording and cell directions. Draw is the entry: it clears the
 * frame's counters, picks the movement class, sets the device up and runs the layers whose
 * switches are on. Cell markers, portals and arrows go as world-space vertices into three batches,
 * flushed by the layer that writes them, while graph lines, boxes and grid cells go straight
 * through dedDraw. Arrow layers share m_arrowTriangles, which also spaces the heading ticks of
 * smoothed paths, so layer order matters.
 */
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"

#include "DISPLAY/DisplayEditor/dedDraw.h"
#include "DISPLAY/DisplayEditor/dedGrid.h"
#include "DISPLAY/DisplayEditor/dedVertexBatch.h"
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbPortal.h"
#include "SIMU/SimuBase/sbPublicDefinitions.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuPath/spAStarRecord.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuPath/spDataPath.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spManoeuvre.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>

namespace
{
constexpr uint32_t COLOUR_FORMAT = 0x21; // xyz, diffuse

// Gives the sideways offset of an arrow or portal: the direction from a to b scaled to 15 cm, then
// turned a quarter in the ground plane. Along +x this is (0, -15, 0). The scaling counts height
// too, so a slope narrows it: a direction of (4, 0, 3) becomes (12, 0, 9) and leaves 12 cm.
mmPnt3<float> Side(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    mmPnt3<float> n(b.x - a.x, b.y - a.y, b.z - a.z);
    n = mmNormalize(n) * 15.0f;
    return mmPnt3<float>(n.y, -n.x, 0);
}
} // namespace

kxVector<dedPathDisplay::Switch> dedPathDisplay::s_ListSwitches(Switches& s)
{
    return {{"UseVehicleLayer", &s.UseVehicleLayer}, {"ShowMarkedCells", &s.ShowMarkedCells},
            {"ShowPortals", &s.ShowPortals},         {"ShowCellFlags", &s.ShowCellFlags},
            {"ShowPaths", &s.ShowPaths},             {"ShowRoutes", &s.ShowRoutes},
            {"ShowPathGraph", &s.ShowPathGraph},     {"ShowPathGraphLinks", &s.ShowPathGraphLinks},
            {"ShowActorBoxes", &s.ShowActorBoxes},   {"ShowAStar", &s.ShowAStar},
            {"ShowDirections", &s.ShowDirections},   {"ShowGraphNode", &s.ShowGraphNode}};
}

// The 6, 2 and 3, 1 match what is written before each EndGroup: six vertices in two triangles for
// a marker or portal, three in one for an arrow. A change to either shape must change them too.
dedPathDisplay::dedPathDisplay(sbGridManager* space, spPathManager* paths, const Switches* switches)
    : m_switches(switches),
      m_markers(std::make_unique<dedVertexBatch>(MARKER_VERTICES, MARKER_VERTICES, COLOUR_FORMAT,
                                                 &dedVertexBatch::s_SequencePattern, 6, 2)),
      m_portals(std::make_unique<dedVertexBatch>(PORTAL_VERTICES, PORTAL_VERTICES, COLOUR_FORMAT,
                                                 &dedVertexBatch::s_SequencePattern, 6, 2)),
      m_arrows(std::make_unique<dedVertexBatch>(ARROW_VERTICES, ARROW_VERTICES, COLOUR_FORMAT,
                                                &dedVertexBatch::s_SequencePattern, 3, 1)),
      m_space(space), m_paths(paths), m_node(sbCELL_SIZE, sbCELL_SIZE)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice())
        return; // counting only
    m_markers->Create();
    m_portals->Create();
    m_arrows->Create();
    if (mgEngineBank* bank = engine->GetEngineBank())
    {
        shdBank& shaders = bank->GetShaderBank();
        // The name is made unique before it becomes a key of the bank, since the assignment below
        // replaces whatever shader is already stored under it.
        kxString name("DefaultShaderObject");
        shdBank::MakeUniqueName(name);
        auto shader = std::make_shared<shdShader>(shaders.GetStateTable());
        auto pass = std::make_shared<shdPass>(shaders.GetStateTable());
        pass->SetColorWriteMask("rgb");
        pass->SetRenderState(pl3DRS_LIGHTING, 0);
        // Markers are single sheets standing upright, so with culling on each would vanish from
        // one side.
        pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL);
        pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
        pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
        pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
        pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_DIFFUSE);
        pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
        pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_DIFFUSE);
        pass->SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
        pass->SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
        shader->AddPass(pass);
        shaders[name] = shader;
        m_shader = shader;
    }
}

dedPathDisplay::~dedPathDisplay() = default;

// Lists the indices of a window around the centre, moving those off the grid by whole windows so
// that the span stays full at an edge. With centre 2, window 8 and size 100 the raw run is -2 to
// 5; -2 and -1 become 6 and 7, which gives cells 0 to 7. At centre 98 the run 94 to 101 turns 100
// and 101 into 92 and 93. The raw indices differ by less than a window, so no cell comes out
// twice.
void dedPathDisplay::s_WindowAxis(int32_t centre, int32_t window, int32_t size, kxVector<int32_t>& out)
{
    out.clear();
    if (size <= 0 || window <= 0)
        return;
    for (int32_t i = centre - window / 2; i < centre - window / 2 + window; ++i)
    {
        int32_t c = i;
        while (c < 0)
            c += window;
        while (c >= size)
            c -= window;
        if (c >= 0) // a window wider than the grid cannot always land inside
            out.push_back(c);
    }
}

// Follows the line from the camera through its target to the plane z = 0. From (0, 0, 1000)
// towards (500, 0, 500), t is 2, the ground point is (1000, 0, 0) and the cell is (10, 0). The
// result is not limited to the grid; s_WindowAxis brings it inside.
bool dedPathDisplay::s_LookedAtCell(const mgCamera& camera, int32_t& x, int32_t& y)
{
    const mmPnt3<float> from = camera.position, dir = camera.target - camera.position;
    if (std::fabs(dir.z) < 1e-6f)
        return false;
    const float t = -from.z / dir.z;
    const mmPnt3<float> g = from + dir * t;
    x = int32_t(g.x / 100.0f);
    y = int32_t(g.y / 100.0f);
    return true;
}

float dedPathDisplay::CellHeight(int32_t x, int32_t y, float fallback) const
{
    const sbCell* cell = m_space ? m_space->GetCell(x, y) : nullptr;
    return cell ? cell->height : fallback;
}

void dedPathDisplay::Draw()
{
    if (!m_switches)
        return;
    const Switches& s = *m_switches;
    // Cleared before the early return, so a frame that draws nothing leaves no markers, triangle
    // count or flushes of the frame before.
    m_kept.clear();
    m_arrowTriangles = 0;
    for (dedVertexBatch* batch : {m_markers.get(), m_portals.get(), m_arrows.get()})
        batch->ClearFlushes();
    // A recording left on by the search switch is still to be switched off.
    const bool recording = m_paths && m_paths->IsAStarRecording();
    if (!(s.ShowMarkedCells || s.ShowCellFlags || s.ShowPortals || s.ShowPaths || s.ShowRoutes || s.ShowPathGraph ||
          s.ShowPathGraphLinks || s.ShowActorBoxes || s.ShowAStar || s.ShowDirections || s.ShowGraphNode || recording))
        return;
    uint8_t remembered = sbMOVEMENT_NONE;
    if (m_space)
    {
        // The movement class belongs to the grid's own sector manager, so it is changed only while
        // drawing and put back at the end, unless it was sbMOVEMENT_NONE. A return added in
        // between would leave the overlay's class in force.
        remembered = m_space->GetSectorManager().GetMovementClass();
        m_space->GetSectorManager().SetMovementClass(s.UseVehicleLayer ? sbMOVEMENT_VEHICLES : sbMOVEMENT_PEOPLE);
    }
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->HasDevice())
    {
        mmMatrix44 identity;
        identity.SetIdentity();
        engine->SetWorldMatrix(identity, true);
        if (m_shader)
        {
            engine->GetDevice()->SetTexture(0, nullptr);
            m_shader->RenderPass(engine->GetDispDev(), 0);
            // With a pixel shader bound Direct3D ignores the texture stage states, so it is
            // removed after the pass that sets them.
            engine->GetDevice()->SetPixelShader(nullptr);
        }
    }
    if (s.ShowMarkedCells || s.ShowCellFlags)
        DrawCells();
    if (s.ShowPortals)
        DrawPortals();
    if (s.ShowPaths)
        DrawPaths();
    if (s.ShowRoutes)
        DrawRoutes();
    if (s.ShowDirections)
        DrawDirections();
    if (s.ShowActorBoxes)
        DrawActorBoxes();
    if (s.ShowPaths)
        DrawSmoothedPaths();
    if (s.ShowAStar || recording)
        DrawAStar();
    if (s.ShowPathGraph)
        DrawPathGraph();
    // DrawPathGraphLinks reads layer 0, the people's layer, so it would show the wrong graph
    // beside the vehicle layers.
    if (s.ShowPathGraphLinks && !s.UseVehicleLayer)
        DrawPathGraphLinks();
    if (s.ShowGraphNode)
        DrawGraphNode();
    if (m_space && remembered != sbMOVEMENT_NONE)
        m_space->GetSectorManager().SetMovementClass(remembered);
}

// Builds two upright triangles crossing at right angles under a shared top, one along x and one
// along y. Size 1 is 50 cm wide and 25 cm high; size 3 is 150 by 75. The caller flushes the batch.
void dedPathDisplay::WriteMarker(const mmPnt3<float>& at, float size, const mgColor& colour)
{
    const float d = 25.0f * size;
    const mmPnt3<float> top(at.x, at.y, at.z + d);
    dedVertexBatch& batch = *m_markers;
    batch.Write(mmPnt3<float>(at.x - d, at.y, at.z), colour);
    batch.Write(mmPnt3<float>(at.x + d, at.y, at.z), colour);
    batch.Write(top, colour);
    batch.Write(mmPnt3<float>(at.x, at.y - d, at.z), colour);
    batch.Write(mmPnt3<float>(at.x, at.y + d, at.z), colour);
    batch.Write(top, colour);
    batch.EndGroup();
    if (m_keepMarkers)
        m_kept.push_back({at, colour});
}

// Draws only a window of cells around the place the camera looks at. Marked cells need the vehicle
// layer, and while they are shown the passage flags are not; on the people's layer only the flags
// can appear.
void dedPathDisplay::DrawCells()
{
    int32_t cx = 0, cy = 0;
    if (!m_camera || !m_space || !s_LookedAtCell(*m_camera, cx, cy))
        return;
    sbSectorGroupInfo* info = m_space->GetSectorManager().GetCurrentInfo();
    const int32_t width = m_space->GetWidth(), height = m_space->GetHeight();
    // Held to the smaller side of the grid, so that s_WindowAxis finds room for every index and
    // drops none.
    const int32_t window = std::min({m_window, width, height});
    kxVector<int32_t> xs, ys;
    s_WindowAxis(cx, window, width, xs);
    s_WindowAxis(cy, window, height, ys);
    const bool marked = m_switches->ShowMarkedCells && m_switches->UseVehicleLayer;
    static const struct
    {
        uint8_t bit;
        mgColor colour;
    } flags[6] = {{0x01, mgColor(255, 0, 0, 255)},   {0x02, mgColor(0, 255, 0, 255)},
                  {0x04, mgColor(0, 0, 255, 255)},   {0x08, mgColor(255, 255, 0, 255)},
                  {0x10, mgColor(0, 255, 255, 255)}, {0x20, mgColor(255, 0, 255, 255)}};
    kxVector<uint8_t> markedCells;
    if (marked && info)
    {
        // A byte per cell in row order saves searching the list for each cell drawn. On a grid 128
        // wide, cell (3, 2) is byte 2 * 128 + 3 = 259. Entries outside the grid are left out
        // because their index would hit another row or run past the end.
        markedCells.assign(size_t(width) * size_t(height), 0);
        for (const auto& cell : info->GetGrapplingCells())
            if (cell.x >= 0 && cell.y >= 0 && cell.x < width && cell.y < height)
                markedCells[size_t(cell.y) * size_t(width) + size_t(cell.x)] = 1;
    }
    for (int32_t y : ys)
        for (int32_t x : xs)
        {
            const mmPnt3<float> p(100.0f * float(x) + 50.0f, 100.0f * float(y) + 50.0f, CellHeight(x, y, 0.0f));
            if (marked)
            {
                if (!markedCells.empty() && markedCells[size_t(y) * size_t(width) + size_t(x)])
                    WriteMarker(p, 3.0f, mgColor(255, 22, 0, 255));
            }
            else if (m_switches->ShowCellFlags && info)
            {
                const uint8_t passage = info->GetPassage(x, y);
                // Each set bit puts its marker 25 cm above the last, the height of one marker, so
                // they stack instead of hiding each other. A passage of 0x05 gives red at the
                // ground and blue 25 cm up.
                float lift = 0.0f;
                for (const auto& f : flags)
                    if (passage & f.bit)
                    {
                        WriteMarker(mmPnt3<float>(p.x, p.y, p.z + lift), 1.0f, f.colour);
                        lift += 25.0f;
                    }
            }
        }
    m_markers->Flush();
}

// Draws each portal as a narrow diamond, white from end a to the middle and black from there to
// end b, so the two ends can be told apart. The camera is only checked for being set; portals are
// written however far away they lie.
void dedPathDisplay::DrawPortals()
{
    sbSectorGroupInfo* info = m_space ? m_space->GetSectorManager().GetCurrentInfo() : nullptr;
    if (!m_camera || !info)
        return;
    const mgColor white(255, 255, 255, 200), black(0, 0, 0, 200);
    for (const sbPortal* portal : info->GetPortals())
    {
        if (!portal)
            continue;
        // Portals are lifted 6 cm, routes 7 and paths 8, which helps to keep overlapping layers
        // from fighting for the same depth.
        const mmPnt3<float> a(100.0f * portal->ax + 50.0f, 100.0f * portal->ay + 50.0f,
                              (portal->cellA ? portal->cellA->height : 0.0f) + 6.0f);
        const mmPnt3<float> b(100.0f * portal->bx + 50.0f, 100.0f * portal->by + 50.0f,
                              (portal->cellB ? portal->cellB->height : 0.0f) + 6.0f);
        const mmPnt3<float> m = (a + b) * 0.5f, side = Side(a, b);
        const mmPnt3<float> s1 = m + side, s2 = m - side;
        dedVertexBatch& batch = *m_portals;
        batch.Write(a, white);
        batch.Write(s1, white);
        batch.Write(s2, white);
        batch.Write(b, black);
        batch.Write(s2, black);
        batch.Write(s1, black);
        batch.EndGroup();
    }
    m_portals->Flush();
}

// Writes one long triangle, 30 cm wide at a on level ground and closing to a point at b, so that
// it reads as an arrow. Each call adds exactly one to m_arrowTriangles, which DrawSmoothedPaths
// relies on. The calling layer flushes.
void dedPathDisplay::ArrowTriangle(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& base,
                                   const mgColor& tip)
{
    const mmPnt3<float> side = Side(a, b);
    m_arrows->Write(a - side, base);
    m_arrows->Write(a + side, base);
    m_arrows->Write(b, tip);
    m_arrows->EndGroup();
    ++m_arrowTriangles;
}

void dedPathDisplay::DrawPaths()
{
    if (!m_paths)
        return;
    for (const spCoPath* path : m_paths->GetRegistered())
    {
        const spDataPath* data = path ? path->GetDataPath() : nullptr;
        if (!data || data->leg.empty())
            continue;
        // A cursor outside the leg is pulled to the nearest cell: with 5 cells, 5 becomes 4. Empty
        // legs were skipped above, as the upper bound would be -1.
        const int32_t cursor = std::clamp<int32_t>(data->cellCursor, 0, int32_t(data->leg.size()) - 1);
        const auto centre = [&](const spCellNode& cell) {
            return mmPnt3<float>(100.0f * cell.x + 50.0f, 100.0f * cell.y + 50.0f,
                                 (cell.cell ? cell.cell->height : 0.0f) + 8.0f);
        };
        // Green from the start position to the path position (a vehicle's rear axle), then black on to
        // the cell the walk is heading for.
        const mmPnt3<float> from = path->GetPosition() + mmPnt3<float>(0, 0, 8);
        ArrowTriangle(path->GetStartPosition() + mmPnt3<float>(0, 0, 8), from, mgColor(64, 255, 0, 200),
                      mgColor(0, 255, 0, 200));
        ArrowTriangle(from, centre(data->leg[size_t(cursor)]), mgColor(0, 0, 0, 200), mgColor(0, 0, 0, 200));
        for (size_t i = size_t(cursor) + 1; i < data->leg.size(); ++i)
        {
            // Steps up to and including replanIndex get the orange base and later ones the red; a
            // negative index means none are orange. With the cursor at 2, replanIndex 4 and 7
            // cells, steps 3 and 4 are orange, 5 and 6 red.
            const bool early = data->replanIndex >= 0 && int32_t(i) <= data->replanIndex;
            ArrowTriangle(centre(data->leg[i - 1]), centre(data->leg[i]),
                          early ? mgColor(255, 192, 0, 200) : mgColor(255, 0, 0, 200), mgColor(255, 64, 0, 200));
        }
    }
    m_arrows->Flush();
}

void dedPathDisplay::DrawRoutes()
{
    if (!m_paths)
        return;
    for (const spCoPath* path : m_paths->GetRegistered())
    {
        const spDataPath* data = path ? path->GetDataPath() : nullptr;
        if (!data || data->route.size() < 2)
            continue;
        for (size_t i = 1; i < data->route.size(); ++i)
        {
            // A null node drops the step into it and the step out of it; the rest of the route
            // still shows.
            if (!data->route[i - 1] || !data->route[i])
                continue;
            ArrowTriangle(data->route[i - 1]->position + mmPnt3<float>(0, 0, 7),
                          data->route[i]->position + mmPnt3<float>(0, 0, 7), mgColor(0, 192, 255, 200),
                          mgColor(0, 64, 255, 200));
        }
    }
    m_arrows->Flush();
}

namespace
{
// The nodes of a layer's route graph: its portal nodes, then the strap ends (people's layer only).
kxVector<const spPathNode*> GraphNodes(spPathManager& paths, uint32_t layer)
{
    kxVector<const spPathNode*> nodes;
    // Checked first because GetSectorRouteCalculator returns a reference and so cannot report a
    // missing calculator.
    if (!paths.GetCalculator())
        return nodes;
    spSectorRouteCalculator& routes = paths.GetSectorRouteCalculator();
    for (const spPathNode* node : routes.GetLayerNodes(layer))
        if (node)
            nodes.push_back(node);
    // The walk keeps its place inside the calculator, so no other strap walk may start before this
    // one ends. A node shared by two straps is listed twice, which only draws its links again.
    if (layer == 0)
        for (spGraphStrap* strap = routes.FirstStrap(); strap; strap = routes.NextStrap())
            for (const spPathNode* end : {strap->nodeA, strap->nodeB})
                if (end)
                    nodes.push_back(end);
    return nodes;
}
} // namespace

// Draws each link twice: 30 cm up in one pale colour, then at node height in a colour for the kind
// of node it leaves, green for 1, red for 2 and blue for the rest. The lines go straight to
// dedDraw, so nothing is flushed here.
void dedPathDisplay::DrawPathGraph()
{
    if (!m_paths)
        return;
    dedDraw& draw = dedDraw::s_Get();
    const mgColor linkColour(50, 255, 255, 255);
    const mgColor green(0, 200, 0, 150), red(255, 0, 0, 150), blue(0, 0, 200, 150);
    const mmPnt3<float> lift(0.0f, 0.0f, 30.0f);
    const kxVector<const spPathNode*> nodes = GraphNodes(*m_paths, m_switches->UseVehicleLayer ? 1u : 0u);
    for (const spPathNode* node : nodes)
        for (const spPathLink* link : node->links)
            if (link && link->target)
                draw.Line(node->position + lift, link->target->position + lift, linkColour, linkColour);
    for (const spPathNode* node : nodes)
    {
        const mgColor& colour = node->kind == 1 ? green : node->kind == 2 ? red : blue;
        for (const spPathLink* link : node->links)
            if (link && link->target)
                draw.Line(node->position, link->target->position, colour, colour);
    }
}

void dedPathDisplay::DrawPathGraphLinks()
{
    if (!m_paths)
        return;
    dedDraw& draw = dedDraw::s_Get();
    const mgColor colour(0, 255, 255, 255);
    for (const spPathNode* node : GraphNodes(*m_paths, 0))
        for (const spPathLink* link : node->links)
            if (link && link->target)
                draw.Line(node->position, link->target->position, colour, colour);
}

// Collects all boxes before drawing the first, because the colour of each depends on the others:
// red when it overlaps another on the ground, white when it stands clear.
void dedPathDisplay::DrawActorBoxes()
{
    if (!m_paths)
        return;
    struct Placed
    {
        mmAABB box;
        mmMatrix44 world;
    };
    kxVector<Placed> boxes;
    for (const spCoPath* path : m_paths->GetRegistered())
    {
        if (!path)
            continue;
        Placed placed;
        geTransform transform;
        path->GetPredictedBox(0, placed.box, transform);
        // On the ground of the cell it stands in.
        const int32_t cx = int32_t(std::floor(transform.position.x / 100.0f));
        // Rounded down and not towards zero, so that -30 cm falls in cell -1 and not in cell 0.
        const int32_t cy = int32_t(std::floor(transform.position.y / 100.0f));
        transform.position.z = CellHeight(cx, cy, transform.position.z);
        geTransformToMatrix(placed.world, transform);
        boxes.push_back(placed);
    }
    dedDraw& draw = dedDraw::s_Get();
    const mgColor red(255, 0, 0, 255), white(255, 255, 255, 255);
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        bool overlaps = false;
        for (size_t j = 0; j < boxes.size() && !overlaps; ++j)
            overlaps = j != i && geGroundBoxesOverlap(boxes[i].world, boxes[i].box, boxes[j].world, boxes[j].box);
        draw.Box(boxes[i].world, boxes[i].box.min, boxes[i].box.max, overlaps ? red : white);
    }
}

// Draws an arrow that follows the ground: each end is set 10 cm above its cell, and the z of a and
// b is not used. An end without a cell takes the height of the other, so a cell 200 cm high under
// a alone puts both ends at 210. With neither, both lie at 40 cm.
void dedPathDisplay::LiftedArrow(const mmPnt3<float>& a, const mmPnt3<float>& b, const mgColor& base, const mgColor& tip)
{
    // The height of an end's cell; none for a cell with a zero coordinate or outside the grid.
    const auto ground = [this](const mmPnt3<float>& p, float& z) {
        // The cast cuts towards zero, so -50 and 50 both give 0, and the tests for x > 0 and y > 0
        // turn both away.
        const int32_t x = int32_t(p.x / 100.0f), y = int32_t(p.y / 100.0f);
        const sbCell* cell = x > 0 && y > 0 && m_space ? m_space->GetCell(x, y) : nullptr;
        if (cell)
            z = cell->height + 10.0f;
        return cell != nullptr;
    };
    float za = 0.0f, zb = 0.0f;
    const bool hasA = ground(a, za), hasB = ground(b, zb);
    if (!hasA && !hasB)
        za = zb = 40.0f;
    else if (!hasA)
        za = zb;
    else if (!hasB)
        zb = za;
    ArrowTriangle(mmPnt3<float>(a.x, a.y, za), mmPnt3<float>(b.x, b.y, zb), base, tip);
}

void dedPathDisplay::DrawSmoothedPaths()
{
    if (!m_paths)
        return;
    const mgColor yellow(200, 200, 0, 150), black(0, 0, 0, 150), red(200, 0, 0, 150), blue(0, 0, 200, 150);
    const mgColor green(0, 200, 0, 150);
    // Samples of each manoeuvre every `step` cm, up to `step` before its end, each joined to the next;
    // whenever the frame's triangle count is a multiple of `tickEvery`, a heading tick of `tick` cm at
    // the sample instead. `vehicle` draws everything yellow, else the first sample is yellow and the
    // others black / red, their ticks blue / yellow.
    const auto sampled = [&](spCoPath* path, float step, uint32_t tickEvery, float tick, bool vehicle) {
        for (const spManoeuvre& manoeuvre : path->GetManoeuvres())
        {
            const float length = manoeuvre.Length();
            if (length <= step)
                continue;
            spVehiclePose from = manoeuvre.PoseAt(0.0f);
            bool first = true;
            // With step 5 and length 12 the one sample is at 5, since 10 is past 12 - 5; a length
            // of 8 passes the test above but gives none. s is in cm and PoseAt takes a share of
            // the length, hence the division.
            for (float s = step; s <= length - step; s += step)
            {
                const spVehiclePose to = manoeuvre.PoseAt(s / length);
                const bool plain = vehicle || first;
                // Each LiftedArrow adds one triangle, so both calls below space their ticks 250 cm
                // apart within a manoeuvre: 50 samples of 5 cm or 5 of 50 cm. The count runs on
                // from earlier layers and paths, so the first tick can fall anywhere.
                if (m_arrowTriangles % tickEvery == 0)
                {
                    const mmPnt3<float> end =
                        from.point + mmPnt3<float>(std::cos(from.heading), std::sin(from.heading), 0.0f) * tick;
                    LiftedArrow(from.point, end, plain ? yellow : blue, yellow);
                }
                else
                    LiftedArrow(from.point, to.point, plain ? yellow : black, plain ? yellow : red);
                first = false;
                from = to;
            }
        }
    };
    for (const spCoPath* path : m_paths->GetRegistered())
    {
        if (!path)
            continue;
        // Drawn before the test for manoeuvres, so a path with none still shows its trail.
        for (const spCoPath::TrailEntry& pose : path->GetTrail())
        {
            const mmPnt3<float> at(pose.x, pose.y, 50.0f);
            LiftedArrow(at, at + mmPnt3<float>(std::cos(pose.heading), std::sin(pose.heading), 0.0f) * 50.0f, black,
                        green);
        }
        if (!path->HasManoeuvres())
            continue;
        // Read only: the queue's accessor is not const.
        spCoPath* smoothed = const_cast<spCoPath*>(path);
        sampled(smoothed, 5.0f, 50, 10.0f, false);
        // A vehicle's track again, coarser: where it heads every 50 cm.
        if (path->GetEntityType() == sbENTITY_FIREVEHICLE)
            sampled(smoothed, 50.0f, 5, 100.0f, true);
    }
    m_arrows->Flush();
}

void dedPathDisplay::DrawDirections()
{
    if (!m_directions)
        return;
    constexpr float QUARTER_PI = 0.785398163f;
    const mgColor white(255, 255, 255, 255), red(255, 0, 0, 255), blue(0, 0, 255, 255);
    for (const CellDirection& record : *m_directions)
    {
        const mmPnt3<float> centre(100.0f * float(record.x) + 50.0f, 100.0f * float(record.y) + 50.0f, 0.0f);
        // Directions count eighths of a turn from +x towards +y: 0 is +x, 2 is +y and 3 is 135
        // degrees. At 100 cm the tip reaches the centre of a straight neighbour and, at about 71
        // cm on each axis, still lands inside a diagonal one.
        const float angle = float(record.direction) * QUARTER_PI;
        LiftedArrow(centre, centre + mmPnt3<float>(std::cos(angle), std::sin(angle), 0.0f) * 100.0f, white,
                    record.kind == 1 ? red : blue);
    }
    m_arrows->Flush();
}

void dedPathDisplay::DrawAStar()
{
    if (!m_paths)
        return;
    const bool wanted = m_switches->ShowAStar;
    // The frame in which the switch changes only starts or stops the recording and draws nothing;
    // records are read from a later frame on.
    if (m_paths->IsAStarRecording() != wanted)
    {
        m_paths->SetAStarRecording(wanted);
        return;
    }
    const mgColor red(200, 0, 0, 150);
    const auto centre = [](int32_t x, int32_t y, float z) {
        return mmPnt3<float>(100.0f * float(x) + 50.0f, 100.0f * float(y) + 50.0f, z);
    };
    for (const spCoPath* path : m_paths->GetRegistered())
    {
        const spAStarRecord* record = path ? path->GetAStarRecord() : nullptr;
        if (!record || !record->IsComplete())
            continue;
        // Each iteration's colours step on from the last, every byte wrapping.
        uint8_t base[3] = {0, 200, 0}, tip[3] = {0, 0, 200};
        // Kept outside the loop, so the first arrow of an iteration starts at the last cell of the
        // one before. The very first starts in cell (0, 0), for which LiftedArrow finds no ground
        // and takes the height of the other end.
        mmPnt3<float> from(10.0f, 10.0f, 10.0f);
        for (uint32_t i = 0; i < record->GetIterationCount(); ++i)
        {
            const mgColor baseColour(base[0], base[1], base[2], 150), tipColour(tip[0], tip[1], tip[2], 150);
            for (const spAStarRecordCell& cell : record->GetIteration(i))
            {
                const mmPnt3<float> to = centre(cell.x, cell.y, 220.0f);
                if (cell.value == spAStarRecord::BLOCKED)
                    LiftedArrow(from, to, red, red);
                else
                    LiftedArrow(from, to, baseColour, tipColour);
                from = to;
            }
            // The casts wrap modulo 256, so neighbouring iterations get clearly different shades:
            // the base's green goes 200, 133, 66, 255 and the tip's blue 200, 53.
            base[0] = uint8_t(base[0] + 1), base[1] = uint8_t(base[1] - 67), base[2] = uint8_t(base[2] - 121);
            tip[0] = uint8_t(tip[0] + 1), tip[1] = uint8_t(tip[1] - 37), tip[2] = uint8_t(tip[2] + 109);
        }
        // A mark one unit across on each cell found.
        for (const spAStarRecordCell& cell : record->GetResult())
            WriteMarker(centre(cell.x, cell.y, 240.0f), 1.0f / 50.0f, red);
    }
    m_arrows->Flush();
    m_markers->Flush();
}

// Draws the cells held in this display's own m_node the way dedGrid does, 2 cm above the ground
// that m_space gives. It goes through dedDraw, so there is no batch to flush.
void dedPathDisplay::DrawGraphNode()
{
    m_drawMode = 2;
    dedGrid::s_DrawCells(m_node, m_space);
}
