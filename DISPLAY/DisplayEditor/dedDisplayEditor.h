#pragma once
// The designers' debug overlay of the world display. It gives every entity with a position an editor
// shape (dedCoShape), hidden unless a switch asks for shapes; it owns the debug layers (fire, sound,
// selection, triggers, water cannons, and per level the two cell grids and the path display) and
// draws the enabled ones after the scene each frame, with the cursor cell square, the hidden
// entities' boxes, the selection and attachment lines and the pick boxes.
//
// Every switch is off when the editor is built, and each is a console variable of its own name
// ("ShowHotPoints 1" turns the fire display's hot points on); nothing else sets one. Nothing here
// changes the simulation. Main thread only.
#include "DISPLAY/DisplayEditor/dedPathDisplay.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <memory>

class dedCanonDisplay;
class dedCoShape;
class dedDisplayFire;
class dedDisplaySound;
class dedGrid;
class dedSelection;
class dedTrigger;
class dispPluginList;
class mgCamera;
class sgGraph;
class sgGraphEngine;
class snwSoundManager;
class swSimuManager;

class dedDisplayEditor : public weComponentManager, public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    static constexpr uint8_t VERSION = 1; // block version written

    dedDisplayEditor();
    ~dedDisplayEditor() override; // Release

    // Base Create, the name "DisplayEditor", every switch off; keeps the level graph engine, its
    // graph (the selection display's level root) and the managers (none owned; any may be null), then
    // makes the fire, sound, selection, trigger and cannon displays and registers the switches as
    // console variables. False when a display could not be made.
    virtual bool Build(sgGraphEngine* graph, sgGraph* scene, swSimuManager* simu, snwSoundManager* sound,
                       wpPropertySet* props);
    // The displays go (selection, sound, fire, trigger, cannon, then the level's grids and path
    // display), the console variables are cut loose, then the base Release.
    void Release() override;
    // The two grids (hidden) over the simulation's cell grid and the path display over its spatial
    // model and path manager, drawing the editor's direction list; then the base. True.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelSettings) override;
    using weComponentManager::LevelCreate;
    // The base, the fire display's point lists and the shape list emptied, the grids and the path
    // display freed.
    void LevelRelease(uint32_t levelType) override;
    // BEGIN, version 1, END: nine bytes. A newer version is reported; false when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    virtual void SetOwner(uint32_t owner) { m_owner = owner, m_hasOwner = owner != NO_OWNER; }

    // An entity with a position (weCOMP_SB_ENTITY_POSITION or weCOMP_SB_SIMPLE_POSITION) gets a shape
    // component (weCOMP_DED_SHAPE) in place of any it had; DestroyComponents takes its node back from
    // the node it was merged under, releases and deletes it.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    // The shape joins the list; an ordinary entity's shape is hidden unless ShowEntityShapes is on, a
    // sound entity's unless ShowSoundShapes is (hot and smoke points are the fire display's). The
    // switches act at entry: turning one on later shows no shape already present.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    // The first occurrence of its shape leaves the list; the fire and selection displays forget it.
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    virtual void RemoveEntity(weEntity* entity) { OnEntityLeaveLevel(0, entity); }

    // The frame's debug drawing after the scene; picked is the point under the mouse (cm), camera the
    // frame's camera (null: no cell window of the path display), cursorMode the display cursor's mode.
    void DrawDebug(dispPluginList* context, const mmPnt3<float>& picked, const mgCamera* camera = nullptr,
                   int32_t cursorMode = 0);

    void SetCursorCell(int32_t x, int32_t y) { m_cursorX = x, m_cursorY = y; } // -1, -1: no square
    void SetCursorValue(uint32_t value) { m_cursorValue = value; }
    uint32_t GetCursorValue() const { return m_cursorValue; }
    void SetSelectionList(const kxVector<uint32_t>* uids) { m_selectionList = uids; } // not owned
    void ClearSelectionList() { m_selectionList = nullptr; }
    // The second grid while the manager has an owner, else the first; null outside a level.
    dedGrid* GetCurrentGrid() const { return m_hasOwner ? m_secondGrid.get() : m_firstGrid.get(); }
    dedPathDisplay* GetPathDisplay() const { return m_path.get(); } // null outside a level

    void SetShowEntityShapes(bool show) { ShowEntityShapes = show; } // for the entities that enter next
    const kxVector<dedCoShape*>& GetShapes() const { return m_shapes; }
    void SetSelection(weEntity* entity); // the selection display's entity (null: none)
    weEntity* GetSelection() const;
    sgGraphEngine* GetGraphEngine() const { return m_graph; }
    dedDisplayFire* GetFireDisplay() const { return m_fire.get(); }
    dedDisplaySound* GetSoundDisplay() const { return m_sound.get(); }
    dedSelection* GetSelectionDisplay() const { return m_selection.get(); }
    dedTrigger* GetTriggerDisplay() const { return m_trigger.get(); }
    dedCanonDisplay* GetCanonDisplay() const { return m_canon.get(); }

    // The switch of that console name (any of the overlay's layers), null when there is none.
    bool* FindSwitch(const char* name);

    bool ShowEntityShapes = false;
    bool ShowSoundShapes = false;
    bool ShowHiddenEntities = false;
    bool ShowAttachmentLinks = false;
    bool ShowPickBoxes = false;
    dedPathDisplay::Switches& GetPathSwitches() { return m_pathSwitches; }
    // The cell directions the path display draws (ShowDirections), kept here across levels; empty
    // until a designer's tool fills it.
    kxVector<dedPathDisplay::CellDirection>& GetDirectionList() { return m_directions; }

private:
    static constexpr uint32_t NO_OWNER = 255;
    struct Switch
    {
        const char* name;
        bool* value;
    };
    void ListSwitches();
    void RegisterSwitches(bool on);
    void DrawCursorCell();
    void DrawHiddenEntities();
    void DrawLines(const mmPnt3<float>& picked);
    void DrawPickBoxes();
    void FreeLevelDisplays();

    uint32_t m_cursorValue = 0;
    int32_t m_cursorX = -1, m_cursorY = -1;
    const kxVector<uint32_t>* m_selectionList = nullptr;
    kxVector<dedCoShape*> m_shapes; // of the entities in the world, not owned
    sgGraph* m_scene = nullptr;
    std::unique_ptr<dedGrid> m_firstGrid;
    swSimuManager* m_simu = nullptr;
    int32_t m_buildArgument = 0;
    std::unique_ptr<dedGrid> m_secondGrid;
    std::unique_ptr<dedPathDisplay> m_path;
    std::unique_ptr<dedDisplayFire> m_fire;
    std::unique_ptr<dedSelection> m_selection;
    std::unique_ptr<dedTrigger> m_trigger;
    std::unique_ptr<dedDisplaySound> m_sound;
    std::unique_ptr<dedCanonDisplay> m_canon;
    sgGraphEngine* m_graph = nullptr;
    snwSoundManager* m_soundManager = nullptr;
    uint32_t m_owner = NO_OWNER;
    bool m_hasOwner = false;
    bool m_registered = false;
    kxVector<Switch> m_switches;
    dedPathDisplay::Switches m_pathSwitches; // outlive the per-level path display
    kxVector<dedPathDisplay::CellDirection> m_directions;
};
