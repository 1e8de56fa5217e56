#pragma once
// The display side of the mouse in the 3D view. It owns the world cursors (builder, life, selection)
// and answers what is under the mouse: once per rendered frame it casts a ray from the camera through
// the pointer, keeps every node of the level scene the ray hits (nearest first), and derives the
// picked entity, the picked point with its world normal and the point where the ray meets the
// horizontal working plane. The interface's cursor modes write the pointer and the plane height,
// switch the mode, anchor the pick to a grabbed object and read the results. The entity manager reads
// the mode after it has read a level's entities (mode 2 switches fire picking off, mode 4 on).
// Created and initialised once by the display manager. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmIntersect.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class dfDisplayFireManager;
class dwCursorBuilder;
class dwCursorLife;
class dwCursorMoveTo;
class dwCursorSelection;
class dwDisplayStatusManager;
class dwMouseCursor;
class mgCamera;
class sgGraphEngine;
class sgINode;
class weEntity;
class wpPropertySet;
struct geTransform;

enum dwECursorMode : int32_t
{
    dwCURSOR_MODE_NONE = 0,
    dwCURSOR_MODE_NO_FIRE_PICKING = 2, // the grab (placement) cursor
    dwCURSOR_MODE_FIRE_PICKING = 4,    // the play cursor
    dwCURSOR_MODE_OCCUPATION = 5,
};

// One hit of a pick.
struct dwPickedNodeInfos
{
    sgINode* node = nullptr;
    mmPnt3<float> point{0.0f, 0.0f, 0.0f};  // world
    mmPnt3<float> normal{0.0f, 0.0f, 1.0f}; // the node-space normal turned into world axes, not normalised
    float distance = 0.0f;                  // from the ray origin
    bool figure = false;                    // a person's hit on his drawn figure, not on his box alone
};

class dwCursorManager
{
public:
    // Absolute limit of the ground point's x and y (a ray parallel to the plane clamps to it).
    static constexpr float GROUND_LIMIT = 10000000.0f;

    dwCursorManager() = default; // mode 0, nothing picked, no cursors
    ~dwCursorManager();          // Release
    dwCursorManager(const dwCursorManager&) = delete;
    dwCursorManager& operator=(const dwCursorManager&) = delete;

    // Stores the scene, clears the picked entity, makes the builder, life, selection and move-to cursors
    // (the selection with the status and fire display managers and the display's property set), then,
    // when an engine with a device exists, the mouse cursor: the hardware one when the device has
    // colour cursors and the global setting "dispHardwareCursor" is on, else the drawn one; finally
    // registers the device-reset callback with the game engine when there is one.
    void Init(sgGraphEngine* graph, sgINode* root, dwDisplayStatusManager* status, dfDisplayFireManager* fire,
              wpPropertySet* properties);
    // Releases and deletes the cursors, and leaves the game engine's reset callbacks.
    void Release();
    // Level release: nothing picked; the selection cursor's highlights and everything it holds go.
    void Reset();
    // Nothing picked; the selection cursor's highlights go (an entity left the level, a mission starts).
    void ClearPick();
    void SetRootNode(sgINode* root) { m_root = root; } // null: nothing is picked
    sgINode* GetRootNode() const { return m_root; }
    // The frame time to the move-to cursor, then to the selection cursor.
    void Update(const float* seconds);

    void SetPointer(int32_t x, int32_t y)
    {
        m_pointerX = x;
        m_pointerY = y;
    }
    void GetPointer(int32_t& x, int32_t& y) const
    {
        x = m_pointerX;
        y = m_pointerY;
    }
    void SetPlaneHeight(float z) { m_planeHeight = z; }
    float GetPlaneHeight() const { return m_planeHeight; }

    // 0 or 1: stored, plane height 0. 2, 4 or 5: the same, and the mouse cursor shows frame 1. Any
    // other value changes nothing.
    void SetCursorMode(int32_t mode);
    // Stores the mode and sets the plane height to 0, the mouse cursor left alone.
    void SetMode(int32_t mode)
    {
        m_mode = mode;
        m_planeHeight = 0.0f;
    }
    int32_t GetCursorMode() const { return m_mode; }

