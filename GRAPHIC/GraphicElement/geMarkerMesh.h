#pragma once
// The interface mesh of a marker node (water-bomber target, resupply link, water wall): loaded from
// "Data/Gfx/Interface/" through the engine's shader bank, lit only by the level's sun. Drawing hands
// the device the sun for the mesh's light group, then draws the mesh (its shaders of the current pass)
// at the given matrix.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/SceneObject/sgLightSet.h"

#include <cstdint>
#include <memory>

class dispPluginList;
class mshMesh;
class sgLight;
class shdModifyPlugin;
struct mmMatrix44;

class geMarkerMesh
{
public:
    geMarkerMesh() = default;
    ~geMarkerMesh();
    geMarkerMesh(const geMarkerMesh&) = delete;
    geMarkerMesh& operator=(const geMarkerMesh&) = delete;

    // Loads the mesh; unique: its own instance and shaders (so that its colour can change alone).
    // A file that cannot be read gives an empty mesh (reported by the reader).
    void Load(const char* path, bool unique);
    void Draw(dispPluginList& context, const mmMatrix44& world);
    void SetShaderParameter(const shdModifyPlugin& parameter);
    const std::shared_ptr<mshMesh>& GetMesh() const { return m_mesh; }
    const kxString& GetPath() const { return m_path; }

    // The level's sun, the one light of the markers (not owned; null: unlit).
    static void s_SetSun(sgLight* sun) { s_sun = sun; }
    static sgLight* s_GetSun() { return s_sun; }

private:
    std::shared_ptr<mshMesh> m_mesh;
    sgLightSet m_lights;
    uint8_t m_lightGroup = 0;
    kxString m_path;
    static inline sgLight* s_sun = nullptr;
};
