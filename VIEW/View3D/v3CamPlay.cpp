/*
 * Runs the player's camera, which keeps a height over the ground and tilts its view by that
 * height. Moves, turns and zoom build a candidate eye and target and pass it to TrySetDestination,
 * which fits the altitude, aims the target at the ground and then either accepts the whole move or
 * restores the height. Placements set the destination first and then refine it through the same
 * path. The shared m_height ties these steps together: it must be set before the aim, which takes
 * its angle from it. UpdatePlay adds the explosion shake to the displayed view before the base
 * update.
 */
#include "VIEW/View3D/v3CamPlay.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weConfigINI.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float DEG = 3.14159265f / 180.0f;

// Moves of 0.01 or less on each axis count as no move, which hides rounding noise.
bool Differs(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    return std::fabs(a.x - b.x) > 0.01f || std::fabs(a.y - b.y) > 0.01f || std::fabs(a.z - b.z) > 0.01f;
}
} // namespace

v3CamPlay::v3CamPlay() = default;

sbCellManager* v3CamPlay::GetGrid() const
{
    // A grid set directly wins over the simulation's; with neither the result is null, and the
    // callers check for it.
    if (m_grid)
        return m_grid;
    return m_simu ? m_simu->GetCellManager() : nullptr;
}

void v3CamPlay::LoadConfig(weConfigINI& config)
{
    const char* s = "PLAY";
    float high = ReadFloat(config, s, "DirectionMaxAlt", 45.0f);
    float low = ReadFloat(config, s, "DirectionMinAlt", 25.0f);
    // Written as a negated test so that a NaN fails too. One bad value resets both angles. The
    // limit of 89 keeps the tangent and cosine taken from the angle usable, as they break down at
    // 90.
    if (!(low >= 0.0f && high >= 0.0f && low <= 89.0f && high <= 89.0f))
    {
        kxERROR(kxERR_FAILED, "Camera file %s: [PLAY] DirectionMinAlt and DirectionMaxAlt must lie in [0, 89], 25 and 45 kept",
                config.GetFileName().GetText());
        low = 25.0f, high = 45.0f;
    }
    DirectionMaxAlt = high, DirectionMinAlt = low;
    DirectionFactor = ReadFloat(config, s, "DirectionFactor", 25.0f);
    // GetDirectionAngle divides by the logarithm of this factor, which is 0 at 1 and undefined at
    // 0 or below.
    if (!(DirectionFactor > 0.0f) || DirectionFactor == 1.0f)
    {
        kxERROR(kxERR_FAILED, "Camera file %s: [PLAY] DirectionFactor must be above 0 and not 1, 25 kept",
                config.GetFileName().GetText());
        DirectionFactor = 25.0f;
    }
    JUMPMAXDISTANCE = ReadFloat(config, "Play", "JUMPMAXDISTANCE", 1000.0f, 0.0f);
    ExplodeAmplitudeFactor = ReadFloat(config, s, "ExplodeAmplitudeFactor", 20.0f);
    ExplodeDuration = ReadFloat(config, s, "ExplodeDuration", 1.5f);
    // The shake divides by the duration.
    if (!(ExplodeDuration > 0.0f))
    {
        kxERROR(kxERR_FAILED, "Camera file %s: [PLAY] ExplodeDuration must be above 0, 1.5 kept",
                config.GetFileName().GetText());
        ExplodeDuration = 1.5f;
    }
    ExplodeTemporalSpeed = ReadFloat(config, s, "ExplodeTemporalSpeed", 1.0f);
    ExplodeHorizontal = config.GetBool(s, "ExplodeHorizontal", true) ? 1 : 0;
    ExplodeVertical = config.GetBool(s, "ExplodeVertical", false) ? 1 : 0;
    FOLLOWGROUND = config.GetBool("Play", "FOLLOWGROUND", true) ? 1 : 0;
    GROUND_HEIGHT = ReadFloat(config, "Play", "GROUND_HEIGHT", 0.0f);

    const mmPnt3<float> eye = m_camera.position;
    // The angle is measured from the vertical, so the look-at point lies height x tan(angle) ahead
    // on the plane z = 0: an eye at 5000 with 45 degrees looks 5000 further along y. The angle
    // must therefore be loaded before this.
    const mmPnt3<float> target(eye.x, eye.y + std::tan(DirectionMaxAlt * DEG) * eye.z, 0.0f);
    m_camera.target = target;
    m_destination.target = target;
    m_height = 5000.0f;
    m_shaking = false;
    m_shakeStart = 0.0f;
    v3Camera::LoadConfig(config);
}

