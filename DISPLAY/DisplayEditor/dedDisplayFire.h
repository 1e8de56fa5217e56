#pragma once
// The fire layer of the debug overlay: the ranges of hot and smoke points as flat textured discs and
// as spheres, neighbour relations and the fire manager's links as arrows, and the openings,
// extractors and generators behind the links as translucent triangles. Geometry goes into four
// dynamic vertex buffers over index patterns built once, one indexed draw a full batch and one at the
// end of each layer; each point is tested against the view frustum before any of its vertices is
// written. It only reads the simulation; it also decides whether hot and smoke point shapes show.
// Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/math/mmFrustum.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "PLATFORM/Device3D/pl3DXShapes.h"

#include <cstdint>
#include <memory>

class dedVertexBatch;
class dispPluginList;
class mgCamera;
class mgTextureDx;
class sfiCoHotPoint;
class sfiCoPoint;
class sfiCoSmokePoint;
class sfiFireManager;
class sfiHotPointLink;
class shdShader;
class weEntity;

// The four corners of a range disc of radius r (cm) lifted along the frame's z, in the batch order,
// from the point's world matrix; the colours of its four vertices (the first may differ).
void dedWriteRangeQuad(const mmMatrix44& world, float r, float lift, mmPnt3<float> out[4]);
void dedWriteQuadColours(const mgColor& first, const mgColor& rest, mgColor out[4]);

class dedDisplayFire
{
public:
    static constexpr const char* ZONE_TEXTURE = "Data\\Overlay\\Textures\\Zone.tga";
    static constexpr uint32_t DISC_VERTICES = 42000, DISC_INDICES = 63000;
    static constexpr uint32_t SMOKE_VERTICES = 28000, SMOKE_INDICES = 42000;
    static constexpr uint32_t ARROW_VERTICES = 18200, ARROW_INDICES = 62400;
    static constexpr uint32_t TRIANGLE_VERTICES = 3000, TRIANGLE_INDICES = 3000;
    static constexpr uint32_t ARROW_SIZE = 14; // vertices of one arrow

    struct Switch
    {
        const char* name;
        bool* value;
    };

    dedDisplayFire();
    virtual ~dedDisplayFire();
    dedDisplayFire(const dedDisplayFire&) = delete;
    dedDisplayFire& operator=(const dedDisplayFire&) = delete;

    // Keeps the fire manager (not owned); the shaders, the zone texture, the buffers and the sphere
    // mesh when there is a device (without one the geometry is only counted).
    void Init(sfiFireManager* fire);
    void Release(); // the buffers, the mesh, the shaders; forgets the fire manager
    void ClearPoints();
    // Told when a hot or smoke point enters (true) or leaves (false); null: nobody.
    using StatusHook = void (*)(weEntity* entity, bool entered, void* user);
    void SetStatusHook(StatusHook hook, void* user) { m_status = hook, m_statusUser = user; }

    // A hot point (smoke point) joins its list; its shape shows while ShowHotPoints (ShowSmokePoints)
    // is on at that moment, else it is hidden. The status hook is told.
    virtual void OnEntityEnterLevel(uint32_t levelType, weEntity* entity);
    virtual void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity);

    // The frame's layers; without a camera nothing is culled. Nothing at all while both masters are
    // off or no layer switch is on.
    void Draw(dispPluginList* context, const mgCamera* camera);

    // The switches in order, with their console names.
    kxVector<Switch> GetSwitches();

    const kxVector<sfiCoHotPoint*>& GetHotPoints() const { return m_hotPoints; }
    const kxVector<sfiCoSmokePoint*>& GetSmokePoints() const { return m_smokePoints; }
    dedVertexBatch& GetDiscBatch() { return *m_discs; }
    dedVertexBatch& GetSmokeBatch() { return *m_smokeDiscs; }
    dedVertexBatch& GetArrowBatch() { return *m_arrows; }
    dedVertexBatch& GetTriangleBatch() { return *m_triangles; }
    uint32_t GetSpheresDrawn() const { return m_spheres; } // in the last frame

    // One arrow of 14 vertices from tail b to head a, moved `side` cm along its side axis.
    void WriteArrow(const mmPnt3<float>& head, const mmPnt3<float>& tail, const mgColor& headColour,
                    const mgColor& tailColour, float side);

    bool ShowHotPoints = false;
    bool ShowSmokePoints = false;
    bool ShowHotPointSpheres = false;
    bool ShowSmokePointSpheres = false;
    bool ShowHotPointNeighbours = false;
    bool ShowHotPointLinks = false;
    bool ShowLifeDamageRange = false;
    bool ShowHeatRangeMax = false;
    bool ShowLightingRange = false;
    bool ShowSmokePointLinks = false;
    bool ShowSmokePointNeighbours = false;
    bool ShowSmokeHeatRange = false;
    bool ShowInfluenceRange = false;
    bool ShowExtractors = false;
    bool ShowHotPointOpenings = false;
    bool ShowSmokePointOpenings = false;
    bool ShowGenerators = false;

private:
    void CreateShaders();
    bool Visible(const mmPnt3<float>& centre, float radius) const;
    bool PointPlace(const sfiCoPoint* point, mmMatrix44& world, mmPnt3<float>& at) const;
    static float Range(const sfiCoPoint* point);
    void BeginPass(const std::shared_ptr<shdShader>& shader, bool texture);
    void DrawHotDiscs();
    void DrawSmokeDiscs();
    void DrawNeighbourArrows();
    void DrawLinkArrows();
    void DrawOpenings();
    void DrawExtractors();
    void DrawGenerators();
    void DrawSpheres();
    void WriteTriangle(const mmPnt3<float>& a, const mmPnt3<float>& b, const mmPnt3<float>& c, const mgColor& colour);

    std::unique_ptr<dedVertexBatch> m_discs, m_smokeDiscs, m_arrows, m_triangles;
    std::shared_ptr<shdShader> m_discShader;
    std::shared_ptr<mgTextureDx> m_zone;
    std::shared_ptr<shdShader> m_sphereShader, m_arrowShader, m_triangleShader;
    pl3DXMesh m_sphere;
    sfiFireManager* m_fire = nullptr;
    kxVector<sfiCoSmokePoint*> m_smokePoints;
    kxVector<sfiCoHotPoint*> m_hotPoints;
    StatusHook m_status = nullptr;
    void* m_statusUser = nullptr;
    mmFrustum m_frustum;
    bool m_cull = false;
    uint32_t m_spheres = 0;
};
