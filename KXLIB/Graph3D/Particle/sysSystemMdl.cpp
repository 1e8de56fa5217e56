/*
 * Runs one particle system: it sizes a fixed array from the stored settings, gives birth in dead
 * entries, moves the living and queues them for drawing. Init must come first, as it makes the
 * array and the facing renderer; then Advance takes the emitter's matrix and feeds limited time to
 * Update, and Render queues the result. Velocity is not stored but is position minus previous, so
 * code that sets one must mind the other. A change of the array's size is followed by
 * OnParticlesResized.
 */
#include "KXLIB/Graph3D/Particle/sysSystemMdl.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Particle/sysSystemMdlCB.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Frames of stepping kept at most by Update: Advance never hands more than 8 at a time; a direct
// caller with a huge or invalid time must not spin for ever.
constexpr float kMAX_PENDING_MS = 600.0f * sysFRAME_MS;

// A shader name found in a particle file may only name a file beside it or in one folder below it.
bool IsPlainName(const kxString& name)
{
    const char* text = name.GetText();
    if (!text)
        return true;
    if (text[0] == '/' || text[0] == '\\' || std::strchr(text, ':') || std::strstr(text, ".."))
        return false;
    // One folder is allowed: "fx/smoke" passes, "a/fx/smoke" does not. A null name counts as
    // plain.
    int separators = 0;
    for (const char* c = text; *c; ++c)
        separators += (*c == '/' || *c == '\\');
    return separators <= 1;
}

// Emission window in frames: at least one, so that rates never divide by zero.
uint32_t Window(uint32_t start, uint32_t stop) { return stop > start ? stop - start : 1u; }
} // namespace

kxRandom& sysSystemMdl::s_Random()
{
    // The fixed seed gives the same sequence on each run, so adding, removing or reordering draws
    // changes the effects that follow.
    static kxRandom random(1);
    return random;
}

sysSystemMdl::sysSystemMdl()
{
    m_cameraBasis.SetIdentity();
    m_world.SetIdentity();
    m_emitterAxis = mmPnt3<float>(0.0f, 0.0f, 1.0f);
}

sysSystemMdl::~sysSystemMdl() = default;

bool sysSystemMdl::Serialize(kxStreamIO& stream)
{
    // Moves the fields in file order, in the stream's direction. False is returned only when the
    // version cannot be moved; a block that ends early still returns true. The version tests let
    // older files load: the direction is present from 103, the one-shot group from 102 and the
    // last three fields from 104.
    uint32_t version = kVERSION;
    if (!stream.Move(version))
        return false;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!stream.MoveText(m_name, kMAX_NAME, "sysSystemMdl name") || !stream.Move(m_useRate) ||
        !stream.Move(m_birthTotal) || !stream.Move(m_birthRate) || !stream.Move(m_speed) ||
        !stream.Move(m_speedVariation))
        return true;
    if (version >= 103 && (!stream.Move(m_useDirection) || !m_direction.Serialize(stream)))
        return true;
    if (!stream.Move(m_emitStart) || !stream.Move(m_emitStop) || !stream.Move(m_displayUntil) ||
        !stream.Move(m_life) || !stream.Move(m_lifeVariation) || !stream.Move(m_size) ||
        !stream.Move(m_sizeVariation) || !stream.Move(m_spinTime) || !stream.Move(m_spinVariation) ||
        !stream.Move(m_phase) || !stream.Move(m_phaseVariation) || !stream.Move(m_growFor) ||
        !stream.Move(m_fadeFor))
        return true;
    // Holds the list's size when writing; reading replaces it, and it is checked before the list
    // is resized to it.
    uint32_t count = uint32_t(m_nameList.size());
    if (!stream.Move(count))
        return true;
    if (reading)
    {
        // Each stored name takes at least five bytes; a count the stream cannot hold stops the read.
        if (count > kMAX_NAMES || !stream.CanRead(5, count, "sysSystemMdl name list"))
            return true;
        m_nameList.resize(count);
    }
    for (kxString& name : m_nameList)
        if (!stream.MoveText(name, kMAX_NAME, "sysSystemMdl force name"))
            return true;
    if (version >= 102 && (!stream.Move(m_reserved) || !stream.Move(m_oneShot) || !stream.Move(m_alwaysUpdate)))
        return true;
    if (version >= 104)
        (void)(stream.Move(m_mirrorFlag) && stream.Move(m_fireBlend) && stream.Move(m_shape));
    return true;
}

