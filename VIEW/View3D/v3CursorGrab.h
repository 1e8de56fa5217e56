#pragma once
// The grab cursor of the buy state (cursor mode 2): the designers' placement tool in the running
// game, with the editor pick filter (every entity type). A left press on an object grabs it (and
// selects it); dragging moves the selection with the pointer, following the surface under it (or a
// horizontal plane, or up and down with Ctrl); a right drag turns it, in steps of 10 degrees unless
// Alt is held; the release records the move as an undoable editor command. Escape or a cursor-mode
// change during a drag puts the selection back. With the key actions "ForceLink", "ConstraintLink"
// and "SmokeLink" held a press on a second fire point links it to the selected one (left) or unlinks
// it (right); with "LinkEntity" held the next left release attaches the selection to the entity
// under the pointer. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "VIEW/View3D/v3Cursor3D.h"

#include <cstdint>

class ccmCommand;
class sbCoSimplePosition;
class sgINode;

// The editor commands of the grab cursor. The commands live with the world, which the interface
// cannot see: the world installs these makers. Each returns a new command (the caller owns it) or
// null when it cannot be made.
struct v3EditorCommands
{
    // The move of an entity's position from one pose to another (already made).
    ccmCommand* (*moveEntity)(awdWorldManager* world, uint32_t uid, const sbSPosition& from,
                              const sbSPosition& to) = nullptr;
    // A link of a kind (0 constraint, 1 force, 2 smoke) between two fire points; direction 1 runs
    // from the first to the second, 0 both ways.
    ccmCommand* (*createLink)(awdWorldManager* world, uint32_t first, uint32_t second, int32_t kind,
                              int32_t direction) = nullptr;
    // The removal of the link between two fire points; null when they are not linked.
    ccmCommand* (*deleteLink)(awdWorldManager* world, uint32_t first, uint32_t second) = nullptr;
};

class v3CursorGrab final : public v3Cursor3D
{
public:
    static constexpr float DRAG_THRESHOLD = 10.0f;   // pixels in x or y before a press becomes a drag
    static constexpr float SNAP_DEGREES = 10.0f;     // rotation step without Alt
    static constexpr const char* SOUND_PLACE = "UI_PLACE_OBJECT";
    static constexpr const char* SOUND_ROTATE = "UI_CONSTRUCTION_ROTATION";
    static constexpr const char* ACTION_FORCE_LINK = "ForceLink";
    static constexpr const char* ACTION_CONSTRAINT_LINK = "ConstraintLink";
    static constexpr const char* ACTION_SMOKE_LINK = "SmokeLink";
    static constexpr const char* ACTION_LINK_ENTITY = "LinkEntity";

    static void s_SetEditorCommands(const v3EditorCommands& commands) { s_commands = commands; }
    static const v3EditorCommands& s_GetEditorCommands() { return s_commands; }

    v3CursorGrab(v3CursorContext* context, v3PickFilter* filter) : v3Cursor3D(context, filter) {}
    ~v3CursorGrab() = default;

    void Reset() override; // deselect all, input to nobody, nothing grabbed
    // Before the drag has started, moves closer than 10 pixels (in x and in y) to the press are
    // ignored; then a left drag moves, a right drag turns; then the rubber band.
    void OnMouseMove(int32_t x, int32_t y) override;
    void OnPrimaryDown() override;
    // Linking: the selection is attached to the entity under the pointer. Otherwise the move of a
    // grabbed object is recorded and the grab ends. The rubber band ends either way.
    void OnPrimaryUp() override;
    void OnSecondaryDown() override; // unless the left button is held
    void OnSecondaryUp() override;   // the grab ends (recorded), unless the left button is held
    // The base's; a grabbed object and the selection moved with it go back where they were taken, the
    // grab ends; deselect all; input to nobody.
    void ReleaseInput() override;
    void OnEntitySelected(uint32_t uid) override;   // snapshot, path display reference, unit highlight
    void OnEntityDeselected(uint32_t uid) override; // snapshot, unit highlight (0: all) removed

    // Button 0 left, 2 right: picks, links, starts linking or grabs (see the class comment).
    void OnButtonDown(int32_t button);
    // Null: deselect all and unhover. Otherwise puts back what is held, takes the entity with its start
    // pose, deselects the others unless Ctrl is held or it is selected already, and selects it.
    void GrabEntity(weEntity* entity);
    void ReleaseGrab(); // nothing held, display cursor back to mode 2
    // The pose, its x and y kept inside the level's grid, goes to the component with the node moved at
    // once; a fireman's or vehicle's waiting post follows unless it is locked (above 1).
    void MoveObjectTo(const sbSPosition& pose, sbCoSimplePosition* position, weEntity* entity);
    void DragMove();
    void DragRotate();
    void CommitMove(); // the grabbed object's move from its start pose into the command history

    // The placement modes of the key actions "GrabPlane", "GrabGround" and "GrabNormal".
    void SetOnGround(bool on) { m_onGround = on; }
    void SetAlignToNormal(bool on) { m_alignToNormal = on; }
    bool IsOnGround() const { return m_onGround; }
    bool IsAlignToNormal() const { return m_alignToNormal; }
    void SetMoveAxes(int32_t axes) { m_moveAxes = axes; }
    void SetRotateAxes(int32_t axes) { m_rotateAxes = axes; }
    bool IsDragging() const { return m_dragging; }
    bool IsLinking() const { return m_linking; }
    const sbSPosition& GetStartPosition() const { return m_start; }

    // The entity's position component: the entity position, else the simple position; null without.
    static sbCoSimplePosition* s_PositionOf(const weEntity* entity);

private:
    struct Snapshot
    {
        uint32_t uid;
        sbSPosition pose;
    };
    void TakeSnapshot();
    // Whether a pick hit may carry the dragged selection: not the grabbed object, not a camera,
    // waypoint, hot or smoke point, group, trigger, light or sound, not a node marked 0x02.
    bool IsSurfaceHit(const sgINode* node) const;
    void Attach();
    void PlaySound(const char* label) const;

    sbSPosition m_start;
    bool m_onGround = true;
    bool m_alignToNormal = true;
    bool m_dragging = false;
    float m_pressX = 0.0f, m_pressY = 0.0f;
    int32_t m_moveAxes = 3;
    int32_t m_rotateAxes = 4;
    kxVector<Snapshot> m_snapshot; // the selection's poses, in selection order
    bool m_linking = false;

    static inline v3EditorCommands s_commands;
};
