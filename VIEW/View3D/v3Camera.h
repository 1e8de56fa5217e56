#pragma once
// The base of every game camera. It holds two engine cameras: the displayed one, which the renderer,
// the cursors and the sound listener use, and the destination one, which the move operations change.
// Each frame the displayed camera glides toward the destination (exponential smoothing by Inertia).
// The camera kinds override the virtual operations. Positions in cm (z up), angles in radians unless
// a name says degrees. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class kxStreamIO;
class weConfigINI;
struct cglSFrameInfo;
struct sbSPosition;

class v3Camera
{
public:
    static constexpr uint8_t BLOCK_VERSION = 2; // the base block's version written

    v3Camera(); // both cameras at the construction view (see s_SetConstructionView)
    virtual ~v3Camera() = default;
    v3Camera(const v3Camera&) = delete;
    v3Camera& operator=(const v3Camera&) = delete;

    // Reads section "CAMERA": the settings below and the displayed camera's "Far", "Near" and "Fov"
    // (degrees). A missing key takes its default (reported by the file as an unknown variable); a
    // value that is not finite, or out of its range, is reported and the default kept.
    virtual void LoadConfig(weConfigINI& config);
    // d x TranslationFactor along the horizontal left vector (positive: left) or the horizontal view
    // direction; eye and target together.
    virtual void MoveSide(float d);
    virtual void MoveForward(float d);
    virtual bool RotateH(float d) { (void)d; return false; }
    virtual void RotateV(float d) { (void)d; }
    virtual void Zoom(float d) { (void)d; }
    virtual void Enter() {}       // the camera becomes current
    virtual void Leave() {}       // it stops being current
    virtual void Update(const cglSFrameInfo& frame); // the glide toward the destination
    virtual bool IsAvailable() const { return true; }
    virtual void Reset() {}       // mission start
    virtual void OnActivated() {} // last step of the manager's SetCamera
    // The save block: BEGIN tag, version 2, the displayed eye and target (six floats), END tag; read,
    // both cameras take them. Versions 0 and 1 hold both whole engine cameras, of which only eye and
    // target are taken. False when the stream ended.
    virtual bool Serialize(kxStreamIO& stream, uint32_t version);
    virtual void GoToEntity(uint32_t uid) { (void)uid; }
    virtual void TeleportToEntity(uint32_t uid) { (void)uid; }

    mgCamera* GetCamera() { return &m_camera; }                   // displayed
    const mgCamera* GetCamera() const { return &m_camera; }
    mgCamera* GetDestinationCamera() { return &m_destination; }
    const mgCamera* GetDestinationCamera() const { return &m_destination; }
    const mmPnt3<float>& GetPosition() const { return m_destination.position; } // destination eye
    const mmPnt3<float>& GetTarget() const { return m_destination.target; }     // destination target

    // The destination eye and target, when every coordinate is finite; false, nothing changed, else.
    bool SetDestination(const mmPnt3<float>& eye, const mmPnt3<float>& target);
    // The displayed view takes the destination's eye and target (no glide).
    void SnapToDestination();
    // Both cameras take the eye and target.
    bool SetView(const mmPnt3<float>& eye, const mmPnt3<float>& target);
    // Whether every number of both engine cameras is finite.
    bool IsFinite() const;

    // The pose of the level entity with that unique id (its grid position component, 0xA000 or
    // 0xA001); false when the entity or its position is missing.
    static bool s_GetEntityPose(uint32_t uid, sbSPosition& pose);
    // The entity's -y axis in the world (minus the second row of the matrix of its position record).
    static mmPnt3<float> s_GetEntityBackAxis(const sbSPosition& pose);
    // Eye (2300, 1865, 750), target (2962.5, 2625, 0), up (0, 0, 1) on both cameras; the displayed
    // one's projection pi / 3, aspect 1.3333, near 100, far 20000.
    void SetConstructionView();

    uint8_t KeepView = 0;
    float RotationFactor = 1.0f;
    float ZoomFactor = 1.0f;
    float TranslationFactor = 1.0f;
    float AltitudeMin = 10.0f;   // cm
    float AltitudeMax = 5000.0f; // cm
    float AltitudeFactor = 1.0f; // read, used by no operation
    float Inertia = 10.0f;       // 1/s
    int32_t EdgeScrollMargin = 20;  // pixels
    float EdgeScrollSpeed = 600.0f; // cm/s at the screen edge
    uint8_t locked = 0; // the manager skips key actions; play and free cameras ignore moves

protected:
    // Forward = unit vector from the destination eye to its target; left = normalise(up x forward);
    // Flat = z set to 0 and normalised again.
    mmPnt3<float> Forward() const;
    mmPnt3<float> Left() const;
    static mmPnt3<float> Flat(const mmPnt3<float>& v);
    // Reads a float key, keeping fallback (reported) when the value is not finite or below low.
    static float ReadFloat(weConfigINI& config, const char* section, const char* key, float fallback,
                           float low = -3.0e38f);
    // The base block into the two cameras (BEGIN, version, fields, END).
    bool SerializeBase(kxStreamIO& stream);

    mgCamera m_camera;      // displayed
    mgCamera m_destination; // where the moves go
};

bool v3IsFinite(const mmPnt3<float>& p);
// The point turned about the vertical axis through the centre by angle radians (counter-clockwise
// seen from above).
mmPnt3<float> v3TurnAboutZ(const mmPnt3<float>& point, const mmPnt3<float>& centre, float angle);
// The point turned about the axis (through the centre) by angle radians.
mmPnt3<float> v3TurnAboutAxis(const mmPnt3<float>& point, const mmPnt3<float>& centre,
                              const mmPnt3<float>& axis, float angle);
