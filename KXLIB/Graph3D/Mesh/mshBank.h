#pragma once
// The engine's bank of triangle meshes, keyed by the upper-cased file name (the folder is not part
// of the key: a/x.mesh and b/X.MESH share one triangle mesh). Unique loads get numbered keys.
#include "KXLIB/Graph3D/LowLevel/mgBank.h"
#include "KXLIB/Graph3D/Mesh/mshTriMesh.h"

#include <memory>

class mshBank : public mgBank<mshTriMesh>
{
public:
    // The shared triangle mesh of the file, read on first use; a unique load always reads a new one
    // under "<NAME><N><EXTENSION>". A file that fails to load is stored empty (its reader reports it).
    std::shared_ptr<mshTriMesh> Load(const kxString& path, bool unique);

    // The engine's mesh bank (one per process, as the light bank: meshes load before and without a
    // device).
    static mshBank& s_GetEngine();
};
