#pragma once
// A camera of the 3D view: where it stands (cm) and how it is turned (radians; z is the heading),
// its inertia, the way-point moves of the camera kinds that follow way-points, and one step of the
// camera key actions. The camera manager owns one camera per slot. What exists so far is this pose;
// the view and projection matrices and the per-frame motion come with the 3D view. Main thread only.
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

struct sbSPosition;

// The camera key actions, one step each.
enum v3EKeyAction : int32_t
{
    v3KEY_LEFT = 0,
    v3KEY_RIGHT,
    v3KEY_UP,
    v3KEY_DOWN,
    v3KEY_ROTATE_LEFT,
    v3KEY_ROTATE_RIGHT,
    v3KEY_ROTATE_UP,
    v3KEY_ROTATE_DOWN,
    v3KEY_ACTION_COUNT,
};

class v3Camera
{
public:
    static constexpr float KEY_STEP_CM = 100.0f;           // one key step's move
    static constexpr float KEY_STEP_RAD = 0.0872664626f;   // one key step's turn (5 degrees)

    // followsWayPoints: the kind goes to way-point entities (play, pursuit, free, developer play and
    // cinematic cameras); the other kinds ignore them.
    explicit v3Camera(bool followsWayPoints = false) : m_followsWayPoints(followsWayPoints) {}
    virtual ~v3Camera() = default;

    // The camera stands on the way-point entity (its position); nothing when the kind follows no
    // way-points, or the entity or its position component is missing.
    virtual void GoToEntity(uint32_t uid);
    // The same, turned as the entity is.
    virtual void GoToEntityOriented(uint32_t uid);
    // One step of a key action: moves across (left, right) or along (up, down) the heading, or turns
    // the heading (rotate left, right) or the pitch (rotate up, down). Counted per action.
    virtual void KeyStep(v3EKeyAction action);

    float inertia = 0.0f;

    const mmPnt3<float>& GetPosition() const { return m_position; }
    const mmPnt3<float>& GetRotation() const { return m_rotation; }
    uint32_t GetKeySteps(v3EKeyAction action) const { return m_keySteps[action]; }

    // The pose of the level entity with that unique id (its grid position component, 0xA000 or
    // 0xA001); false when the entity or its position is missing.
    static bool s_GetEntityPose(uint32_t uid, sbSPosition& pose);

protected:
    mmPnt3<float> m_position{0.0f, 0.0f, 0.0f};
    mmPnt3<float> m_rotation{0.0f, 0.0f, 0.0f};
    bool m_followsWayPoints;
    uint32_t m_keySteps[v3KEY_ACTION_COUNT] = {};
};