uint32_t sysSystemMdl::MaxParticles() const
{
    // Computes how many particles can be alive at once, which fixes the array's size. With a rate
    // it is the longest life times the rate: life 60, variation 10 and rate 2 give 140.
    const uint64_t life = uint64_t(m_life) + m_lifeVariation;
    uint64_t sum = 0;
    if (m_useRate)
        sum = life * m_birthRate; // whole frames times a whole rate: the ceiling is exact
    else
    {
        const int64_t window = Window(m_emitStart, m_emitStop);
        const int64_t cycle = std::max<uint32_t>(m_displayUntil, 1u);
        const int64_t stop = m_emitStop;
        // Looks back from the moment the last particle of a window can still live. Window 20 ..
        // 30, cycle 40, life 60 and total 50: t = 90, so two whole cycles add 100 and leave t =
        // 10; that covers the window of 10 frames and adds 50 more, 150 in all.
        int64_t t = int64_t(life) + stop;
        // Every cycle whose clock lies beyond the window's end adds the whole total: counted at once.
        if (t > stop)
        {
            const int64_t whole = (t - stop + cycle - 1) / cycle;
            sum = uint64_t(whole) * m_birthTotal;
            t -= whole * cycle;
        }
        // The rest add a share of the total each (at least one particle per step while t >= window,
        // so the walk ends at the cap when the total is not 0).
        while (m_birthTotal != 0 && t >= window && sum <= kMAX_PARTICLES)
        {
            sum += uint64_t(double(t) / double(window) * double(m_birthTotal));
            t -= cycle;
        }
    }
    if (sum > kMAX_PARTICLES)
    {
        kxERROR(kxERR_TRACE, "particle system <%s> needs %llu particles: cut to %u", m_name.GetText(),
                static_cast<unsigned long long>(sum), kMAX_PARTICLES);
        return kMAX_PARTICLES;
    }
    return uint32_t(sum);
}

void sysSystemMdl::KillAll()
{
    for (sysParticle& p : m_particles)
        p.Kill();
}

void sysSystemMdl::Init(const kxString& directory)
{
    const uint32_t count = MaxParticles();
    // Until the first Advance the emitter stands at the origin with no rotation.
    m_world.SetIdentity();
    m_emitterPosition = mmPnt3<float>();
    m_facingRender.reset();
    if (m_name.GetLength() == 0)
        ; // no particle shader: nothing to draw with
    else if (IsPlainName(m_name))
    {
        kxString path(directory);
        if (path.GetLength() != 0)
            path += "/";
        path.Append(m_name);
        m_facingRender = std::make_unique<sysFacingRender>(path, m_fireBlend != 0, false);
    }
    else
        kxERROR(kxERR_STREAM, "particle shader name <%s> is not a plain file name: the system is not drawn",
                m_name.GetText());
    // Default particles are dead, so each entry is free for a birth.
    m_particles.assign(count, sysParticle());
    OnParticlesResized();
    // A one-shot system emits nothing until Start is called.
    if (m_oneShot)
        m_emitting = 0;
    else
    {
        m_emitting = 1;
        m_finished = 0;
        m_birthAccumulator = 0.0f;
        m_cycleTime = 0.0f;
    }
}

void sysSystemMdl::Start(uint32_t startFrame)
{
    // Living particles carry on. Clearing m_finished matters, as Advance and Render return at once
    // while it is set.
    m_emitting = 1;
    m_finished = 0;
    m_birthAccumulator = 0.0f;
    m_cycleTime = float(startFrame);
}

void sysSystemMdl::SetBirthTotal(uint32_t total)
{
    if (total == m_birthTotal)
        return;
    // The total must be set before MaxParticles reads it. Clearing first makes resize fill the
    // array with dead particles instead of keeping old ones.
    m_birthTotal = total;
    m_particles.clear();
    m_particles.resize(MaxParticles());
    OnParticlesResized();
}

