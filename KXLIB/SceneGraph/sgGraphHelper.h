#pragma once
// The services a scene's motion and display need beside its graph engine: it registers the actors'
// link-constraint handler with the engine-wide motion sequence manager, owns a scene timer (the first
// helper's timer is the global scene timer that particles and motions read, until that helper goes),
// and hands the performance-view switches of the display to every mesh of the scene. One helper per
// engine, made after it and destroyed before it (main thread).
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"

#include <cstdint>

class motSeqEventHandler;
class sgGraphEngine;
class sgTimer;

// Kind 3: the colour the world display tints the meshes of a pass with, and whether it is on.
class shdColorModifyPlugin : public shdModifyPlugin
{
public:
    shdColorModifyPlugin() : shdModifyPlugin(3) {}
    uint32_t m_color = 0xFF20C840; // B, G, R, A bytes
    uint8_t m_on = 1;
};

class sgGraphHelper
{
public:
    // Registers a link-constraint handler with the sequence manager (which owns it; none without a
    // manager) and makes the scene timer, global when there is none yet.
    explicit sgGraphHelper(sgGraphEngine* engine);
    ~sgGraphHelper(); // the global scene timer is cleared when it is this helper's
    sgGraphHelper(const sgGraphHelper&) = delete;
    sgGraphHelper& operator=(const sgGraphHelper&) = delete;

    // A further event handler ("Sound", "Particle") for the same manager, which takes it; without a
    // manager it is destroyed. False then.
    bool RegisterSequenceHandler(motSeqEventHandler* handler);

    // Every mesh of the graph gets the switch (kinds 6, 7, 9 and 10), in collection order.
    void SetPerfViewEnable(bool on);
    void SetPerfViewLimitBatchSize(int32_t triangles);
    void SetPerfViewOptimalTexture(bool on);
    void SetPerfViewDeltaTexture(bool on);

    sgTimer* GetTimer() const { return m_timer; }

private:
    void Broadcast(const shdModifyPlugin& record);

    sgGraphEngine* m_engine; // not owned
    sgTimer* m_timer;        // owned
};
