/*
 * Keeps particle forces in step with the nodes that carry them, and detaches a force field from
 * its particles when it is destroyed. A world matrix update flows from sgWind through sgGravity to
 * sgNode: the matrix is rebuilt first, then the force takes its direction from the Z row and the
 * wind its origin from the translation row.
 */
#include "KXLIB/SceneObject/sgForceField.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Particle/sysWindMdl.h"
#include "KXLIB/SceneObject/sgParticle.h"

#include <algorithm>

sgForceField::~sgForceField()
{
    // RemoveForce drops the user entry: take them from a copy.
    const std::vector<sgParticle*> users = m_users;
    // A particle may hold this force more than once, hence the inner loop. A particle listed twice
    // in the copy is harmless, as HasForce is false the second time.
    for (sgParticle* particle : users)
        while (particle->HasForce(this))
            particle->RemoveForce(this);
    m_users.clear();
}

// Erases one entry per call; a particle that is not listed is ignored.
void sgForceField::RemoveUser(sgParticle* particle)
{
    auto found = std::find(m_users.begin(), m_users.end(), particle);
    if (found != m_users.end())
        m_users.erase(found);
}

sgGravity::sgGravity(bool create)
{
    if (create)
        m_force = std::make_unique<sysForceMdl>();
}

sgGravity::sgGravity(const kxString& path)
{
    // The qualified name shows that no override can run here: during construction the object is
    // still a sgGravity. When the file does not open, the force stays null.
    sgGravity::Load(path);
}

void sgGravity::UpdateWorldMatrix()
{
    if (!IsWorldDirty())
        return;
    sgNode::UpdateWorldMatrix();
    if (m_force)
    {
        // Only the direction of the Z row counts, so scaling the node does not change the force's
        // strength.
        const mmPnt3<float> z(m_world.m[2][0], m_world.m[2][1], m_world.m[2][2]);
        m_force->m_direction = mmNormalize(z) * kSTRENGTH_AXIS;
    }
}

bool sgGravity::Load(const kxString& path)
{
    kxFile file;
    if (!file.Open(path, "rb"))
    {
        kxReportError(kxERR_ASSERT, "KXLIB\\SceneObject\\sgGravity", __LINE__, "failed to open file <%s>",
                      path.GetText());
        return false;
    }
    file.SetDirection(kxSTREAM_READ);
    if (!m_force)
        m_force = std::make_unique<sysForceMdl>();
    if (!m_force->Serialize(file))
    {
        // A short file would leave the force half read: said, and the load fails.
        kxReportError(kxERR_ASSERT, "KXLIB\\SceneObject\\sgGravity", __LINE__, "Gravity file <%s> is cut short",
                      path.GetText());
        return false;
    }
    return true;
}

// NoForce keeps the base from making a plain sysForceMdl. UpdateWorldMatrix casts m_force to
// sysWindMdl, so a wind must hold no other kind.
sgWind::sgWind(bool create) : sgGravity(NoForce{})
{
    if (create)
        m_force = std::make_unique<sysWindMdl>();
}

sgWind::sgWind(const kxString& path) : sgGravity(NoForce{})
{
    sgWind::Load(path);
}

void sgWind::UpdateWorldMatrix()
{
    // Read before the base call, which brings the matrix up to date and with it the dirty state.
    const bool dirty = IsWorldDirty();
    sgGravity::UpdateWorldMatrix();
    if (dirty && m_force)
        static_cast<sysWindMdl*>(m_force.get())->m_origin =
            mmPnt3<float>(m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]);
}

bool sgWind::Load(const kxString& path)
{
    kxFile file;
    if (!file.Open(path, "rb"))
    {
        kxReportError(kxERR_ASSERT, "KXLIB\\SceneObject\\sgWind", __LINE__, "file to open file <%s>", path.GetText());
        return false;
    }
    file.SetDirection(kxSTREAM_READ);
    if (!m_force)
        m_force = std::make_unique<sysWindMdl>();
    m_force->Serialize(file);
    return true;
}