void sysSystemMdl::SetAlphaTest(bool on)
{
    if (m_facingRender)
        m_facingRender->SetAlphaTest(on);
}

void sysSystemMdl::InitParticle(uint32_t index)
{
    // Sets everything but position and previous; a derived class calls this first and then places
    // the particle, as sysSprayMdl does. Times are in frames, so a life of 50 gives an ageStep of
    // 0.02.
    sysParticle& p = m_particles[index];
    const float life = s_Draw() * float(m_lifeVariation) + float(m_life);
    p.age = 0.0f;
    // Life 0: dead after its first frame, with no division by zero.
    p.ageStep = life > 0.0f ? 1.0f / life : 1.0f;
    // The variation is a share of the size: size 10 with 0.2 gives 8 .. 12. For the phase and the
    // spin time below it is an absolute amount.
    p.size = m_size + (s_Draw() - 0.5f) * 2.0f * m_sizeVariation * m_size;
    p.rotation = m_phase + (s_Draw() - 0.5f) * 2.0f * m_phaseVariation;
    p.mirrored = uint8_t(~s_Random().Next() & 1);
    const float spin = m_spinTime + (s_Draw() - 0.5f) * 2.0f * m_spinVariation;
    // The spin time is the frames for one full turn: 60 gives about 0.105 radians per frame. Below
    // 1 there is no spin.
    p.spinRate = m_spinTime >= 1.0f ? 6.2831855f / spin : 0.0f;
    if (m_growFor != 0.0f)
    {
        p.currentSize = 0.0f;
        // Frames become a share of this particle's own life: growing for 10 frames of 50 gives
        // 0.2.
        p.growFraction = life > 0.0f ? m_growFor / life : 1.0f;
    }
    else
    {
        p.growFraction = 0.0f;
        p.currentSize = p.size;
    }
    p.fadeFraction = m_fadeFor != 0.0f ? (life > 0.0f ? m_fadeFor / life : 1.0f) : 0.0f;
}

void sysSystemMdl::Advance(float elapsedMs, const mmMatrix44& world)
{
    if (m_finished)
        return;
    m_world = world;
    m_dirty = 1;
    // Row 3 of the matrix is the translation and row 2 the z axis.
    m_emitterPosition = mmPnt3<float>(world.m[3][0], world.m[3][1], world.m[3][2]);
    m_emitterAxis = mmNormalize(mmPnt3<float>(world.m[2][0], world.m[2][1], world.m[2][2]));

    // The time from the start of a cycle until its last particle can be gone.
    const float longest = float(double(m_emitStop) + m_life + m_lifeVariation) * sysFRAME_MS;
    if (m_lag > longest)
    {
        if (m_oneShot)
            m_emitting = 0;
        else
            KillAll();
    }
    const float chunk = (m_stepMode ? 8.0f : 4.0f) * sysFRAME_MS;
    // Time beyond the chunk is dropped, not caught up: outside step mode 100 ms counts as about
    // 66.7 ms, four frames. Negative time counts as 0.
    m_lag = std::min(longest, m_lag + std::max(0.0f, std::min(elapsedMs, chunk)));
    while (m_lag > 0.0f)
    {
        const float step = std::max(0.0f, std::min(m_lag, chunk));
        m_lag -= step;
        Update(step);
    }
    m_lag = 0.0f;
}

