#pragma once
// The entity of the application: every entity of the game is an aenEntity, or an aenEntityGroup for
// type GROUP. On top of weEntity it binds the entity to its class file (an INI file "Data\%s.class"
// whose keys give the initial values of the entity's and its components' properties), keeps the
// level layer it lives in and its main scene node, and talks to the manager hub, through which every
// component manager creates, destroys and follows the entity's components.
//
// Life: the entity manager constructs it and calls LoadClass (properties declared, components
// created, main node found), gives it a UID, a name and its layer (SetLevelType), and when it leaves
// the world calls NotifyObservers (out of its layer) and Release (components ended) before deleting
// it. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/wmBaseManager.h"

#include <cstdint>

class aenManagerAccess;
class sgINode;
class wpPropertySet;

class aenEntity : public weEntity
{
public:
    static constexpr uint8_t VERSION = 1; // block version written

    // Level type 255 (none), no main node, no hub, feature flags 0. Declares in group "ENTITY"
    // "LevelType" (U32, hidden) and "ClassFile" (string, no flag), neither kept: they only take a value
    // from a template or INI the set has at that time.
    aenEntity();
    ~aenEntity() override;

    // BEGIN, version 1, the weEntity block (the version argument handed on), END. False when the
    // stream ended (or refused a write) before the block did.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // Undoes the set-up: the position component (weCOMP_SB_ENTITY_POSITION, else
    // weCOMP_SB_SIMPLE_POSITION) lets the main node go, every component is destroyed (by its manager,
    // else released and deleted here) and the build state is 0.
    void Release() override;
    // The entity observers are called; the hub's managers see the entity leave its layer
    // (OnEntityLeaveLevel with the current level type); level type := 255.
    void NotifyObservers() override;

    // Binds the entity to its class and sets it up (Setup), at level type 255, its class file member
    // the normalised class path. The values come from the given template, else from the class file's
    // set in the property-set database, else from the class file itself; a class file that cannot be
    // read is reported ("File '%s' not found" or "Unable to open file : '%s'" on channel -1) and the
    // entity is set up with default values. Afterwards the values live in the members: the set keeps
    // no template and no class file. classPath null is the empty path. The template is not owned and
    // must live through the call.
    virtual void LoadClass(const char* classPath, aenManagerAccess* hub, uint16_t type, uint32_t featureFlags,
                           wpPropertySet* templateSet, sgINode* mainNode);
    // Keeps the hub; declares "FeaturesFlags" (U32, label and hidden; the weEFeature bits) and
    // "FeaturesAuto" (bool, hidden), which take their values from the template; then feature flags :=
    // featureFlags (the argument wins over the class file); the hub's managers create the components
    // (CreateComponents with props); AttachMainNode(mainNode); an entity with the common entity
    // component (weCOMP_SB_COMMUN_ENTITY) collects its dummies from the main node. type is not used
    // here. A null hub creates no component.
    virtual void Setup(wpPropertySet* props, aenManagerAccess* hub, uint16_t type, uint32_t featureFlags,
                       sgINode* mainNode);
    // Stores the level type; unless it is 255, the hub's managers see the entity enter that layer.
    virtual void SetLevelType(uint32_t levelType);
    // The hub's managers see the entity move to the layer, then the level type is stored.
    virtual void ChangeLevel(uint32_t levelType);

    // The main node: the given one, else the node of the display component of the entity's type
    // (ITEM weCOMP_DI_ITEM, WAYPOINT weCOMP_DED_SHAPE once linked to the waypoint component
    // weCOMP_SB_WAYPOINT, HOTPOINT and SMOKEPOINT weCOMP_DF_FIRE, FIREMAN, FIREVEHICLE and CIVIL
    // weCOMP_DU_UNIT, LIGHT weCOMP_DL_LIGHT). An editor shape (weCOMP_DED_SHAPE) whose node is
    // another one goes under the main node (which takes the shape's bounding sphere when both are
    // graphic nodes and the shape's is larger), or becomes the main node when there is none. A
    // position component (weCOMP_SB_ENTITY_POSITION, else weCOMP_SB_SIMPLE_POSITION) gets the main
    // node, after "No main node found for entity '%s'" (the class name) on channel -1 when there is
    // none. A light component not attached yet is attached to the entity, the main node and the
    // display's current light set.
    void AttachMainNode(sgINode* mainNode);

    uint32_t GetLevelType() const { return m_levelType; }
    sgINode* GetMainNode() const { return m_mainNode; }
    aenManagerAccess* GetManagerAccess() const { return m_hub; }

    // The stored form of a class path: lower case; each of '.', '\' and '/' in this order removed
    // when its first occurrence is the first character; a leading "data" removed; the same three
    // removals again; the first ".class", then the first ".cfg", removed. So
    // "Data\Design\Unit\Fireman.class" gives "design\unit\fireman" and "./data/fire.cfg" gives "fire".
    static void s_NormalizeClassPath(kxString& out, const char* classPath);

private:
    uint32_t m_levelType; // sbELevelType
    sgINode* m_mainNode;  // not owned
    aenManagerAccess* m_hub; // not owned
};
