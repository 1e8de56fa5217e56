/*
 * Loads or creates a gravity force and points it along the node's world Z axis whenever a dirty
 * world matrix is rebuilt.
 */
#include "KXLIB/SceneObject/sgGravity.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"

#include <cmath>

sgGravity::sgGravity(bool create)
{
    if (create)
        m_force = std::make_unique<sysForceMdl>();
}

sgGravity::sgGravity(const kxString& path)
{
    // The result is dropped here; GetForce returns null afterwards if the file did not open.
    Load(path);
}

bool sgGravity::Load(const kxString& path)
{
    kxFile file;
    if (!file.Open(path, "rb"))
    {
        kxERROR(kxERR_ASSERT, "failed to open file <%s>", path.GetText());
        return false;
    }
    file.SetDirection(kxSTREAM_READ);
    // An existing force is reused, so pointers obtained from GetForce stay valid across a reload.
    if (!m_force)
        m_force = std::make_unique<sysForceMdl>();
    if (!m_force->Serialize(file))
    {
        kxERROR(kxERR_ASSERT, "Gravity file <%s> is cut short", path.GetText());
        return false;
    }
    return true;
}

void sgGravity::UpdateWorldMatrix()
{
    if (!IsWorldDirty())
        return;
    sgNode::UpdateWorldMatrix();
    if (!m_force)
        return;
    const mmMatrix44& world = GetWorldMatrix();
    const mmPnt3<float> z(world.m[2][0], world.m[2][1], world.m[2][2]);
    const float length = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    // Scales the row to length 1.6: (0, 0, 2) has length 2, factor 0.8, and gives (0, 0, 1.6). A
    // zero row gives no direction instead of a division by zero.
    m_force->direction = length > 0.0f ? z * (1.6f / length) : mmPnt3<float>(0.0f, 0.0f, 0.0f);
}