void sysSystemMdl::Update(float elapsedMs)
{
    if (!(elapsedMs >= 0.0f)) // negative or not a number
        elapsedMs = 0.0f;
    if (!m_forces.empty() && m_forces[0])
        m_forces[0]->m_time += elapsedMs;
    const float frames = elapsedMs * sysMS_TO_FRAMES;
    // The particles move in whole frames only; what is left over waits here for the next call.
    m_stepAccumulator = std::min(m_stepAccumulator + elapsedMs, kMAX_PENDING_MS);
    m_cycleTime += frames;

    // Tested before the clock wraps below, or a one-shot system could slip into a second cycle.
    if (m_cycleTime > float(m_emitStop) && m_oneShot)
        m_emitting = 0;
    if (m_cycleTime >= float(m_displayUntil))
        m_cycleTime = 0.0f;
    float amount = 0.0f;
    if (m_cycleTime <= float(m_emitStop) && m_emitting)
    {
        const float rate =
            m_useRate ? float(m_birthRate) : float(m_birthTotal) / float(Window(m_emitStart, m_emitStop));
        amount = rate * sysRenderCtrl::s_Get().GetQuantity() * std::max(0.0f, m_scaleValue);
        // Outside step mode the amount covers the whole call: rate 3 over about 33.3 ms, two
        // frames, adds 6. In step mode it is the amount for one frame and is added again after
        // each step.
        if (!m_stepMode)
            amount *= frames;
        m_birthAccumulator += amount;
    }
    if (m_callback)
        m_callback->OnUpdate(*this);

    const bool collideNow = m_collide && !m_planes.empty() && sysRenderCtrl::s_Get().GetCollision();
    const uint32_t count = uint32_t(m_particles.size());
    // The forces do not change during the call: a newborn's push (the forces applied from the
    // origin) is found at the first birth and reused.
    bool pushKnown = false;
    mmPnt3<float> push;
    while (m_stepAccumulator > sysFRAME_MS)
    {
        // Each particle's own step first, listing those that moved; then each force over the list
        // at once. A force moves only the particle it is given, so the positions are the same as
        // with the forces applied particle by particle.
        m_moved.clear();
        uint32_t deadCount = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            sysParticle& p = m_particles[i];
            // Age stops at 0.99, so a dead entry stays dead until InitParticle sets it to 0.
            p.age = std::min(p.age + p.ageStep, sysDEAD_AGE);
            if (p.age >= sysDEAD_AGE)
            {
                // Births reuse dead entries, one for each whole unit in the accumulator, and the
                // fraction is kept. With no dead entry the births wait. A newborn does not move in
                // this step.
                if (m_birthAccumulator >= 1.0f && m_emitting)
                {
                    InitParticle(i);
                    if (!pushKnown)
                    {
                        mmPnt3<float> unused;
                        for (sysForceMdl* force : m_forces)
                            force->Apply(push, unused);
                        pushKnown = true;
                    }
                    p.previous = p.previous + push * s_Draw();
                    m_birthAccumulator -= 1.0f;
                }
                else
                    ++deadCount;
                continue;
            }
            // With growFraction 0.25, age 0.1 gives 0.4 of the size; with fadeFraction 0.2, age
            // 0.9 gives half. Growing wins where the two overlap. A fraction of 0 never enters its
            // branch, so nothing is divided by 0.
            const float t = p.age;
            if (t < p.growFraction)
                p.currentSize = t / p.growFraction * p.size;
            else if (1.0f - p.fadeFraction < t)
                p.currentSize = (1.0f - t) / p.fadeFraction * p.size;
            else
                p.currentSize = p.size;
            p.rotation += p.spinRate;
            const mmPnt3<float> old = p.position;
            // Repeats the last frame's movement. The forces come afterwards and change the
            // velocity by moving the points.
            p.position = p.position + (p.position - p.previous);
            p.previous = old;
            m_moved.push_back(i);
        }
        if (!m_moved.empty())
            for (sysForceMdl* force : m_forces)
                force->ApplyMany(m_particles.data(), m_moved.data(), uint32_t(m_moved.size()));
        if (collideNow)
            for (sysParticle& p : m_particles)
            {
                if (p.IsDead())
                    continue;
                const float half = p.size * 0.5f;
                for (const mmPlane& plane : m_planes)
                {
                    // The distance has no sign, so both sides of the plane count. With half = 2, a
                    // particle 0.5 behind moves 2.5 along the normal and ends 2 in front. Setting
                    // previous to position stops it. Later planes test the corrected position.
                    const float e = std::fabs(mmPnt3<float>::Dot(plane.normal, p.position) - plane.distance);
                    if (e < half)
                    {
                        p.position = p.position + plane.normal * (half + e);
                        p.previous = p.position;
                    }
                }
            }
        m_stepAccumulator -= sysFRAME_MS;
        // With nothing alive and no more births the system rests until Start, or Init of a system
        // that is not one-shot, clears m_finished.
        if (deadCount == count && !m_emitting)
        {
            m_finished = 1;
            m_stepAccumulator = 0.0f;
        }
        if (m_stepMode)
            m_birthAccumulator += amount;
    }
}

