#pragma once
// The status gauges the display draws over entities: life, stamina and fire-agent reserve of units
// and civilians, life of items, intensity of hot and smoke points. Two lists say who gets one: the
// shown entities, whose gauges the selection cursor and the scripts switch on and off, and the fire
// points the fire debug view picks for the buy view; in play the simulation's active entities get
// theirs too. An entity leaving the level leaves both lists; a level release empties both.
//
// Every gauge of a frame is a few pre-transformed quads at depth 0.45 in one dynamic vertex buffer of
// 43 680 vertices, drawn through a static index buffer of 65 520 indices in one indexed call (one per
// full buffer). One manager for the program, reached through s_Get. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

class dedDisplayFire;
class mgCamera;
class mgIBDx;
class mgTextureDx;
class mgVBDx;
class sacActiveEntityList;
class shdShader;
class swSimuManager;
class weEntity;

// One screen-space (pre-transformed) gauge vertex: pixels, depth, reciprocal w, ARGB colour, texture.
struct dwGaugeVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

class dwDisplayStatusManager
{
public:
    static dwDisplayStatusManager& s_Get();

    // Appends the entity to the shown entities unless it is there already.
    void AddEntity(weEntity* entity);
    // Takes the entity out of the shown entities; false when it was not in it.
    bool RemoveEntity(const weEntity* entity);
    bool Contains(const weEntity* entity) const;
    const std::vector<weEntity*>& GetEntities() const { return m_shown; }

    // The same for the fire points.
    void AddFirePoint(weEntity* entity);
    bool RemoveFirePoint(const weEntity* entity);
    bool ContainsFirePoint(const weEntity* entity) const;
    const std::vector<weEntity*>& GetFirePoints() const { return m_firePoints; }

    // Empties both lists.
    void ClearLists();

    // Keeps the simulation (its actor manager's active-entity list) and the fire debug view whose
    // point switches the fire-point mode follows (null: both off) and whose points entering and
    // leaving the level it is told of (its status hook), and makes the
    // gauge shader, the atlas and the two buffers. False, with nothing made, without an engine with a
    // device; the lists and the switches work either way.
    bool Init(swSimuManager* simu, dedDisplayFire* fireView = nullptr);
    // Frees the buffers, the atlas and the shader and forgets the simulation and the fire debug view,
    // unhooked (the lists stay).
    void Release();
    // The fire debug view's report of a hot or smoke point entering (true) or leaving the level: the
    // point joins or leaves the fire points. user: the status manager.
    static void s_OnFirePoint(weEntity* entity, bool entered, void* user);
    bool IsReady() const { return m_vertices != nullptr; }
    // The game time the blinking styles follow, in seconds (the display sets it every frame).
    void SetGameTime(float seconds) { m_gameSeconds = seconds; }
    // Draws the frame's gauges seen by the camera over what is on the back buffer.
    void Draw(mgCamera* camera);
    // Queues the gauge of one entity as Draw does (the vertex list of the frame), drawn by DrawQueued.
    void QueueEntityGauge(weEntity* entity, mgCamera* camera);
    const std::vector<dwGaugeVertex>& GetQueued() const { return m_queued; }
    // Sends the queued quads to the device: one indexed draw per full vertex buffer. The number of
    // draw calls made.
    uint32_t DrawQueued();
    uint32_t GetDrawCalls() const { return m_drawCalls; } // since Init
    uint32_t GetLastQuadCount() const { return m_lastQuads; } // quads of the last Draw that drew
    // The simulation's list of entities in a temporary state (Init takes the actor manager's).
    void SetActiveList(sacActiveEntityList* list) { m_active = list; }

    // Switches (public: the view states and the fire debug view set them).
    bool hotPointGauges = false;     // hot points' gauges in fire-point mode
    bool smokePointGauges = false;   // smoke points' gauges in fire-point mode
    bool firePointMode = true;       // the buy view's fire points instead of the play gauges
    bool hidden = false;

