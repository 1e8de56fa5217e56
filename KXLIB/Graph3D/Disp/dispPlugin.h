#pragma once
// Display plug-ins: small objects, each of a class with a fixed id, that a draw of the scene graph
// carries in a table so that the shaders learn per-view and per-object facts (shadows, the graphic
// object being drawn, the dummy display). The display code makes them and changes their fields
// between draws; the shaders read them.
#include <cstdint>
#include <memory>
#include <vector>

class mgTextureDx;
struct mmMatrix44;

class dispPlugin
{
public:
    explicit dispPlugin(uint32_t id) : m_id(id) {}
    virtual ~dispPlugin() = default;
    uint32_t GetId() const { return m_id; }

private:
    uint32_t m_id;
};

// Whether an object casts and receives shadows, and what the shadow-map code gives its shaders.
class dispShadowPlugin : public dispPlugin
{
public:
    static constexpr uint32_t ID = 0;
    dispShadowPlugin() : dispPlugin(ID) {}
    void SetCastShadow(bool on) { m_castShadow = on; }
    bool GetCastShadow() const { return m_castShadow; }
    void SetReceiveShadow(bool on) { m_receiveShadow = on; }
    bool GetReceiveShadow() const { return m_receiveShadow; }

    bool m_castShadow = true;
    bool m_receiveShadow = true;
    bool m_hasShadowData = false; // the fields below hold the current object's shadow
    bool m_flag3 = false;
    float m_casterPosition[3] = {};
    const mmMatrix44* m_projection = nullptr; // two matrices, filled by the shadow-map code
    float m_density = 0.5f;
    std::shared_ptr<mgTextureDx> m_shadowTexture;
};

// The graphic object being drawn.
class dispCurrentGraphicObjectPlugin : public dispPlugin
{
public:
    static constexpr uint32_t ID = 3;
    dispCurrentGraphicObjectPlugin() : dispPlugin(ID) {}
    void* m_object = nullptr;
};

// The designers' dummy display.
class dispShowDummyPlugin : public dispPlugin
{
public:
    static constexpr uint32_t ID = 4;
    dispShowDummyPlugin() : dispPlugin(ID) {}
    bool m_show = false;
    float m_distance = 10.0f;
};

// The selection state of the object being drawn: a mesh's display record, which the display writes
// (selection cursor, units of other players) and the mesh hands its shaders while they draw.
struct dispSelection
{
    uint8_t highlight = 0;
    uint8_t selected = 0;
    uint32_t selectionColour = 0xFF000000u; // ARGB, opaque black until the display sets one
};

// The table a draw carries, indexed by plug-in id (the game uses 7 entries).
class dispPluginList
{
public:
    uint32_t m_passId = 1;                // render-pass id bits of the pass being drawn (set by the graph engine)
    float m_cameraPosition[3] = {0, 0, 0}; // cm; the render list's distances are measured from it
    uint32_t m_lightLimit1 = 4, m_lightLimit2 = 4; // lights the light sets hand a drawn object
    uint32_t m_shadowLightLimit = 1;
    uint8_t m_flags[3] = {1, 1, 0};        // the display's own switches
    // The drawn mesh's display record, set by the mesh before it begins each shader; the game's
    // shaders take the selected and highlight bytes and the selection colour from it.
    const dispSelection* m_displayRecord = nullptr;

    void Resize(uint32_t count); // new entries empty; dropped entries released
    uint32_t GetCount() const { return uint32_t(m_plugins.size()); }
    // Into the entry of the plug-in's id; false (nothing stored) when the table is too short.
    bool SetPlugin(const std::shared_ptr<dispPlugin>& plugin);
    dispPlugin* GetPlugin(uint32_t index) const; // null beyond the table or for an empty entry
    void ClearPlugin(uint32_t index);            // indices beyond the table are ignored

private:
    std::vector<std::shared_ptr<dispPlugin>> m_plugins;
    std::shared_ptr<dispPlugin> m_empty;
};
