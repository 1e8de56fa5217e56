#pragma once
// One animation of an actor (a walk, a climb, a hose attack) as the engine plays it: made from a motion
// file, it holds one controller per animated thing keyed by the thing's name, the motion's event
// sequence, its frame range and its playback rate. Motions are shared by every actor that plays them;
// only their time, blend lists and flags change while playing, and an actor re-times a motion before
// it evaluates it.
//
// Times: milliseconds (the game and the play lists), motion frames (ms x rate x 0.001, 30 frames per
// second unless set), ticks inside the tracks (160 a frame).
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Motion/motController.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class motMotionData;
class motNodeController;
class motSequence;
class sgActor;

class motActorMotion
{
public:
    static constexpr float TICKS_PER_FRAME = 160.0f;
    static constexpr float DEFAULT_RATE = 30.0f; // frames per second
    static constexpr const char* ROOT_BONE = "Bip01";

    motActorMotion();
    virtual ~motActorMotion();
    motActorMotion(const motActorMotion&) = delete;
    motActorMotion& operator=(const motActorMotion&) = delete;

    // Reads the motion file through the file layer and builds the controllers and the sequence. False,
    // reported on -4 as "motion file<%s> not found", when it cannot be opened (the motion is
    // unchanged); a damaged file keeps what could be read. The name becomes the file title.
    bool Load(const kxString& path);
    // Builds from an image already read (the load's second half); true. Node ranges that leave their
    // key pools are cut at the pools' ends, reported once.
    bool Build(const motMotionData& data);

    // Every controller evaluated at its time, with its blend sources.
    void Eval();
    // Current frame = rate x ms x 0.001, written into every controller; the controller count.
    int32_t SetTime(float ms);
    float MsToFrame(float ms) const { return m_rate * ms * 0.001f; }
    float GetStartMs() const { return m_startFrame / m_rate * 1000.0f; }
    float GetEndMs() const { return m_endFrame / m_rate * 1000.0f; } // the length the play lists use
    float GetLastFrame() const { return m_endFrame - 1.0f > m_startFrame ? m_endFrame - 1.0f : m_startFrame; }
    float GetLastFrameMs() const { return GetLastFrame() / m_rate * 1000.0f; }
    // End frame x 1000 / 30: a fixed 30 frames per second, whatever the playback rate.
    float GetDurationMs() const { return m_endFrame * 33.333332f; }
    float GetCurrentFrame() const { return m_currentFrame; }
    float GetStartFrame() const { return m_startFrame; }
    float GetEndFrame() const { return m_endFrame; } // FLT_MAX for a loaded motion without controllers
    float GetFrameRate() const { return m_rate; }
    // Frames per second (the game sets 30 x its speed factor); a rate not above 0 gives 30.
    void SetFrameRate(float framesPerSecond) { m_rate = framesPerSecond > 0.0f ? framesPerSecond : DEFAULT_RATE; }
    // The out-of-range mode of every controller's tracks (bones and visibility follow it).
    void SetLoopMode(int32_t mode);
    // Set: the root bone stays in place and out of blending; its travel moves the entity instead.
    void SetRootInPlace(bool on) { m_rootInPlace = on; }
    bool IsRootInPlace() const { return m_rootInPlace; }
    const kxString& GetName() const { return m_name; }

    uint32_t GetControllerCount() const { return static_cast<uint32_t>(m_controllers.size()); }
    // Out of range: reported on -4, an empty pointer.
    const std::shared_ptr<motController>& GetController(uint32_t index) const;
    uint32_t GetNodeNameCount() const { return static_cast<uint32_t>(m_nodeNames.size()); }
    // The extra objects the link constraints refer to; out of range: reported on -4, an empty name.
    const kxString& GetNodeName(uint32_t index) const;
    motSequence* GetSequence() const { return m_sequence.get(); }

    void ClearBlend();
    // Each controller gets as blend source the first controller of other of its kind and name (names
    // without case), at other's frame for otherMs, with the weight.
    void AddBlend(const motActorMotion& other, float otherMs, float weight);
    // The events of the frames after fromMs up to and including toMs, handed to their handlers with the
    // actor (motSeqTrack::Eval).
    void RunSequence(sgActor* actor, float fromMs, float toMs);
    // The named node's transform at ms (blend sources included) into out; identity without such a node.
    void EvalNode(mmMatrix44& out, const char* node, float ms);

    // Simulation views (const, nothing re-timed): the named node's transform at a frame with its
    // tracks clamped at their ends, identity without such a node; the root bone's translation.
    void EvalNodeAtFrame(mmMatrix44& out, const char* node, float frame) const;
    mmPnt3<float> GetRootTranslationAtFrame(float frame) const;
    bool HasNode(const char* node) const { return FindNode(node) != nullptr; }

private:
    motNodeController* FindNode(const char* node) const;

    std::shared_ptr<motController> m_null;
    kxVector<std::shared_ptr<motController>> m_controllers;
    kxHeapOwner<motSequence> m_sequence; // on the default heap, made by Load when the motion has events
    kxVector<kxString> m_nodeNames;
    kxString m_emptyName;
    float m_startFrame = 0.0f;
    float m_endFrame = 0.0f;
    float m_currentFrame = 0.0f;
    float m_rate = DEFAULT_RATE;
    bool m_rootInPlace = false;
    kxString m_name;
};
