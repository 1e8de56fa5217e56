#include "DISPLAY/DisplayUnit/duCoUnit.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/SceneImport/siGraphBank.h"
#include "KXLIB/SceneImport/siNode.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
// The file's node under parent, with its subtree: graphic classes become graphic nodes, the rest
// (bones, dummies, groups) plain nodes; each keeps its name and local matrix.
void BuildNode(const siNode& source, sgINode* parent, uint32_t depth)
{
    if (depth > siNode::MAX_DEPTH)
        return;
    sgNode* node = source.classId == sgCLASS_MESH || source.classId == sgCLASS_GRAPHIC ? new sgGraphic : new sgNode;
    node->SetName(source.name);
    node->SetLocalMatrix(source.localMatrix);
    node->SetParent(parent);
    for (const std::unique_ptr<siNode>& child : source.children)
        if (child)
            BuildNode(*child, node, depth + 1);
}
} // namespace

duCoUnit::duCoUnit() = default;
duCoUnit::~duCoUnit() = default;

kxString duCoUnit::s_ModelPath(uint32_t entityType, const kxString& model)
{
    const char* folder = entityType == sbENTITY_FIREMAN       ? "Fireman"
                         : entityType == sbENTITY_FIREVEHICLE ? "FireVehicle"
                         : entityType == sbENTITY_CIVIL       ? "Civil"
                                                              : nullptr;
    kxString path;
    if (folder && !model.IsEmpty())
        path.Format("Data/Gfx/Unit/%s/%s.sg", folder, model.GetText());
    return path;
}

void duCoUnit::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    weComponent::Init(entity, props, typeId);
    if (props)
        props->DeclareString("DISPLAY", "MODEL", &m_model, wpFLAG_LABEL, "Scene file of the unit");
    // The sprinkler effects of the agents ("Data/Gfx/Effect/<name>.sg"): the simulation aims each jet
    // with its effect's gravity.
    if (props && entity && entity->GetType() != sbENTITY_CIVIL)
    {
        props->DeclareString("DISPLAY", "CurrentSprinkler", &m_currentSprinkler, wpFLAG_LABEL,
                             "Current sprinkler model");
        props->DeclareString("DISPLAY", "WaterSprinkler", &m_sprinklers[0], 0,
                             "Particle model which must be used for water sprinkler");
        props->DeclareString("DISPLAY", "PowderSprinkler", &m_sprinklers[1], 0,
                             "Particle model which must be used for powder sprinkler");
        props->DeclareString("DISPLAY", "MetalSprinkler", &m_sprinklers[2], 0,
                             "Particle model which must be used for metal sprinkler");
        props->DeclareString("DISPLAY", "FoamSprinkler", &m_sprinklers[3], 0,
                             "Particle model which must be used for foam sprinkler");
    }
    BuildModel(entity ? entity->GetType() : 0);
}

void duCoUnit::BuildModel(uint32_t entityType)
{
    m_actor = std::make_unique<sgActor>();
    if (!m_node)
        m_node = m_actor.get(); // a node given before stays the main node
    const kxString path = s_ModelPath(entityType, m_model);
    m_actor->SetName(m_model);
    if (!path.IsEmpty() && kxFileExists(path, false))
        if (siGraphBank* bank = siGraphBank::GetInstance())
            if (const std::shared_ptr<siGraph> graph = bank->GetGraph(path); graph && graph->GetRoot())
                // The actor stands for the file's root.
                for (const std::unique_ptr<siNode>& child : graph->GetRoot()->children)
                    if (child)
                        BuildNode(*child, m_actor.get(), 1);
    m_actor->BuildChildMap();
}
