#pragma once
// The motion event handler "Sound": the keys of an animation's sound track name labels of the sound
// database; when an actor passes one, the sound plays, and a 3D sound is placed at the actor (world
// position x the position scale) with the volume and distances of its element.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Motion/motSeqEventHandler.h"
#include "KXLIB/Motion/motSeqEventKey.h"

class msSoundEngine;

struct sndEventKey : motSeqEventKey
{
    kxString label;
    bool use3D = false; // the element's USE_3D when the key was made
};

class sndEventHandler : public motSeqEventHandler
{
public:
    sndEventHandler(); // named "Sound"; no engine; scale 1

    // A key of the event text (const kxString*): its label, 3D as its element says (false without one).
    motSeqEventKey* CreateKey(const void* record) override;
    void OnEvents(sgActor* actor, const kxVector<motSeqEventKey*>& keys) override;

    // Not owned; used only while it is the process-wide engine (a deleted engine is never called).
    void SetSoundEngine(msSoundEngine* engine) { m_engine = engine; }
    void SetPositionScale(float scale) { m_scale = scale; }
    float GetPositionScale() const { return m_scale; }

private:
    msSoundEngine* Engine() const;

    msSoundEngine* m_engine = nullptr;
    float m_scale = 1.0f;
};
