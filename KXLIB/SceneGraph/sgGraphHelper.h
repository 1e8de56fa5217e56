#pragma once
// The services a scene's motion and display need beside its graph engine: it registers the actors'
// link-constraint handler with the engine-wide motion sequence manager, owns a scene timer (the first
// helper's timer is the global scene timer that particles and motions read, until that helper goes),
// and hands the performance-view switches of the display to every mesh of the scene. One helper per
// engine, made after it and destroyed before it (main thread).
//
// The unit also holds the graphics engine's frame capture (CaptureFrame), which a helper hands to
// the engine when it is made.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Graph3D/Shader/shdModifyPlugin.h"
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>

class mgEngineDx;
class motSeqEventHandler;
class sgGraphEngine;
class sgTimer;

// The answer of CaptureFrame when the image could not be written to its file.
constexpr pl3DResult sgERR_CAPTURE_SAVE = static_cast<pl3DResult>(0x80004005u);

// Does the engine's pending capture (mgEngineDx::EndFrame calls it while the capture mode is not 0):
// copies its capture rectangle, clamped to the back buffer, into an image, rows as they are (the
// back buffer keeps the top row first), converted to R8G8B8 (format 9); mode 1 saves it to the
// capture file (the type follows the name's extension; written beside the file and renamed, so a
// failed write keeps an older file), any other mode appends it to the captured frames. An empty
// rectangle gives an image of zero size. The mode is 0 afterwards, whatever happened.
// pl3D_OK; the device's error when the back buffer cannot be had or locked (nothing captured);
// sgERR_CAPTURE_SAVE when the file cannot be written, reported on 0x80000020; pl3DERR_INVALIDCALL
// without an engine or a device.
pl3DResult CaptureFrame(mgEngineDx* engine);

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
    // manager) and makes the scene timer, global when there is none yet. Makes CaptureFrame the
    // graphics engine's capture routine.
    explicit sgGraphHelper(sgGraphEngine* engine);
    ~sgGraphHelper(); // the global scene timer is cleared when it is this helper's
    sgGraphHelper(const sgGraphHelper&) = delete;
    sgGraphHelper& operator=(const sgGraphHelper&) = delete;

    // A further event handler ("Sound", "Particle") for the same manager, which takes it; without a
    // manager it is destroyed. False then. The helper owns the handler from the call on.
    bool RegisterEventHandler(motSeqEventHandler* handler);
    bool RegisterSequenceHandler(motSeqEventHandler* handler) { return RegisterEventHandler(handler); }

    // Every mesh of the graph gets the switch (kinds 6, 7, 9 and 10), in collection order.
    void SetPerfViewEnable(bool on);
    void SetPerfViewLimitBatchSize(int32_t triangles);
    void SetPerfViewOptimalTexture(bool on);
    void SetPerfViewDeltaTexture(bool on);

    sgTimer* GetTimer() const { return m_timer.get(); }

private:
    void Broadcast(const shdModifyPlugin& record);

    sgGraphEngine* m_engine; // not owned
    kxHeapOwner<sgTimer> m_timer; // on the default heap
};