bool v3CamPlay::SetMissionLimits(float altitudeMin, float altitudeMax, float jumpMax, bool followGround,
                                 float groundHeight)
{
    // The ground settings and the jump limit are taken one by one and stay in force even when the
    // altitude pair below is refused.
    FOLLOWGROUND = followGround ? 1 : 0;
    if (std::isfinite(groundHeight))
        GROUND_HEIGHT = groundHeight;
    if (std::isfinite(jumpMax) && jumpMax >= 0.0f)
        JUMPMAXDISTANCE = jumpMax;
    // The maximum must be strictly greater because GetDirectionAngle divides by the width of the
    // band.
    if (!(std::isfinite(altitudeMin) && std::isfinite(altitudeMax) && altitudeMax > altitudeMin))
    {
        kxERROR(kxERR_FAILED, "Mission camera limits: ALTITUDEMAX (%g) must lie above ALTITUDEMIN (%g), %g to %g kept",
                static_cast<double>(altitudeMax), static_cast<double>(altitudeMin), static_cast<double>(AltitudeMin),
                static_cast<double>(AltitudeMax));
        return false;
    }
    AltitudeMin = altitudeMin;
    AltitudeMax = altitudeMax;
    // The current height is brought into the new band at once; the eye itself follows with a later
    // move.
    m_height = std::clamp(m_height, AltitudeMin, AltitudeMax);
    return true;
}

// Gives the cell's height and, on request, the picked ground height under a point. False means no
// grid or a point outside it; cell is then 0 and picked is left untouched, so callers must not use
// it.
bool v3CamPlay::GetGroundHeight(float x, float y, bool cellsOnly, float& cell, float* picked) const
{
    cell = 0.0f;
    const sbCellManager* grid = GetGrid();
    // The negated comparisons also turn away NaN, and the upper bound below keeps the conversion
    // to integers in range.
    if (!grid || !(x >= 0.0f) || !(y >= 0.0f))
        return false;
    // A cell is 100 units wide: x = 250, y = 1030 falls in cell (2, 10).
    const float fx = x / 100.0f, fy = y / 100.0f;
    if (fx >= 65536.0f || fy >= 65536.0f)
        return false;
    const sbCell* c = grid->GetCell(static_cast<int32_t>(fx), static_cast<int32_t>(fy));
    if (!c)
        return false;
    cell = c->height;
    if (!cellsOnly && picked)
    {
        float h = 0.0f;
        if (sbScenePicker* picker = grid->GetGroundPicker())
        {
            mmPnt3<float> normal(0.0f, 0.0f, 1.0f);
            h = picker->PickHeight(mmPnt3<float>(x, y, AltitudeMax), normal, PICK_MASK);
        }
        *picked = (h == 0.0f || !(std::fabs(h) < FLT_MAX)) ? cell : h;
    }
    return true;
}

// Turns a height into the view's angle from the vertical, in radians. While the ground is
// followed, m_height decides and z is ignored; otherwise z is measured from GROUND_HEIGHT, and a z
// of 0 stands for the destination's own altitude.
float v3CamPlay::GetDirectionAngle(float z) const
{
    float h;
    if (FOLLOWGROUND)
        h = m_height;
    else
        h = (z == 0.0f ? m_destination.position.z : z) - GROUND_HEIGHT;
    // Heights outside the band take the band's end: the curve has no value below r = -1 / (F - 1).
    const float r = std::clamp((h - AltitudeMin) / (AltitudeMax - AltitudeMin), 0.0f, 1.0f);
    const float f = DirectionFactor;
    // A logarithmic curve from the minimum angle at the bottom of the band to the maximum at the
    // top. With factor 25 and angles 25 and 45, the middle of the band gives log(13) / log(25) =
    // 0.80, so about 40.9 degrees: most of the tilt comes at low altitude.
    const float angle =
        DirectionMinAlt + std::log(r * (f - 1.0f) + 1.0f) / std::log(f) * (DirectionMaxAlt - DirectionMinAlt);
    return std::isfinite(angle) ? angle * DEG : DirectionMaxAlt * DEG;
}

