#pragma once
// The motions an actor plays: the game queues play entries, and every frame the actor hands the new
// time (ms); the list decides which entry is current, how far into it the actor is, which motion is
// fading out and with what weights the two mix, and writes that into its blend set.
//
// Cross-fades go from a frozen pose: the outgoing motion keeps the time it had when it was replaced and
// its weight falls linearly to 0 over the incoming entry's blend time. NO_BLEND as a blend time means
// "none given": a stop or skip then keeps the outgoing motion frozen until the next entry fades in
// over its own blend time. Only layer 0 plays; layer 1 keeps what is queued on it.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Motion/motBlendSet.h"
#include "KXLIB/Motion/motLayer.h"

#include <memory>

class motPlaylist
{
public:
    static const float NO_BLEND; // the largest float
    static constexpr int LAYERS = 2;

    explicit motPlaylist(float timeMs = 0.0f);

    void Queue(int layer, const motPlayEntry& entry);
    void Update(float timeMs);
    void Stop(int layer, float blendMs);
    void SkipToNext(int layer, float blendMs);
    void SetCycle(int32_t cycle) { m_cycle = cycle; }
    bool IsEmpty() const { return m_layers[0].IsEmpty(); }
    // The entry after it; after the last one (or from the end position) the end position, or with
    // cycling on the first entry.
    motLayer::Cursor Next(int layer, motLayer::Cursor entry);

    // The link-constraint node names of the motions of layer 0, in list order.
    uint32_t GetNodeNameCount();
    const kxString& GetNodeName(uint32_t index);
    // Writes the clocks and the blend set to the debugger output.
    void Dump();

    // The current entry's motion; null when there is none.
    const std::shared_ptr<motActorMotion>& GetCurrentMotion();
    motBlendSet& GetBlendSet() { return *m_blendSet; }
    motLayer& GetLayer(int layer) { return m_layers[layer]; }
    float GetTime() const { return m_time; }
    float GetCurrent() const { return m_current; }
    bool IsAdvanced() const { return m_advanced; }
    const std::shared_ptr<motActorMotion>& GetBlendOutMotion() const { return m_blendOut.motion; }
    float GetBlendOutMotionTime() const { return m_blendOut.motionTime; }

private:
    struct BlendOut
    {
        std::shared_ptr<motActorMotion> motion;
        float endTime = 0.0f;    // ms on the list's clock
        float duration = 0.0f;   // ms
        float motionTime = 0.0f; // ms, frozen
        int32_t playMode = 0;
    };

    motLayer::Cursor Advance(float& timeMs, motLayer::Cursor from);
    void SetBlendOut(const std::shared_ptr<motActorMotion>& motion, float endTime, float motionTime, int32_t mode,
                     float duration);
    bool ValidLayer(int layer) const;

    motLayer m_layers[LAYERS];
    float m_time;
    float m_previousCurrent = 0.0f;
    float m_current = 0.0f;
    int32_t m_cycle = 0;
    kxHeapOwner<motBlendSet> m_blendSet; // on the default heap
    BlendOut m_blendOut;
    std::shared_ptr<motActorMotion> m_null;
    kxString m_emptyName;
    bool m_advanced = false;
    bool m_updated = false;
};
