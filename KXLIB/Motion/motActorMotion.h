#pragma once
// One animation of an actor (a walk, a climb, a hose attack), made from a motion file and shared by
// every actor that plays it. This form keeps, per animated node, its position and rotation keys and
// evaluates them (linear positions, spherical rotations, values held outside the key range); it is
// enough to time a motion and to place its root bone ("Bip01"), which is what the simulation reads.
//
// Times: frames at the motion's playback rate (30 frames per second unless set), key times in ticks
// (160 a frame), and milliseconds.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class motActorMotion
{
public:
    static constexpr float TICKS_PER_FRAME = 160.0f;
    static constexpr float DEFAULT_RATE = 30.0f; // frames per second
    static constexpr const char* ROOT_BONE = "Bip01";

    motActorMotion() = default;
    virtual ~motActorMotion() = default;

    // Reads the motion file through the file layer. False, reported on channel -4 as
    // "motion file<%s> not found", when it cannot be opened (the motion is unchanged); a damaged file
    // keeps what could be read. The name becomes the file title.
    bool Load(const kxString& path);
    // Takes the nodes of an image already read (tools and tests); true.
    bool Build(const motMotionData& data);

    const kxString& GetName() const { return m_name; }
    float GetStartFrame() const { return m_startFrame; }
    float GetEndFrame() const { return m_endFrame; } // 0 for a motion without keys
    float GetStartMs() const { return m_startFrame / m_rate * 1000.0f; }
    float GetEndMs() const { return m_endFrame / m_rate * 1000.0f; } // the length the play lists use
    // End frame x 1000 / 30: a fixed 30 frames per second, whatever the playback rate.
    float GetDurationMs() const { return m_endFrame * 33.333332f; }
    float MsToFrame(float ms) const { return m_rate * ms * 0.001f; }
    float GetFrameRate() const { return m_rate; }
    void SetFrameRate(float framesPerSecond) { m_rate = framesPerSecond > 0.0f ? framesPerSecond : DEFAULT_RATE; }
    // Set: the root bone's travel moves the entity that plays the motion (root motion).
    void SetRootInPlace(bool on) { m_rootInPlace = on ? 1 : 0; }
    bool IsRootInPlace() const { return m_rootInPlace != 0; }

    // The local transform of the named node (case-insensitive) at a frame: rotation, then the
    // translation row. Identity when the motion has no such node.
    void EvalNodeAtFrame(mmMatrix44& out, const char* node, float frame) const;
    void EvalNode(mmMatrix44& out, const char* node, float ms) const { EvalNodeAtFrame(out, node, MsToFrame(ms)); }
    // The root bone's translation at a frame; zero without a root bone.
    mmPnt3<float> GetRootTranslationAtFrame(float frame) const;
    bool HasNode(const char* node) const;

private:
    struct Track
    {
        kxString name;
        kxVector<motVectorKey> positions;
        kxVector<motQuatKey> rotations;
    };
    const Track* FindTrack(const char* node) const;
    static mmPnt3<float> s_Translation(const Track& track, float ticks);

    kxString m_name;
    kxVector<Track> m_tracks;
    float m_startFrame = 0.0f;
    float m_endFrame = 0.0f;
    float m_rate = DEFAULT_RATE;
    uint8_t m_rootInPlace = 0;
};
