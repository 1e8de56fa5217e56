// Fuzz target: motion files (".anim") on untrusted bytes (mods ship motions): the file read, the
// controllers and sequences a motion builds from it, evaluated before, at the start and past the end,
// in every loop mode, blended with itself, and its events run.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/Motion/motSeqEventKey.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/Motion/motTrackRecord.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Takes every key and drops the events.
class Sink : public motSeqEventHandler
{
public:
    explicit Sink(const char* name) : motSeqEventHandler(name) {}
    motSeqEventKey* CreateKey(const void* record) override
    {
        (void)record;
        return new motSeqEventKey;
    }
    void OnEvents(sgActor*, const kxVector<motSeqEventKey*>& keys) override { seen += keys.size(); }
    size_t seen = 0;
};

// The engine's manager with a link-constraint and a sound handler, published once.
motSeqManager* Manager()
{
    static motSeqManager manager;
    static const bool registered = [] {
        manager.Register(new Sink("LinkConstraint"));
        manager.Register(new Sink("Sound"));
        motSeqManager::s_Set(&manager);
        return true;
    }();
    (void)registered;
    return &manager;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    (void)Manager();
    kxStreamBin stream;
    if (size)
        stream.CopyFrom(data, static_cast<uint32_t>(size), 0);
    stream.SetDirection(kxSTREAM_READ);
    motMotionData file;
    (void)file.Serialize(stream);
    motActorMotion motion;
    motion.Build(file);
    const float end = motion.GetEndFrame();
    for (int32_t mode : {1, 0, 2, 3, 4, 7})
    {
        motion.SetLoopMode(mode);
        for (float frame : {-1.0f, 0.0f, end + 1.0f, end * 0.5f})
        {
            motion.ClearBlend();
            motion.SetTime(frame * 1000.0f / motion.GetFrameRate());
            motion.AddBlend(motion, 10.0f, 0.5f);
            motion.Eval();
            for (uint32_t i = 0; i < motion.GetControllerCount(); ++i)
            {
                mmMatrix44 m;
                motion.GetController(i)->EvalTransform(m);
                (void)motion.GetController(i)->GetValue();
            }
        }
    }
    motion.RunSequence(nullptr, -1000.0f, 1e6f);
    mmMatrix44 root;
    motion.EvalNodeAtFrame(root, motActorMotion::ROOT_BONE, end);
    for (uint32_t i = 0; i < motion.GetNodeNameCount(); ++i)
        (void)motion.GetNodeName(i);
    // What was read writes back.
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    (void)file.Serialize(out);
    return 0;
}