    // Gauge geometry, in pixels. The atlas "Data\Gfx\Interface\Textures\Gauges.tga" holds eight
    // horizontal stripes of one eighth of its height each; stripe 0 is the background.
    static constexpr float BAR_WIDTH = 64.0f;
    static constexpr float BAR_HEIGHT = 8.0f;
    static constexpr float STRIPE_HEIGHT = 0.125f; // of the texture
    static constexpr float GAUGE_Z = 0.45f;
    static constexpr uint32_t VERTEX_COUNT = 43680; // 10920 quads in the one dynamic buffer
    static constexpr uint32_t INDEX_COUNT = 65520;  // the static 16-bit index buffer
    static constexpr const char* TEXTURE = "Data\\Gfx\\Interface\\Textures\\Gauges.tga";

    // The stripe and the alpha of a bar style at game time t (seconds): styles 1 to 10 as the gauges
    // use them (4 and 5 blink, at 7 and 25 radians a second), any other value stripe 1, opaque.
    static uint32_t s_StyleStripe(int32_t style);
    static uint8_t s_StyleAlpha(int32_t style, float seconds);
    // Appends the quad's four vertices (top left, top right, bottom left, bottom right) over the
    // rectangle x0..x1, y0..y1, textured with the whole width of the stripe, white with that alpha.
    static void s_AppendQuad(std::vector<dwGaugeVertex>& out, float x0, float y0, float x1, float y1,
                             uint32_t stripe, uint8_t alpha);
    // A background of rows rows at scale s centred on (x, y): row i spans x - 32 s to x + 32 s and
    // y + 8 s (rows / 2 - i - 1) to y + 8 s (rows / 2 - i), stripe 0.
    static void s_AppendBackground(std::vector<dwGaugeVertex>& out, uint32_t rows, float scale, float x, float y);
    // A bar of value f (clamped to 0..1) at scale s: from x - 31 s to that plus (64 s - 2) f, and from
    // y - 3 s to y + 3 s, in the style's stripe and alpha.
    static void s_AppendBar(std::vector<dwGaugeVertex>& out, float value, int32_t style, float scale, float x, float y,
                            float seconds);
    // The index buffer's contents: quad q is (4q, 4q + 1, 4q + 2) and (4q + 1, 4q + 3, 4q + 2).
    static void s_FillIndices(uint16_t* out, uint32_t count);

private:
    bool BeginDraw(); // the shader's pass, the atlas, the index buffer; false when not ready
    bool ViewShowsHotPoints() const;   // the fire debug view's ShowHotPoints (false without a view)
    bool ViewShowsSmokePoints() const; // the same for the smoke points
    // The screen point (pixels) of the anchor raised by height; false behind the camera.
    bool ProjectAnchor(mgCamera* camera, float x, float y, float z, float height, float& sx, float& sy) const;
    void QueueUnitGauge(weEntity* entity, mgCamera* camera);
    void QueueItemGauge(weEntity* entity, mgCamera* camera);
    void QueuePointGauge(weEntity* entity, mgCamera* camera, bool smoke);

    swSimuManager* m_simu = nullptr;             // not owned
    dedDisplayFire* m_fireView = nullptr;  // the display editor's, not owned; its status hook is ours
    sacActiveEntityList* m_active = nullptr;     // the actor manager's, not owned
    std::shared_ptr<shdShader> m_shader;
    std::shared_ptr<mgTextureDx> m_texture;
    std::shared_ptr<mgVBDx> m_vertices;
    std::unique_ptr<mgIBDx> m_indices;
    std::vector<dwGaugeVertex> m_queued;
    float m_gameSeconds = 0.0f;
    uint32_t m_drawCalls = 0;
    uint32_t m_lastQuads = 0;
    std::vector<weEntity*> m_shown;      // not owned, in the order they appeared
    std::vector<weEntity*> m_firePoints; // not owned, in the order they appeared
};
