#pragma once
// The motion event handler "Particle": the keys of an animation's particle track restart a particle
// system of the actor's scene, named in the key's text ("Restart <name>", the name in double quotes
// when it holds blanks).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Motion/motSeqEventHandler.h"
#include "KXLIB/Motion/motSeqEventKey.h"

class sgIGraphHost;

struct sysEventKey : motSeqEventKey
{
    int32_t type = 0; // 1 restart; 0 none
    kxString name;
};

class sysEventHandler : public motSeqEventHandler
{
public:
    sysEventHandler(); // named "Particle"; no graph

    // A key of the event text (const kxString*). A first word other than "Restart" (any case) makes a
    // key that does nothing and reports "unknown particle event type".
    motSeqEventKey* CreateKey(const void* record) override;
    void OnEvents(sgActor* actor, const kxVector<motSeqEventKey*>& keys) override;

    void SetGraphEngine(sgIGraphHost* graph) { m_graph = graph; } // not owned; null: nothing restarts

private:
    sgIGraphHost* m_graph = nullptr;
};