    // The pick of the frame through the camera (the graph argument is not used: the stored scene is
    // picked); the picked entity or null. Without an engine (no viewport) nothing is picked.
    weEntity* UpdatePick(mgCamera* camera, sgGraphEngine* graph);
    // A press or click is judged where the pointer is now: when the pointer has moved since the frame's
    // pick (a move and a press between two frames, as a fast hand or a slow frame gives), the scene is
    // picked again through the frame's camera. A pick placed by SetPickResults is kept. True when it
    // picked again.
    bool RefreshPick();
    // Every visible node of the scene on the ray into the list (emptied first), nearest first. People
    // (firemen and civilians) are picked through their actor's picking box: where the ray also meets
    // a person's drawn figure, his hit takes the figure's point and comes before the people in front
    // of it whose boxes alone the ray crossed. The nearest node, or null.
    sgINode* Pick(const mmLine& ray, kxVector<dwPickedNodeInfos>& list);
    // Takes the hits (nearest first), the ground point and the camera as the frame's pick, as a pick
    // through the camera would leave them (tools and tests that place what lies under the pointer).
    void SetPickResults(const kxVector<dwPickedNodeInfos>& hits, const mmPnt3<float>& ground, mgCamera* camera);
    // The ray through the pointer plus the pick offset, clamped into the device viewport.
    bool ComputePickRay(mmLine& ray, const mgCamera& camera) const;

    // Reference (picked x, picked y, 0), position the picked point, angles of the picked normal.
    void GetPickedTransform(geTransform& out) const;
    // Reference x and y and the position from the ground point; the angles and reference z untouched.
    void GetSecondPoint(geTransform& out) const;
    const kxVector<dwPickedNodeInfos>& GetPickedNodes() const { return m_picked; }
    weEntity* GetPickedEntity() const { return m_pickedEntity; }
    const mmPnt3<float>& GetPickedPoint() const { return m_pickedPoint; }
    const mmPnt3<float>& GetPickedNormal() const { return m_pickedNormal; }
    const mmPnt3<float>& GetGroundPoint() const { return m_groundPoint; }
    mgCamera* GetCamera() const { return m_camera; }

    // Offsets the pick so that the unmoved pointer picks through the point's projection (the grab
    // cursor takes an object). Nothing before the first pick.
    void AnchorPickToPoint(const mmPnt3<float>& point);
    void ResetPickOffset()
    {
        m_pickOffsetX = 0.0f;
        m_pickOffsetY = 0.0f;
    }
    float GetPickOffsetX() const { return m_pickOffsetX; }
    float GetPickOffsetY() const { return m_pickOffsetY; }
    void OnGrab(sgINode* node, float size);

    // The one-shot trace of the next pick (the display's TRACE switch).
    void SetTrace(bool on) { m_trace = on; }
    bool GetTrace() const { return m_trace; }

    dwCursorSelection* GetSelectionCursor() const { return m_selection; }
    dwCursorMoveTo* GetMoveToCursor() const { return m_moveTo; }
    dwMouseCursor* GetMouseCursor() const { return m_mouse; } // null without a device

    // The game engine's device-reset callback (user value: the manager): the mouse cursor shows frame 1.
    static void s_OnDeviceReset(void* user);

private:
    weEntity* m_pickedEntity = nullptr;
    int32_t m_pointerX = 0, m_pointerY = 0;
    sgGraphEngine* m_graph = nullptr;
    sgINode* m_root = nullptr;
    float m_planeHeight = 0.0f;
    mmPnt3<float> m_pickedPoint{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_pickedNormal{0.0f, 0.0f, 1.0f};
    mmPnt3<float> m_groundPoint{0.0f, 0.0f, 0.0f};
    float m_pickOffsetX = 0.0f, m_pickOffsetY = 0.0f;
    mgCamera* m_camera = nullptr;
    int32_t m_pickPointerX = 0, m_pickPointerY = 0; // where the pointer was at the last pick
    bool m_pickPlaced = false;                       // the last pick came from SetPickResults
    int32_t m_mode = dwCURSOR_MODE_NONE;
    dwCursorBuilder* m_builder = nullptr;     // owned
    dwCursorLife* m_life = nullptr;           // owned
    dwCursorSelection* m_selection = nullptr; // owned
    dwCursorMoveTo* m_moveTo = nullptr;       // owned
    dwMouseCursor* m_mouse = nullptr;         // owned
    kxVector<dwPickedNodeInfos> m_picked;
    bool m_trace = false;
    bool m_resetRegistered = false;
};