void sysSystemMdl::Render(const uint32_t* passId)
{
    if (m_finished)
        return;
    // Advance sets m_dirty, so the camera basis is built once per advance, at the first pass other
    // than 8. Pass 8 uses the basis as it stands and leaves the flag set.
    if (m_dirty && *passId != 8)
    {
        m_renderFlags[0] = m_mirrorFlag;
        m_renderFlags[1] = m_liftFlag;
        m_renderFlags[2] = 1;
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        // The inverse of the view gives the camera's axes in world space; identity stands in
        // without an engine or an inverse.
        if (!engine || !m_cameraBasis.SetInverse(engine->GetViewMatrix()))
            m_cameraBasis.SetIdentity();
        m_dirty = 0;
    }
    if (!m_facingRender)
        return;
    m_facingRender->SetAlpha(m_alpha);
    m_facingRender->Queue(*passId, m_particles, m_renderFlags, m_cameraBasis);
}

void sysSystemMdl::ComputeBounds()
{
    // Finds the bounds by a trial run: each particle is born at once, lives one life with the
    // forces applied, and the box of the positions reached becomes a sphere. The array ends up
    // dead again, so call this before the system runs, not while particles are showing.
    KillAll();
    OnParticlesResized();
    const uint32_t count = uint32_t(m_particles.size());
    for (uint32_t i = 0; i < count; ++i)
        InitParticle(i);
    if (count == 0)
    {
        m_bounds = mmSphere();
        KillAll();
        OnParticlesResized();
        return;
    }
    mmPnt3<float> low = m_particles[0].position;
    mmPnt3<float> high = low;
    // Bounded work: a very long life is followed only for its first frames.
    const uint64_t maxFrames = std::max<uint64_t>(60, std::min<uint64_t>(6000, 8000000ull / count));
    for (uint64_t frame = 0; frame < maxFrames; ++frame)
    {
        uint32_t dead = 0;
        for (sysParticle& p : m_particles)
        {
            p.age = std::min(p.age + p.ageStep, sysDEAD_AGE);
            const mmPnt3<float> old = p.position;
            p.position = p.position + (p.position - p.previous);
            p.previous = old;
            for (sysForceMdl* force : m_forces)
                force->Apply(p.position, p.previous);
            dead += p.age >= sysDEAD_AGE;
            low = mmPnt3<float>(std::min(low.x, p.position.x), std::min(low.y, p.position.y),
                                std::min(low.z, p.position.z));
            high = mmPnt3<float>(std::max(high.x, p.position.x), std::max(high.y, p.position.y),
                                 std::max(high.z, p.position.z));
        }
        if (dead == count)
            break;
    }
    const mmPnt3<float> centre = (low + high) * 0.5f;
    m_bounds = mmSphere(centre, (centre - high).Length());
    KillAll();
    OnParticlesResized();
}

void sysSystemMdl::PushOut(mmPnt3<float>& point) const
{
    for (const mmPlane& plane : m_planes)
    {
        // Signed distance to the plane, with q the nearest point on it; the normal must have unit
        // length.
        const float along = mmPnt3<float>::Dot(plane.normal, point) - plane.distance;
        const mmPnt3<float> q = point - plane.normal * along;
        const mmPnt3<float> w = mmNormalize(point - q);
        // A point behind the plane or exactly on it is put 1 in front of it: at -3 along the
        // normal it ends at +1. Only the first such plane is handled, and a point in front of all
        // planes is left alone.
        if (!(mmPnt3<float>::Dot(plane.normal, w) >= 0.0f) || (point - q).SquaredLength() == 0.0f)
        {
            point = q + plane.normal;
            return;
        }
    }
}
