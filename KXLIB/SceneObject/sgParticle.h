#pragma once
// The particle nodes: a particle node owns one particle system model (a spray for sgSuperSpray, a
// cloud for sgPCloud), loads it from the node's side file (".sspray", ".pcloud"), advances it once a
// frame with the node's world matrix (the particle-update action calls UpdateDeltaTime), draws it in
// the render passes and hands it the force models of the force nodes acting on it. A node skipped
// for a while (hidden or culled) hands the missed time to its system as lag on its next frame.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmPlane.h"

#include <memory>

class sgForceField;
class sysSystemMdl;
class sysSystemMdlCB;

class sgParticle : public sgGraphic
{
public:
    // The triangles of a mesh node (positions in mesh space, 16-bit index triples), for the collision
    // planes: the mesh node's own (sgMesh::GetTriangles) unless replaced. False when the node has none.
    using MeshTriangles = bool (*)(sgINode& mesh, const mmPnt3<float>*& positions, uint32_t& positionCount,
                                   const uint16_t*& indices, uint32_t& indexCount);
    static MeshTriangles s_meshTriangles;

    sgParticle(); // no system yet, no forces, last update = the scene timer's time
    ~sgParticle() override; // leaves the force nodes' user lists

    int32_t GetClassId() const override { return sgCLASS_PARTICLE; }
    const char* GetClassName() const override { return "sgParticle"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_PARTICLE || classId == sgCLASS_GRAPHIC || sgNode::IsKindOf(classId);
    }
    bool IsRenderable() const override { return true; }
    // When in view and not finished, the system queues its particles for the pass being drawn.
    void Draw(dispPluginList& context) override;

    // dt and now in milliseconds. Only when shown and in view, or when the system always updates.
    virtual void UpdateDeltaTime(float dt, double now);
    virtual std::shared_ptr<sysSystemMdl> CreateSystem() = 0;

    // Makes the system and reads it from the file (reported, defaults kept, when it cannot be
    // opened), then Init with the file's folder and the bounds.
    void Load(const kxString& path);

    // Forces: the system's name list names the force nodes acting on it.
    uint32_t GetForceNameCount() const;
    const kxString& GetForceName(uint32_t index) const; // an empty name past the list
    void AddForce(sgForceField* force);
    // The last entry takes the removed one's place, in both lists; absent nodes change nothing.
    void RemoveForce(sgForceField* force);
    bool HasForce(const sgForceField* force) const;
    const kxVector<sgForceField*>& GetForceNodes() const { return m_forceNodes; }

    // Forwarders to the system.
    void Start(uint32_t startFrame);
    void Stop();
    bool IsEmitting() const;
    bool IsFinished() const;
    void SetBirthTotal(uint32_t total);
    void SetAlphaTest(bool on);
    uint32_t GetParticleCount() const;
    uint32_t GetVisibleCount() const; // particles written by the renderer's last fill
    kxVector<mmPlane>* GetCollisionPlanes();
    void SetOneShot(uint8_t on);
    // The loop flag: a looping system emits again each cycle, one that does not loop stops after one
    // emission window (the system's one-shot flag is its opposite).
    void SetLoop(bool loop) { SetOneShot(loop ? 0 : 1); }
    bool GetLoop() const;
    // The system's birth multiplier (1 by default); see sysSystemMdl::SetScaleValue.
    void SetScaleValue(float value);
    float GetScaleValue() const; // 1 without a system
    void SetAlwaysUpdate(uint8_t on);
    void SetLift(uint8_t on);
    void SetShape(int32_t shape);
    int32_t GetShape() const;
    void SetSpeed(float speed);
    void SetSize(float size);
    void SetAlpha(float alpha);
    void SetStepMode(uint8_t on);
    void SetCallback(sysSystemMdlCB* callback);

    // The system's planes from rays cast at the mesh nodes near it (maxPlanes 0: no planes, no ray).
    void BuildCollisionPlanes(uint32_t maxPlanes, const kxVector<sgINode*>& nodes, uint32_t rayCount,
                              bool dropHorizontal);

    const std::shared_ptr<sysSystemMdl>& GetSystem() const { return m_system; }
    double GetLastUpdate() const { return m_lastUpdate; }
    void SetLastUpdate(double ms) { m_lastUpdate = ms; }

protected:
    static double Now(); // the global scene timer's time, 0 without one

    std::shared_ptr<sysSystemMdl> m_system;
    double m_lastUpdate;
    kxVector<sgForceField*> m_forceNodes; // not owned; index i matches the system's force i
};

class sgSuperSpray : public sgParticle
{
public:
    explicit sgSuperSpray(const kxString& path); // loads the ".sspray" file
    int32_t GetClassId() const override { return sgCLASS_SUPER_SPRAY; }
    const char* GetClassName() const override { return "sgSuperSpray"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_SUPER_SPRAY || sgParticle::IsKindOf(classId);
    }
    std::shared_ptr<sysSystemMdl> CreateSystem() override;

protected:
    sgSuperSpray() = default; // for kinds that load themselves
};

class sgPCloud : public sgParticle
{
public:
    explicit sgPCloud(const kxString& path); // loads the ".pcloud" file
    int32_t GetClassId() const override { return sgCLASS_PCLOUD; }
    const char* GetClassName() const override { return "sgPCloud"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_PCLOUD || sgParticle::IsKindOf(classId);
    }
    std::shared_ptr<sysSystemMdl> CreateSystem() override;

    mmPnt3<float> GetExtent() const;
    // The cloud's extent; the local box becomes (-e, e) and the sphere radius |e| about the origin.
    void SetExtent(float x, float y, float z);
    void SetFixedPositions(bool on);
};