// Fits the eye's altitude to the ground and keeps z and m_height in step. cell is the cell's
// height and g the picked ground, which can differ. False means that the rise needed is above
// JUMPMAXDISTANCE, and then nothing has been altered.
bool v3CamPlay::AdjustAltitude(float& z, float cell, float g, bool& changed)
{
    if (cell + AltitudeMin > z)
    {
        // With AltitudeMin 1000, a cell at 500 and z at 1200, the eye lacks 300. A jump limit of
        // 200 refuses the move; a limit of 1000 adds 300 to m_height.
        const float d = cell + AltitudeMin - z;
        if (d > JUMPMAXDISTANCE)
            return false;
        m_height += d;
        changed = true;
    }
    if (changed)
    {
        // Following the ground, the height is kept and the altitude comes from it; otherwise the
        // altitude is kept and the height is measured anew.
        if (FOLLOWGROUND)
            z = g + m_height;
        else
            m_height = z - g;
    }
    // The band is applied last, since the step above may have put z outside it. A corrected z sets
    // changed, which makes the caller aim again.
    if (g + AltitudeMin > z)
    {
        z = g + AltitudeMin;
        changed = true;
        m_height = std::max(m_height, AltitudeMin);
    }
    if (g + AltitudeMax < z)
    {
        z = g + AltitudeMax;
        changed = true;
        m_height = std::min(m_height, AltitudeMax);
    }
    return true;
}

// Finds where the view ray meets the ground and puts the target there. The heading comes from the
// old target, the tilt from GetDirectionAngle. A target straight below or above the eye has no
// heading to march along. False when there is no grid, the ray does not descend or the target
// falls outside the grid.
bool v3CamPlay::AimTarget(const mmPnt3<float>& eye, mmPnt3<float>& target) const
{
    const float s = std::sqrt((target.x - eye.x) * (target.x - eye.x) + (target.y - eye.y) * (target.y - eye.y));
    const float a = GetDirectionAngle(eye.z);
    // The flat distance s over the tangent gives the drop: with s = 1000 and 45 degrees the ray
    // falls 1000. Normalising then makes each step MARCH_STEP long.
    const mmPnt3<float> step = mmNormalize(mmPnt3<float>(target.x - eye.x, target.y - eye.y, -(s / std::tan(a)))) *
                               MARCH_STEP;
    if (step.x != 0.0f || step.y != 0.0f || step.z != 0.0f)
    {
        const sbCellManager* grid = GetGrid();
        if (!grid)
            return false;
        bool hit = false;
        mmPnt3<float> p = eye;
        float c = 0.0f;
        // The cells looked up directly: this loop is most of a move's cost. A cell of height 0 is ground
        // like any other here, not the level's outside: every grid this game ships is flat at height 0, so
        // ending the march there, leaving 0 out of the lowest ground below and refusing a target over
        // height 0 would refuse every move of the camera. The grid's own bounds say what is outside.
        for (int32_t i = 0; i < MAX_MARCH_STEPS; ++i)
        {
            p = p + step;
            if (!(p.x >= 0.0f) || !(p.y >= 0.0f) || p.x >= 6553600.0f || p.y >= 6553600.0f)
                break;
            const sbCell* cell = grid->GetCell(static_cast<int32_t>(p.x / 100.0f), static_cast<int32_t>(p.y / 100.0f));
            if (!cell)
                break;
            c = cell->height;
            if (c > p.z)
            {
                hit = true;
                break;
            }
        }
        // When the march hits nothing, the ground is assumed to lie m_height below the eye.
        float drop = m_height;
        if (hit)
        {
            // The lowest ground around the hit, so that the view rests on the street below a roof edge.
            float lowest = c;
            const int32_t cx = static_cast<int32_t>(p.x / 100.0f) - 1, cy = static_cast<int32_t>(p.y / 100.0f) - 1;
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i)
                    if (const sbCell* near = grid->GetCell(cx + i, cy + j))
                        lowest = std::min(lowest, near->height);
            drop = eye.z - lowest;
        }
        if (!(drop > 0.0f) || !(step.z < 0.0f))
            return false;
        // Scales the step so that the target lies exactly drop below the eye: with drop 2800 and a
        // step falling 50, the target is 56 steps away.
        target = eye + step * (-(drop / step.z));
    }
    // Inside the grid is inside the level, whatever the cell's height (see the march above).
    float c = 0.0f;
    return GetGroundHeight(target.x, target.y, true, c, nullptr);
}

