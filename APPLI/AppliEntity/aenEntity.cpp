/*
 * Ties an entity to its class file, its components and its scene node. LoadClass finds the source
 * of the property values, Setup has the hub create the components, and AttachMainNode then picks
 * the node that the position component is given. Values reach the members while properties are
 * being declared, so the template or INI file must be on the property set before the declarations
 * and can go after them. Leaving the world takes two steps in a fixed order: NotifyObservers while
 * the level type still names the layer, then Release.
 */
#include "APPLI/AppliEntity/aenEntity.h"

#include "APPLI/AppliEntity/aenManagerAccess.h"
#include "DISPLAY/DisplayEditor/dedCoShape.h"
#include "DISPLAY/DisplayFire/dfCoFire.h"
#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayLevel/dlCoLight.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
// Removes the character when its first occurrence is the text's first character.
void RemoveLeading(kxString& text, char c)
{
    // One call takes at most one character, so the order of the calls counts: with '.', '\', '/'
    // in turn, ".\x" loses both marks, while "\.x" loses the backslash and keeps the dot until
    // another round.
    if (text.FindChar(c) == 0)
        text.Erase(0, 1);
}

// Cuts the part wherever it first stands, not just at the end; a text without it stays as it is.
void RemoveFirst(kxString& text, const char* part)
{
    const int32_t at = text.Find(part);
    if (at >= 0)
        text.Erase(at, static_cast<int32_t>(kxStrLen(part)));
}

// The position component of the entity: the grid one, else the simple one. Both
// are sbCoSimplePosition underneath.
sbCoSimplePosition* PositionOf(const weEntity& entity)
{
    weComponent* position = entity.GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!position)
        position = entity.GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(position);
}

// The node of the display component that represents an entity of the type; null when it has none.
sgINode* DisplayNodeOf(weEntity& entity)
{
    // Types that are not listed, groups among them, have no display node of their own;
    // AttachMainNode can then still fall back on an editor shape.
    switch (entity.GetType())
    {
    case sbENTITY_ITEM:
        if (auto* item = static_cast<diCoItem*>(entity.GetComponent(weCOMP_DI_ITEM)))
            return item->GetNode();
        return nullptr;
    case sbENTITY_WAYPOINT:
        if (auto* shape = static_cast<dedCoShape*>(entity.GetComponent(weCOMP_DED_SHAPE)))
        {
            // The shape gets its waypoint before its node is asked for. The pointer is null when
            // the entity has no waypoint component.
            shape->SetWaypoint(static_cast<sbCoWaypoint*>(entity.GetComponent(weCOMP_SB_WAYPOINT)));
            return shape->GetNode();
        }
        return nullptr;
    case sbENTITY_HOTPOINT:
    case sbENTITY_SMOKEPOINT:
        if (auto* fire = static_cast<dfCoFire*>(entity.GetComponent(weCOMP_DF_FIRE)))
            return fire->GetNode();
        return nullptr;
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL:
        if (auto* unit = static_cast<duCoUnit*>(entity.GetComponent(weCOMP_DU_UNIT)))
            return unit->GetNode();
        return nullptr;
    case sbENTITY_LIGHT:
        if (auto* light = static_cast<dlCoLight*>(entity.GetComponent(weCOMP_DL_LIGHT)))
            return light->GetNode();
        return nullptr;
    default:
        return nullptr;
    }
}
} // namespace

aenEntity::aenEntity()
    : m_levelType(sbLEVEL_NONE)
    , m_mainNode(nullptr)
    , m_hub(nullptr)
{
    wpPropertySet* props = GetPropertySet();
    props->DeclareU32("ENTITY", "LevelType", &m_levelType, wpFLAG_HIDDEN, "");
    props->DeclareString("ENTITY", "ClassFile", &GetClassFile(), wpFLAG_NONE,
                         "The class file used to initiate this entity");
    SetFeatureFlags(0);
}

aenEntity::~aenEntity() = default;

void aenEntity::s_NormalizeClassPath(kxString& out, const char* classPath)
{
    out = classPath ? classPath : "";
    out.MakeLower();
    static const char leading[] = {'.', '\\', '/'};
    for (char c : leading)
        RemoveLeading(out, c);
    if (out.Find("data") == 0)
        out.Erase(0, 4);
    for (char c : leading)
        RemoveLeading(out, c);
    RemoveFirst(out, ".class");
    RemoveFirst(out, ".cfg");
}

bool aenEntity::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    if (!weEntity::Serialize(stream, version))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

void aenEntity::Release()
{
    // The position component must let the node go before the components are destroyed, because the
    // display component that supplied the node is among them.
    m_mainNode = nullptr;
    if (sbCoSimplePosition* position = PositionOf(*this))
        position->AttachNode(nullptr);
    if (m_hub)
        m_hub->DestroyComponents(this);
    weEntity::DestroyComponents(); // what no manager took back
    SetBuildState(weBUILD_RELEASED);
}

void aenEntity::NotifyObservers()
{
    // The observers and then the managers are told while m_levelType still holds the layer being
    // left; resetting it earlier would tell the managers to remove the entity from layer 255.
    weEntity::NotifyObservers();
    if (m_hub)
        m_hub->OnEntityLeaveLevel(m_levelType, this);
    m_levelType = sbLEVEL_NONE;
}

