#pragma once
// A gravity node (class id 16): its force pushes along the node's z axis, 1.6 units long (not a unit
// vector). Built from a ".gravity" file (one force block) by a scene file's builder; the sprinkler
// effects' gravity is the strength units aim their jets with.
#include "KXLIB/SceneObject/sgForceField.h"

#include "KXLIB/Core/kxStringBasic.h"

class sgGravity : public sgForceField
{
public:
    explicit sgGravity(bool create = true); // with create, a fresh force
    explicit sgGravity(const kxString& path); // no force, then Load(path)

    int32_t GetClassId() const override { return sgCLASS_GRAVITY; }
    const char* GetClassName() const override { return "sgGravity"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_GRAVITY || sgForceField::IsKindOf(classId);
    }

    // Reads the force from the file (creating the force first when there is none). A file that cannot
    // be opened reports "failed to open file <%s>" (channel -4), a short one "Gravity file <%s> is cut
    // short"; false in both cases.
    bool Load(const kxString& path);
    // When world-dirty: the node's update, then the force's direction = 1.6 x the normalised z row of the world matrix.
    void UpdateWorldMatrix() override;
};