// The gate for the player's moves: checks the input, fits the altitude, aims, tests the result and
// only then sets the destination. Eye and target are copies, so they can be altered freely before
// the move is accepted.
bool v3CamPlay::TrySetDestination(mmPnt3<float> eye, mmPnt3<float> target, bool targetChanged)
{
    if (!v3IsFinite(eye) || !v3IsFinite(target))
        return false;
    if (!targetChanged)
        targetChanged = Differs(target, m_camera.target);
    const bool eyeMoved = Differs(eye, m_camera.position);
    float cell = 0.0f, g = 0.0f;
    const bool inside = GetGroundHeight(eye.x, eye.y, false, cell, &g);
    // Outside the grid no ground is known, so one is assumed m_height below the eye; the band test
    // further down then tests m_height itself.
    if (!inside)
        g = eye.z - m_height;
    const float heightBefore = m_height;
    bool ok = true;
    // Inside the grid stands for a known ground, whatever the cell's height (a flat level lies at 0;
    // see AimTarget).
    if (eyeMoved && inside)
        ok = AdjustAltitude(eye.z, cell, g, targetChanged);
    // The tilt depends on the height, so a changed height calls for a new aim even when the target
    // was not moved.
    if (ok && (targetChanged || m_height != heightBefore))
        ok = AimTarget(eye, target);
    // The eye must lie within the altitude band over the ground and not below the point it looks
    // at.
    if (ok)
        ok = !(eye.z > g + AltitudeMax) && !(eye.z < g + AltitudeMin) && !(eye.z < target.z) && m_height > 0.0f;
    if (ok)
        ok = SetDestination(eye, target);
    if (!ok)
        m_height = heightBefore; // a refused move leaves the camera as it was
    return ok;
}

void v3CamPlay::MoveSide(float d)
{
    if (locked)
        return;
    const mmPnt3<float> step = Flat(Left()) * (d * TranslationFactor);
    TrySetDestination(m_destination.position + step, m_destination.target + step, false);
}

void v3CamPlay::MoveForward(float d)
{
    if (locked)
        return;
    const mmPnt3<float> step = Flat(Forward()) * (d * TranslationFactor);
    TrySetDestination(m_destination.position + step, m_destination.target + step, false);
}

bool v3CamPlay::RotateH(float d)
{
    if (locked)
        return true;
    const float angle = -(d * RotationFactor * 0.001f);
    // The eye circles the look-at point, which stays in place. A true result while locked does not
    // mean that the view turned.
    return TrySetDestination(v3TurnAboutZ(m_destination.position, m_destination.target, angle), m_destination.target,
                             false);
}

void v3CamPlay::Zoom(float d)
{
    if (locked)
        return;
    // At either end of the band, zooming further out of it is ignored before any work is done.
    if ((m_height == AltitudeMin && d > 0.0f) || (m_height == AltitudeMax && d < 0.0f))
        return;
    const mmPnt3<float> before = m_destination.target;
    mmPnt3<float> m = Forward() * (d * ZoomFactor);
    const float left = (m_destination.position + m - m_destination.target).Length();
    if (left < m_camera.nearDist)
        m = mmNormalize(m) * left;
    const mmPnt3<float> eye = m_destination.position + m;
    const float h = m_height + m.z;
    // A step that would leave the band is dropped, not shortened.
    if (h < AltitudeMin || h > AltitudeMax || !std::isfinite(h))
        return;
    // The new height goes in for the move to aim with; a refused move takes the old one back.
    const float heightBefore = m_height;
    m_height = h;
    if (!TrySetDestination(eye, m_destination.target, m.z != 0.0f))
    {
        // TrySetDestination restores only the height it found on entry, which is already the new
        // one here, so the old height must be put back by hand.
        m_height = heightBefore;
        return;
    }
    // Shift the view back so that the look-at point stays where it was before the zoom.
    const mmPnt3<float> shift(before.x - m_destination.target.x, before.y - m_destination.target.y, 0.0f);
    TrySetDestination(m_destination.position + shift, m_destination.target + shift, false);
}