void aenEntity::LoadClass(const char* classPath, aenManagerAccess* hub, uint16_t type, uint32_t featureFlags,
                          wpPropertySet* templateSet, sgINode* mainNode)
{
    const char* path = classPath ? classPath : "";
    wpPropertySet* props = GetPropertySet();
    // A template given by the caller wins, and the database is not asked. When neither gives a
    // set, the values come from the INI file.
    if (!templateSet)
        if (wpPropertySetDatabase* database = wpPropertySetDatabase::s_Get())
            templateSet = database->GetPropertySet(path);
    if (templateSet)
    {
        props->SetTemplate(templateSet); // also takes the class file's title and path
    }
    else
    {
        // The set then names itself after the file, as a template would have named it: its title is
        // the entity's class name (generated names, reports) unless the file gives ENTITY.Class.
        props->AttachIniFile(path);
        kxString title;
        kxGetFileTitle(title, kxString(path));
        props->SetName(title.GetText());
        props->SetPath(path);
    }

    // The sources above were looked up with the path as given; from here on the entity knows its
    // class by the normalised form, which is also what a level file stores.
    s_NormalizeClassPath(GetClassFile(), path);
    m_levelType = sbLEVEL_NONE;
    // This has to run while the template or INI file is still attached, since a declaration is the
    // moment at which a member takes its value.
    DeclareProperties(path, type);
    Setup(props, hub, type, featureFlags, mainNode);

    // Setup declares more properties and hands the set to the component managers, so the sources
    // are detached after it. The template belongs to the caller and must not stay referenced.
    props->DetachIniFile();
    props->SetTemplate(nullptr);
}

void aenEntity::Setup(wpPropertySet* props, aenManagerAccess* hub, uint16_t /*type*/, uint32_t featureFlags,
                      sgINode* mainNode)
{
    m_hub = hub;
    if (props)
    {
        // Neither is kept: the class file's values reach the members through these copies.
        uint32_t flags = GetFeatureFlags();
        bool featuresAuto = GetFeaturesAuto();
        props->DeclareU32("ENTITY", "FeaturesFlags", &flags, wpFLAG_LABEL | wpFLAG_HIDDEN, "");
        props->DeclareBool("ENTITY", "FeaturesAuto", &featuresAuto, wpFLAG_HIDDEN, "");
        SetFeaturesAuto(featuresAuto);
    }
    // Set before CreateComponents, so that a manager which asks the entity for its features gets
    // the final ones.
    SetFeatureFlags(featureFlags);
    if (m_hub)
        m_hub->CreateComponents(this, props);
    // Comes after the components exist: with a null mainNode the node is looked up in them.
    // BuildDummies in turn needs the node chosen here.
    AttachMainNode(mainNode);
    if (auto* commun = static_cast<sbCoCommunEntity*>(GetComponent(weCOMP_SB_COMMUN_ENTITY)))
        commun->BuildDummies(m_mainNode, this);
}

void aenEntity::AttachMainNode(sgINode* mainNode)
{
    m_mainNode = mainNode ? mainNode : DisplayNodeOf(*this);

    if (auto* shape = static_cast<dedCoShape*>(GetComponent(weCOMP_DED_SHAPE)))
    {
        sgINode* shapeNode = shape->GetNode();
        // For a waypoint, DisplayNodeOf has already returned the shape's own node; without the
        // second test that node would be made its own parent.
        if (shapeNode && shapeNode != m_mainNode)
        {
            if (m_mainNode)
            {
                shapeNode->SetParent(m_mainNode);
                if (m_mainNode->IsKindOf(sgCLASS_GRAPHIC) && shapeNode->IsKindOf(sgCLASS_GRAPHIC))
                {
                    auto* main = static_cast<sgGraphic*>(m_mainNode);
                    const mmSphere& shapeSphere = static_cast<sgGraphic*>(shapeNode)->GetBoundingSphere();
                    // The larger sphere replaces the smaller one as a whole, without merging: with
                    // radii 50 and 80 the main node takes the shape's sphere, with 80 and 50 it
                    // keeps its own.
                    if (main->GetBoundingSphere().radius < shapeSphere.radius)
                        main->SetBoundingSphere(shapeSphere);
                }
            }
            else
            {
                m_mainNode = shapeNode;
            }
        }
    }

    if (sbCoSimplePosition* position = PositionOf(*this))
    {
        // A missing node is reported, and the position component is then given null.
        if (!m_mainNode)
            kxERROR(kxERR_FAILED, "No main node found for entity '%s'", GetPropertySet()->GetName().GetText());
        position->AttachNode(m_mainNode);
    }

    // An item's lamps are the lights of its main node's scene.
    if (auto* light = static_cast<dlCoLight*>(GetComponent(weCOMP_DL_LIGHT)); light && !light->GetNode())
    {
        // The graph engine stays null when there is no hub, when its display manager is of another
        // class, or when no level manager exists; BuildLights is called in each case.
        auto* display = m_hub ? dynamic_cast<dwDisplayManager*>(m_hub->GetDisplayManager()) : nullptr;
        dlLevelManager* level = display ? display->GetLevelManager() : nullptr;
        light->BuildLights(this, m_mainNode, level ? level->GetGraphEngine() : nullptr);
    }
}

void aenEntity::SetLevelType(uint32_t levelType)
{
    // Stored before the managers are told, so that during OnEntityEnterLevel the entity already
    // reports the new layer.
    m_levelType = levelType;
    if (levelType != sbLEVEL_NONE && m_hub)
        m_hub->OnEntityEnterLevel(levelType, this);
}

void aenEntity::ChangeLevel(uint32_t levelType)
{
    // Here the level type is stored after the call: while the managers move the entity, it still
    // reports the layer it comes from.
    if (m_hub)
        m_hub->OnEntityChangeLevel(levelType, this);
    m_levelType = levelType;
}
