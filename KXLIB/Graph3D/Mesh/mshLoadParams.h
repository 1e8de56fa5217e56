#pragma once
// How a mesh finds its triangle mesh and shaders: shared or private copies, and an optional list of
// material names that replaces the names stored in the file for one load.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

// Process-wide: every mesh gets shaders of its own while set (the default); the game clears it at
// start-up so that meshes of one file share their shaders.
void mshSetUniqueShadersForAll(bool unique);
bool mshIsUniqueShadersForAll();

class mshLoadParams
{
public:
    mshLoadParams() = default;

    uint8_t uniqueShaders = 0; // 1: every material gets a new shader object of its own

    bool IsUniqueShaders() const { return uniqueShaders != 0 || mshIsUniqueShadersForAll(); }
    bool IsUniqueInstance() const { return m_uniqueInstance != 0; }
    void SetUniqueInstance(bool unique) { m_uniqueInstance = unique ? 1 : 0; }

    // Stores the list pointer only (not owned); shaders are always looked for in the mesh's own
    // shader folder, whatever the directory.
    void SetMaterialNames(const kxString& directory, kxVector<kxString>* names);
    bool HasMaterialNames() const { return m_materialNames && !m_materialNames->empty(); }
    const kxString& GetNextMaterialName() const { return m_materialNames->front(); } // needs a name
    void PopMaterialName();                    // the remaining names move down by one
    void ClearMaterialNames() { m_materialNames = nullptr; }

    int32_t loaderValue = 0;
    kxString loaderString;

private:
    uint8_t m_uniqueInstance = 0;
    kxVector<kxString>* m_materialNames = nullptr;
};
