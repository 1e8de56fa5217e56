/*
 * Answers mesh requests from a keyed store, reading the file on a miss, and hooks the process-wide
 * bank into the statistics and the upper flush.
 */
#include "KXLIB/Graph3D/Mesh/mshBank.h"

#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

std::shared_ptr<mshTriMesh> mshBank::Load(const kxString& path, bool unique)
{
    kxString upper(path);
    upper.MakeUpper();
    kxString key;
    kxGetFileName(key, upper);
    if (unique)
        MakeUniqueName(key);
    else
    {
        // A key listed with an empty pointer counts as a miss, and the new mesh replaces that
        // entry.
        iterator found = Find(key);
        if (found != end() && found->value)
            return found->value;
    }
    std::shared_ptr<mshTriMesh> mesh = kxMakeHeapShared<mshTriMesh>(mgHEAP_GRAPH_MESHES);
    mesh->Load(upper, unique);
    (*this)[key] = mesh;
    return mesh;
}

mshBank& mshBank::s_GetEngine()
{
    static mshBank bank;
    // The comma expression runs both registrations once, on the first call; the lambdas reach the
    // static bank without a capture.
    static const bool counted =
        (mgStats::s_SetBankCounter(mgStats::MESH_BANK, [] { return bank.Size(); }),
         mgEngineBank::s_SetUpperFlush(mgEngineBank::MESH_BANK, [] { bank.RemoveUnused(); }), true);
    (void)counted;
    return bank;
}