int32_t v3CamPlay::NextNoise()
{
    m_noiseSeed = m_noiseSeed * 214013u + 2531011u;
    // Yields 0 to 32767, the range that UpdatePlay divides by.
    return static_cast<int32_t>((m_noiseSeed >> 16) & 0x7FFFu);
}

void v3CamPlay::UpdatePlay(const cglSFrameInfo& frame)
{
    // Kept because StartShake gets no frame and still needs the game time to start from.
    m_gameTime = frame.simulatedTime;
    if (m_shaking)
    {
        const float t = frame.simulatedTime - m_shakeStart;
        const float r = 1.0f + 0.3f * static_cast<float>(NextNoise()) / 32767.0f;
        // A sine whose strength falls in a straight line to 0 over the duration: half is left at
        // 0.75 s of 1.5 s. The noise makes each frame 1 to 1.3 times as strong, and a temporal
        // speed of 1 gives about 8 swings a second.
        const float f = r * (ExplodeDuration - t) * m_shakeAmplitude / ExplodeDuration *
                        std::sin(t * ExplodeTemporalSpeed * 50.0f);
        mmPnt3<float> offset(0.0f, 0.0f, 0.0f);
        if (ExplodeHorizontal)
            offset = Left() * f;
        if (ExplodeVertical)
        {
            const mmPnt3<float> v = m_destination.GetViewDirection();
            mmPnt3<float> side, up;
            mmPnt3<float>::Cross(side, m_destination.up, v);
            mmPnt3<float>::Cross(up, v, mmNormalize(side));
            offset = up * f;
        }
        if (v3IsFinite(offset))
        {
            // Eye and target get the same offset, so the view direction holds. Only the displayed
            // view is shaken; the destination stays where the player put it.
            m_camera.position = m_camera.position + offset;
            m_camera.target = m_camera.target + offset;
        }
        if (t > ExplodeDuration || !std::isfinite(t))
        {
            m_shaking = false;
            m_shakeStart = 0.0f;
            m_shakeAmplitude = 0.0f;
        }
    }
    v3Camera::Update(frame);
}

void v3CamPlay::Update(const cglSFrameInfo& frame)
{
    UpdatePlay(frame);
}

void v3CamPlay::Reset()
{
    m_shaking = false;
    m_shakeStart = 0.0f;
}

void v3CamPlay::s_OnExplosion(uint32_t uid, void* context)
{
    // The context must be the v3CamPlay pointer itself, since the cast from void* is unchecked;
    // null is ignored.
    auto* camera = static_cast<v3CamPlay*>(context);
    sbSPosition pose;
    if (camera && s_GetEntityPose(uid, pose))
        camera->StartShake(pose.position);
}

bool v3CamPlay::StartShake(const mmPnt3<float>& where)
{
    const float distance = (m_camera.position - where).Length();
    // The strength falls with the distance from the displayed eye: a factor of 20 at 10000 units
    // gives 10. A distance of 0 is refused below. A new explosion replaces the running shake, even
    // a stronger one.
    const float amplitude = ExplodeAmplitudeFactor * 5000.0f / distance;
    if (!(distance > 0.0f) || !std::isfinite(amplitude))
        return false;
    m_shakeAmplitude = amplitude;
    m_shakeStart = m_gameTime;
    m_shaking = true;
    return true;
}

