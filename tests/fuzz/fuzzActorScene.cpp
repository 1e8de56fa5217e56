// Fuzz target: an actor built from untrusted scene and motion bytes (mods ship both). The input is
// a u32 (little-endian) length, that many bytes of a scene file (".sg") and the rest a motion file
// (".anim"). The scene is built into an actor as if it lay beside the demo fireman, so that its
// records can name the fireman's valid side files (meshes, skins); the motion is played on it in
// place for 10 frames with its events (link constraints through the engine's handler), its root
// travel read, the actor hidden, shown and picked.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/Motion/motPlaylist.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgRoot.h"

#include "tests/fuzz/fuzzSilence.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
// The engine's sequence manager, with the link-constraint handler registered by a graph helper.
motSeqManager* Manager()
{
    static motSeqManager manager;
    static const bool registered = [] {
        motSeqManager::s_Set(&manager);
        return true;
    }();
    (void)registered;
    return &manager;
}

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = kxFuzzSilenceReports();
    (void)silenced;
    (void)Manager();
    if (size < 4 || size > (1u << 20))
        return 0;
    const size_t sceneBytes = std::min<size_t>(ReadU32(data), size - 4);
    const uint8_t* scene = data + 4;
    const uint8_t* anim = scene + sceneBytes;
    const size_t animBytes = size - 4 - sceneBytes;

    siGraph graph;
    {
        kxStreamBin stream;
        if (sceneBytes)
            stream.CopyFrom(scene, static_cast<uint32_t>(sceneBytes), 0);
        stream.SetDirection(kxSTREAM_READ);
        (void)graph.Serialize(stream, true);
    }
    motMotionData file;
    {
        kxStreamBin stream;
        if (animBytes)
            stream.CopyFrom(anim, static_cast<uint32_t>(animBytes), 0);
        stream.SetDirection(kxSTREAM_READ);
        (void)file.Serialize(stream);
    }
    {
        sgActionCtrl ctrl(41);
        sgGraphEngine engine(&ctrl);
        sgGraphHelper helper(&engine);
        auto* actor = new sgActor;
        actor->SetName(kxString("Fuzzed"));
        actor->SetParent(engine.GetRoot());
        sgGraphBuilder builder;
        (void)builder.BuildGraph(graph, kxString(BRIGADE_DATA_FOLDER "/Gfx/Unit/Fireman/Fuzzed.sg"), actor, &engine,
                                 nullptr);
        actor->BuildChildMap();
        actor->BuildSkinInfos();
        actor->BuildBoundingBox();

        auto motion = std::make_shared<motActorMotion>();
        motion->Build(file);
        motion->SetRootInPlace(true);
        actor->AddLinkedNode(engine.GetRoot(), true);
        actor->AddLinkedNode(actor, true);
        actor->PlayMotion(0, motion, motPlaylist::NO_BLEND, motPLAY_LOOP);
        for (int frame = 0; frame < 10; ++frame)
        {
            const float ms = static_cast<float>(frame) * 1000.0f / 30.0f;
            actor->SetTime(ms);
            actor->LinkNamedNodes(&engine);
            actor->Eval(true);
            mmMatrix44 travel;
            actor->GetRootMotion(travel, 0.0f, ms);
            actor->GetRootMotion(travel, ms, 0.0f);
        }
        actor->Hide();
        actor->Show();
        (void)engine.Pick(mmLine{mmPnt3<float>(0, -500, 100), mmPnt3<float>(0, 1, 0)}, nullptr, true);
        actor->RestoreLinkedNodes(true, true);
        actor->ClearLinkedNodes();
    }
    // The meshes the records named go with the scene (the bank keeps only those in use).
    mshBank::s_GetEngine().RemoveUnused();
    return 0;
}
