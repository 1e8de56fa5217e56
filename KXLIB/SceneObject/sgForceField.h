#pragma once
// The force nodes: a force field owns one force model (sysForceMdl or sysWindMdl) and keeps its
// direction (1.6 x the node's world z axis) and, for wind, its origin (the node's world position)
// in step with the node. Particle nodes list the force nodes acting on them; a force node that goes
// first detaches itself from every particle node listing it, so no system keeps its freed model.
#include "KXLIB/SceneObject/sgNode.h"

#include <memory>
#include <vector>

class sgParticle;
class sysForceMdl;

class sgForceField : public sgNode
{
public:
    sgForceField() = default;
    ~sgForceField() override; // detaches from its particle nodes, then frees the force

    int32_t GetClassId() const override { return sgCLASS_FORCE_FIELD; }
    const char* GetClassName() const override { return "sgForceField"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_FORCE_FIELD || sgNode::IsKindOf(classId);
    }

    sysForceMdl* GetForce() const { return m_force.get(); }
    // Kept by sgParticle::AddForce and RemoveForce.
    void AddUser(sgParticle* particle) { m_users.push_back(particle); }
    void RemoveUser(sgParticle* particle);
    size_t GetUserCount() const { return m_users.size(); }

protected:
    std::unique_ptr<sysForceMdl> m_force;
    std::vector<sgParticle*> m_users; // not owned; one entry per AddForce
};

class sgGravity : public sgForceField
{
public:
    static constexpr float kSTRENGTH_AXIS = 1.6f; // length of the direction written from the z axis

    explicit sgGravity(bool create = false); // with create, a new gravity force
    explicit sgGravity(const kxString& path); // loaded from a ".gravity" file

    int32_t GetClassId() const override { return sgCLASS_GRAVITY; }
    const char* GetClassName() const override { return "sgGravity"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_GRAVITY || sgForceField::IsKindOf(classId);
    }
    // When world-dirty: the node's update, then the force's direction from the world z axis.
    void UpdateWorldMatrix() override;
    // Reads the force (made when the node has none); false, reported, when the file cannot be opened.
    virtual bool Load(const kxString& path);

protected:
    struct NoForce {};
    explicit sgGravity(NoForce) {}
};

class sgWind : public sgGravity
{
public:
    explicit sgWind(bool create = false); // with create, a new wind force
    explicit sgWind(const kxString& path); // loaded from a ".wind" file

    int32_t GetClassId() const override { return sgCLASS_WIND; }
    const char* GetClassName() const override { return "sgWind"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_WIND || sgGravity::IsKindOf(classId);
    }
    // When world-dirty: the gravity step, then the wind's origin at the node's world position.
    void UpdateWorldMatrix() override;
    bool Load(const kxString& path) override;
};