void v3CamPlay::OnActivated()
{
    float cell = 0.0f, picked = 0.0f;
    const mmPnt3<float> eye = m_destination.position;
    // The height is measured again from the ground under the destination, then the view is aimed
    // with it. Outside the grid the former height stays.
    if (GetGroundHeight(eye.x, eye.y, false, cell, &picked))
        m_height = std::min(eye.z - picked, AltitudeMax - 0.001f);
    mmPnt3<float> target = m_destination.target;
    AimTarget(eye, target);
    SetDestination(eye, target);
}

bool v3CamPlay::SerializePlay(kxStreamIO& stream)
{
    uint8_t version = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, PLAY_BLOCK_VERSION, &version) &&
           SerializeDev(stream) && wbSerializeTag(stream, wbTAG_END);
}

bool v3CamPlay::Serialize(kxStreamIO& stream, uint32_t)
{
    return SerializePlay(stream);
}

// Sets the view as asked, measures the height under the new eye and then lets TrySetDestination
// fit and aim it. The height must come in between, because both the tilt and the band test use it.
// If the fitting is refused, the plain placement remains.
void v3CamPlay::Place(const mmPnt3<float>& eye, const mmPnt3<float>& target)
{
    if (!SetDestination(eye, target))
        return;
    float cell = 0.0f, picked = 0.0f;
    if (GetGroundHeight(eye.x, eye.y, false, cell, &picked))
        m_height = std::min(eye.z - picked, AltitudeMax - 0.001f);
    TrySetDestination(eye, target, false);
}

mmPnt3<float> v3CamPlay::TiltDirection(float heading) const
{
    const float a = GetDirectionAngle(0.0f);
    // Heading 0 looks along -y and down; 45 degrees gives (0, -0.71, -0.71) before the turn about
    // z.
    const mmPnt3<float> d = mmNormalize(mmPnt3<float>(0.0f, -1.0f, -1.0f / std::tan(a)));
    return v3TurnAboutZ(d, mmPnt3<float>(0.0f, 0.0f, 0.0f), heading);
}

void v3CamPlay::MoveToPointOriented(float x, float y, float distance, float heading)
{
    float c = 0.0f;
    if (!GetGroundHeight(x, y, true, c, nullptr))
        return;
    const mmPnt3<float> target(x, y, c);
    // The eye is set back from the ground point against the view direction, so it looks at that
    // point from the given distance.
    Place(target - TiltDirection(heading) * distance, target);
}

void v3CamPlay::MoveToPoint(float x, float y)
{
    const mmPnt3<float> d = m_camera.GetViewDirection();
    float c = 0.0f;
    if (!GetGroundHeight(x, y, true, c, nullptr))
        return;
    const float a = GetDirectionAngle(0.0f);
    mmPnt3<float> target(x, y, c);
    // Keeps the displayed view direction and backs off along it far enough to stand m_height above
    // the point: 5000 at 45 degrees makes about 7071.
    const mmPnt3<float> eye = target - d * (m_height / std::cos(a));
    float under = 0.0f;
    if (!GetGroundHeight(eye.x, eye.y, true, under, nullptr) && eye.z > AltitudeMax)
        target.z = c - (eye.z - m_height);
    Place(eye, target);
}

bool v3CamPlay::MoveToEntity(uint32_t uid)
{
    sbSPosition pose;
    if (!s_GetEntityPose(uid, pose))
        return false;
    MoveToPoint(pose.position.x, pose.position.y);
    return true;
}

void v3CamPlay::MoveToEntityWithOrientation(uint32_t uid, float distance)
{
    sbSPosition pose;
    if (s_GetEntityPose(uid, pose))
        MoveToPointOriented(pose.position.x, pose.position.y, distance, pose.rotation.z);
}

void v3CamPlay::GoToEntity(uint32_t uid)
{
    sbSPosition pose;
    // The target starts a single unit from the eye and gives only the heading; the aim in Place
    // carries it on to the ground.
    if (s_GetEntityPose(uid, pose))
        Place(pose.position, pose.position + TiltDirection(pose.rotation.z));
}

void v3CamPlay::TeleportToEntity(uint32_t uid)
{
    sbSPosition pose;
    if (!s_GetEntityPose(uid, pose))
        return;
    Place(pose.position, pose.position + TiltDirection(pose.rotation.z));
    // Place only sets the destination, so the snap is what skips the glide.
    SnapToDestination();
}
