#pragma once
// The position component (weCOMP_SB_SIMPLE_POSITION) of every placed entity of the simulation: the
// simulated pose, mirrored onto the entity's scene node and exposed as properties. The entity
// position component (weCOMP_SB_ENTITY_POSITION, with the grid) derives from it. The display reads
// the graphic pose to detect movement and smooths the node toward the simulated pose unless teleport
// mode is set.
//
// Pose invariant: x and y equal position x and y, heading equals rotation z. Positions in cm, angles
// in radians; angles stored by Move are reduced into [0, 2 pi).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "KXLIB/math/mmSphere.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sgINode;

class sbCoSimplePosition : public weComponent
{
public:
    static constexpr uint8_t VERSION = 8; // block version written

    sbCoSimplePosition(); // zero pose, teleport mode and background set, no node
    ~sbCoSimplePosition() override;

    // Declares "OCCUPATION"."Background" (bool, saved) in the set, then the component's Init.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // The component's block, then this one (version 8) in the stream's direction:
    //   BEGIN, version, graphic rotation z (f32), [v <= 6: an old flag (u8), read and ignored],
    //   [v >= 8: whether a matrix follows (u8, written 1 when a scene node is attached)],
    //   [the node's local matrix (64 bytes): v >= 8 when that byte is set; v <= 7 when the writer had
    //   a scene node, which the place of the END tag tells (when it tells nothing: when the reader has
    //   a node)], [v >= 2: graphic rotation x, y, z], [v 3: x, y], [v >= 3: position x, y, z,
    //   rotation x, y, z], [v 3: heading], [v >= 6: teleport mode (u8)], END.
    // A stored matrix goes to the node, and is passed over without one; a block of version 3 or later
    // written without a node gives the reader's node the matrix of the pose it carries (as Place).
    // Reading a version below 3 takes the position from the node matrix's translation (0
    // without a node) and the rotation from the graphic rotation; every read then sets x and y from
    // the position and the heading from rotation z; versions up to 4 reduce the six angles into
    // [0, 2 pi). A newer version is reported and read with this layout. False when the stream ended
    // (or refused a write) before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // The pose becomes the simulated pose (x and y from its position, heading from its rotation z),
    // its rotation the graphic rotation, and the node takes the matching local matrix at once.
    virtual void Place(const sbSPosition& pose);
    // Stores the node (null detaches it) and its bounding box, and declares the pose properties of
    // group "ENTITY_POSITION" with observers on "Local_X", "Local_Y" and "Local_Z" that move the entity
    // (null removes those observers).
    virtual void AttachNode(sgINode* node);
    // The pose's three angles are reduced into [0, 2 pi); x, y and the position come from the pose,
    // rotation and heading from the reduced angles. With teleport mode or follow the node is moved at
    // once (as Place, graphic rotation = the reduced angles); otherwise the display smooths the node
    // toward the new pose. reserved is unused (0).
    virtual void Move(const sbSPosition& pose, bool follow, int32_t reserved = 0);

    void GetPosition(sbSPosition& out) const { out = m_pose; } // the simulated pose
    // x, y and the position from the translation of the node's local matrix (0 without a node), the
    // rotation and heading from the graphic rotation.
    void GetGraphicPosition(sbSPosition& out) const;
    // The drawn pose alone: the graphic rotation becomes the pose's rotation reduced into [0, 2 pi)
    // and the node takes the matrix of the pose's position and that rotation. The simulated pose is
    // left as it is; without a node only the graphic rotation changes.
    void SetGraphicPosition(const sbSPosition& pose);

    sgINode* GetNode() const { return m_node; }
    const mmAABB& GetNodeBoundingBox() const { return m_nodeBox; } // local box of the node, cm
    // Whether the entity's bounds meet the sphere: its node's box in the node's frame, else its pose's
    // position alone.
    bool BoundsMeet(const mmSphere& sphere) const;
    const mmPnt3<float>& GetGraphicRotation() const { return m_graphicRotation; }
    bool GetTeleportMode() const { return m_teleportMode; }
    void SetTeleportMode(bool on) { m_teleportMode = on; }
    bool IsBackground() const { return m_background; }
    void SetBackground(bool on) { m_background = on; }

    // Reduces an angle into [0, 2 pi): a negative remainder gets 2 pi added.
    static float s_ReduceAngle(float angle);
    // Identity with the translation set to position, then premultiplied by the rotations about Y
    // (rotation.y), X (rotation.x) and Z (rotation.z) in that order: points turn about Z, then X,
    // then Y, then move.
    static void s_BuildNodeMatrix(mmMatrix44& out, const mmPnt3<float>& position, const mmPnt3<float>& rotation);

protected:
    void ApplyToNode(); // the node's local matrix from the position and the graphic rotation

    sbSPosition m_pose;              // the simulated pose
    mmPnt3<float> m_graphicRotation; // rotation given to the node, radians
    bool m_teleportMode;
    bool m_background;
    mmAABB m_nodeBox;
    sgINode* m_node; // not owned

private:
    // Observers of "Local_X", "Local_Y" and "Local_Z": the proposed coordinate moves the entity.
    static bool s_OnLocalX(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnLocalY(const kxString* group, const kxString* name, const void* proposed, void* user);
    static bool s_OnLocalZ(const kxString* group, const kxString* name, const void* proposed, void* user);
    void SetObservers(bool on);

    // Scratch values of the node matrices' translations that the graphic properties bind to while
    // they are declared.
    mmPnt3<float> m_nodeLocal;
    mmPnt3<float> m_nodeGlobal;
};
