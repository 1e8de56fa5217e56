#pragma once
// The play camera (index 2): the player's camera in a mission. It hovers at a height above the
// ground that zooming changes, looks down under a tilt that grows with that height, follows the
// terrain and the roofs under it, refuses moves that would leave the level or climb too steeply, and
// shakes when something explodes nearby. Every key, mouse and edge-scroll move goes through
// TrySetDestination, so a refused move leaves the destination as it was.
#include "VIEW/View3D/v3CamPlayDev.h"

#include <cstdint>

class sbCellManager;
class swSimuManager;

class v3CamPlay : public v3CamPlayDev
{
public:
    static constexpr uint8_t PLAY_BLOCK_VERSION = 1;
    static constexpr uint32_t PICK_MASK = 4;     // the scene kinds that make roofs
    static constexpr float MARCH_STEP = 100.0f;  // cm, one cell
    static constexpr int32_t MAX_MARCH_STEPS = 65536;

    v3CamPlay();

    // Section "PLAY" (the keys of the fields below), the target placed ahead of the eye by
    // DirectionMaxAlt, height above ground 5000, no shake; then the base section "CAMERA". A
    // DirectionFactor of 1 or less than or equal to 0, tilts outside [0, 89] degrees or a duration
    // of 0 or less are reported and their defaults kept.
    void LoadConfig(weConfigINI& config) override;
    void MoveSide(float d) override;
    void MoveForward(float d) override;
    // The eye turns about the vertical through the target by -(d x RotationFactor x 0.001) radians;
    // true when taken (locked: true, nothing done).
    bool RotateH(float d) override;
    void RotateV(float) override {} // the tilt follows the height
    void Zoom(float d) override;
    void Update(const cglSFrameInfo& frame) override; // the shake, then the glide
    void Reset() override;                            // ends the shake
    void OnActivated() override; // height above ground from the eye, then the target aimed again
    // BEGIN, version 1, the development camera's block, END; height and shake are not saved.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void GoToEntity(uint32_t uid) override;       // the eye on the entity, looking along its heading
    void TeleportToEntity(uint32_t uid) override; // the same without glide

    // Placing operations. Each writes the destination, takes the height above ground from the new
    // eye when the ground under it is known, then passes the view through TrySetDestination.
    bool MoveToEntity(uint32_t uid); // MoveToPoint at the entity; false when it or its position is missing
    void MoveToEntityWithOrientation(uint32_t uid, float distance); // MoveToPointOriented with its heading
    // Looks at the ground point (x, y) from distance cm at the tilt of the present height, turned
    // by heading radians about z (heading 0 looks toward -y); nothing outside the level.
    void MoveToPointOriented(float x, float y, float distance, float heading);
    // Looks at the ground point (x, y) along the present view direction; nothing outside the level.
    void MoveToPoint(float x, float y);
    // The time amount RotateH needs to turn by angle radians.
    float GetRotationDuration(float angle) const { return angle / (RotationFactor * 0.001f); }

    // The explosion listener (context: the play camera): a shake of ExplodeAmplitudeFactor x 5000 /
    // distance from the displayed eye, starting now. Nothing for a missing entity or position or a
    // zero distance.
    static void s_OnExplosion(uint32_t uid, void* camera);
    // The shake of an explosion at that point, from the last update's game time; false (no shake) at
    // a zero distance.
    bool StartShake(const mmPnt3<float>& where);

    // The level ground: the simulation manager's cell grid, or a grid given directly (tools, tests).
    void SetSimuManager(swSimuManager* simu) { m_simu = simu; }
    void SetGrid(sbCellManager* grid) { m_grid = grid; }
    sbCellManager* GetGrid() const;

    // Whether (x, y) lies on the level's grid; cell receives its height. Unless cellsOnly, picked
    // receives the scene's height from AltitudeMax down (kind mask 4), the cell height when nothing
    // is hit. Outside (or without a grid) false, cell 0 and picked untouched.
    bool GetGroundHeight(float x, float y, bool cellsOnly, float& cell, float* picked) const;
    // The view angle from the vertical (radians) for an eye at height z (0: the eye's own height).
    float GetDirectionAngle(float z) const;
    // Raises the eye onto a higher cell (at most JUMPMAXDISTANCE) and keeps it in the altitude band
    // above the picked height g; false when the step is too high.
    bool AdjustAltitude(float& z, float cell, float g, bool& changed);
    // The look-at point for the eye: where its view ray meets the roofs, or the height above ground
    // below the eye; false when none lies on the level.
    bool AimTarget(const mmPnt3<float>& eye, mmPnt3<float>& target) const;
    // Sets the destination when the eye and target pass every test; false, nothing changed, else.
    bool TrySetDestination(mmPnt3<float> eye, mmPnt3<float> target, bool targetChanged);

    // The mission's limits (ALTITUDEMIN, ALTITUDEMAX, JUMPMAXDISTANCE, FOLLOWGROUND, GROUND_HEIGHT).
    // An altitude band that is empty or not finite is reported and the present band kept; false then.
    bool SetMissionLimits(float altitudeMin, float altitudeMax, float jumpMax, bool followGround, float groundHeight);

    float GetHeightAboveGround() const { return m_height; }
    void SetHeightAboveGround(float h) { m_height = h; }
    float GetShakeAmplitude() const { return m_shakeAmplitude; }
    bool IsShaking() const { return m_shaking; }
    // The shake's noise: the 15-bit generator of the camera's own (0 to 32767), never the simulation's.
    int32_t NextNoise();

    float DirectionMaxAlt = 45.0f; // degrees from the vertical at AltitudeMax
    float DirectionMinAlt = 25.0f; // at AltitudeMin
    float DirectionFactor = 25.0f; // the curve between them
    float JUMPMAXDISTANCE = 1000.0f;
    float ExplodeAmplitudeFactor = 1.0f;
    float ExplodeDuration = 1.5f; // s
    float ExplodeTemporalSpeed = 1.0f;
    uint8_t ExplodeHorizontal = 1;
    uint8_t ExplodeVertical = 0;
    uint8_t FOLLOWGROUND = 1;
    float GROUND_HEIGHT = 0.0f; // cm

protected:
    // Writes the view, takes the height from the eye when the ground is known, then tries it.
    void Place(const mmPnt3<float>& eye, const mmPnt3<float>& target);
    // The unit direction from eye to target at the tilt of the present height, turned by heading.
    mmPnt3<float> TiltDirection(float heading) const;
    // The play camera's own update (shake and glide) for the kinds built on it.
    void UpdatePlay(const cglSFrameInfo& frame);
    bool SerializePlay(kxStreamIO& stream);

private:
    swSimuManager* m_simu = nullptr;
    sbCellManager* m_grid = nullptr;
    float m_height = 400.0f; // cm above the ground: how far the player has zoomed
    float m_shakeAmplitude = 150.0f;
    float m_shakeStart = 0.0f; // s of game time
    bool m_shaking = false;
    float m_gameTime = 0.0f;   // of the last update
    uint32_t m_noiseSeed = 1;
};
