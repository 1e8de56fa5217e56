/*
 * Keeps the one attached child of a scene root in step with the entity's damage. Setup comes
 * first: it finds the life component and the animation player and registers the life observer.
 * SetRoot then sorts the root's children into m_models, and ApplyNow or a life change picks
 * m_currentIndex and has ShowModel swap the models. Detached models are tracked through m_models,
 * so they are hung back before that list or the root pointer is dropped.
 */
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgSpeedTree.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentCast.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace
{
// The first naming fault of the run is a failure; later ones are traces.
bool s_namingReported = false;

void ReportNaming(const char* name, const char* model)
{
    const int32_t channel = s_namingReported ? kxERR_TRACE : kxERR_FAILED;
    s_namingReported = true;
    kxERROR(channel, "node [%s] in file [%s] doesn't follow naming rules (_e#)", name, model);
}

void DeclareModelName(wpPropertySet* props, uint32_t n, kxString* member)
{
    char key[32];
    std::snprintf(key, sizeof key, "DamageModel%u", static_cast<unsigned>(n));
    props->DeclareString("DAMAGE", key, member, wpFLAG_LABEL,
                         "Model to use when reaching corresponding life point threshold");
}
} // namespace

diCoDispDamageState::~diCoDispDamageState()
{
    if (m_root)
        HangModelsBack();
}

bool diCoDispDamageState::Setup(sgGraphEngine* graph, weEntity* entity, wpPropertySet* props)
{
    weComponent::Init(entity, props, weCOMP_DI_DISP_DAMAGE_STATE);
    m_entity = entity;
    m_graph = graph;
    m_life = entity ? weComponentCast<sacCoDamageState>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
    m_player = entity ? weComponentCast<sanCoAnimPlayer>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER)) : nullptr;
    if (m_player)
        m_player->ClearQueue();

    if (props)
    {
        const uint8_t kept = wpFLAG_LABEL | wpFLAG_KEPT;
        const bool item = entity && entity->GetType() == sbENTITY_ITEM;
        m_modelProperty = props->DeclareString("DISPLAY", "Model", &m_model, kept, "Entity main sg file");
        m_treeProperty = props->DeclareString("SPEEDTREE", "TreeModel", &m_treeModel,
                                              item ? kept : static_cast<uint8_t>(kept | wpFLAG_HIDDEN),
                                              "Entity speedtree spt file");
        m_useProperty = props->DeclareBool("DAMAGE", "UseDamage", &m_useDamage, kept,
                                           "Wether model corresponding to damage steps must be used or not");
        props->DeclareString("DISPLAY", "DamageAnim", &m_damageAnim, wpFLAG_LABEL,
                             "Entity main anim file for damage steps");
    }

    // The default damage animation, named after the model, when its file exists.
    kxString title;
    // Runs after the declarations because it reads m_model. A title of barn gives the animation
    // ItemDestruction/id_barn and the path Data/Gfx/Anim/ItemDestruction/id_barn.anim; without
    // that file m_damageAnim keeps the value it has.
    kxGetFileTitle(title, m_model);
    kxString anim;
    anim.Format("ItemDestruction/id_%s", title.GetText());
    kxString path;
    path.Format("Data/Gfx/Anim/%s.anim", anim.GetText());
    if (kxFileExists(path, true))
        m_damageAnim = anim;

    m_root = nullptr;
    if (m_life)
        m_life->AddLifeObserver(&diCoDispDamageState::s_OnLifeChanged, this);
    return true;
}

void diCoDispDamageState::HangModelsBack()
{
    // A model already under the root is left alone. Afterwards a scan of the root's children finds
    // every model again, which SetRoot needs when it is given the same node twice.
    for (sgINode* model : m_models)
        if (model && model->GetParent() != m_root)
            model->SetParent(m_root);
}

// Puts each usable child in the slot of its number, then takes the unbroken run from slot 0 as
// m_models. Hanging back must come first, as it needs both the old root and the old list. The
// collected models are all still attached on return; the first ShowModel detaches the others.
void diCoDispDamageState::SetRoot(sgINode* node)
{
    if (m_root)
        HangModelsBack(); // the old root holds all its children again
    // The old root's models are no longer ours to switch.
    m_models.clear();
    m_modelNames.clear();
    m_root = node;
    // Set even when UseDamage is off, because OnLifeChanged passes the burn to a tree that has no
    // damage models.
    m_treeRoot = node && node->GetClassId() == sgCLASS_SPEED_TREE;
    if (!m_useDamage || !node)
        return;
    m_currentIndex = -1;

    sgINode* slots[MAX_MODELS] = {};
    const char* model = m_model.GetText();
    const int32_t count = node->GetChildCount();
    for (int32_t i = 0; i < count; ++i)
    {
        sgINode* child = node->GetChild(i);
        if (!child)
            continue;
        std::string name = child->GetName().GetText();
        // Only a dummy's name is lowered. Other names keep their case, so House_E1 is reported
        // below yet still fills slot 0 through its last digit.
        if (child->GetClassId() == sgCLASS_DUMMY)
        {
            // Dummies take part only as damage animation nodes.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name.find("_animation_e") == std::string::npos)
                continue;
        }
        const size_t underscore = name.rfind('_');
        // The mark must start at the last underscore and be followed by a digit. In house_e1 it is
        // at 5 and the digit at 7. In house_e1_old the last underscore starts _old, so the name is
        // reported, and its final d gives 52, which the range test rejects.
        const size_t mark = underscore == std::string::npos ? std::string::npos : name.find("_e", underscore);
        if (mark == std::string::npos || mark + 2 >= name.size() ||
            !std::isdigit(static_cast<unsigned char>(name[mark + 2])))
            ReportNaming(child->GetName().GetText(), model); // still taken into account
        // Only the last character counts: wall_e12 is model 2.
        const int32_t number = name.empty() ? -1 : name.back() - '0';
        if (number >= 1 && number <= 9)
        {
            sgINode*& slot = slots[number - 1];
            if (!slot)
                slot = child;
            else
                kxERROR(kxERR_TRACE, "conflict number damage model [%s] and [%s] in [%s]", slot->GetName().GetText(),
                        child->GetName().GetText(), model);
        }
        else
            kxERROR(kxERR_TRACE, "Invalid index damage model [%s] in [%s]", child->GetName().GetText(), model);
    }

    // The models in use run from slot 0 to the first empty one.
    uint32_t used = 0;
    // A gap ends the usable run. With _e1, _e2 and _e4, used stops at 2; slot 3 is then found
    // filled, and its index 3 is also the number of the missing model.
    while (used < MAX_MODELS && slots[used])
        ++used;
    for (uint32_t i = used + 1; i < MAX_MODELS; ++i)
        if (slots[i])
        {
            kxERROR(kxERR_TRACE, "Missing model numbered [%d] in damage model list in [%s]", static_cast<int32_t>(i),
                    model);
            break;
        }

    m_models.resize(used);
    m_modelNames.resize(used);
    mmMatrix44 identity;
    identity.SetIdentity();
    for (uint32_t n = 0; n < used; ++n)
    {
        m_models[n] = slots[n];
        // Every model takes the root's own frame, so swapping them brings in no offset or turn of
        // their own.
        slots[n]->SetLocalMatrix(identity);
        m_modelNames[n] = slots[n]->GetName();
    }
    // Declared once the vector holds its final size: each property binds to its element.
    if (m_props)
        for (uint32_t n = 0; n < used; ++n)
            DeclareModelName(m_props, n, &m_modelNames[n]);
}

void diCoDispDamageState::ApplyNow(sgGraphEngine* graph)
{
    if (graph)
        m_graph = graph;
    if (m_models.empty())
        return;
    // Without a life component, step 0 is shown. For step 5 and three models the index becomes
    // min(5, 2) = 2; the empty test above keeps size() - 1 from wrapping.
    const uint32_t step = m_life ? m_life->GetCurrentDamageStep() : 0;
    // A step beyond the models shows the most damaged one there is.
    m_currentIndex = static_cast<int32_t>(std::min<uint32_t>(step, static_cast<uint32_t>(m_models.size()) - 1));
    ShowModel(graph ? graph : m_graph, true);
}

void diCoDispDamageState::ShowModel(sgGraphEngine* graph, bool immediate)
{
    if (!m_root || m_currentIndex < 0 || static_cast<size_t>(m_currentIndex) >= m_models.size())
        return;
    // All models are detached, not just the last one shown, since after SetRoot every one of them
    // still hangs under the root.
    for (sgINode* model : m_models)
        if (model->GetParent())
            model->SetParent(nullptr); // held here while detached
    m_models[static_cast<size_t>(m_currentIndex)]->SetParent(m_root);

    if (m_root->IsKindOf(sgCLASS_ACTOR))
    {
        auto* actor = static_cast<sgActor*>(m_root);
        actor->BuildChildMap();
        if (!m_keepBounds)
            actor->BuildBoundingBox();
    }
    if (graph)
        graph->UpdateLights(m_root);

    if (!m_player || m_currentIndex == 0 || m_damageAnim.IsEmpty())
        return;
    sanSAnimDscr descriptor;
    descriptor.file = m_damageAnim;
    if (immediate)
    {
        m_player->ClearQueue();
        m_player->PlayAnim(descriptor, ANIM_BLEND_MS);
        m_player->JumpToEnd(); // the final pose at once
    }
    else
    {
        // Starts when the drawn entity reaches the current simulated pose.
        m_player->CancelAnim();
        m_player->PlayDescriptor(descriptor);
    }
}

// The step flag is ignored: a tree's burn follows the life points between steps too, and the
// member function finds a step change itself by comparing with m_currentIndex.
void diCoDispDamageState::s_OnLifeChanged(sacCoDamageState* life, bool, void* user)
{
    if (user)
        static_cast<diCoDispDamageState*>(user)->OnLifeChanged(life);
}

void diCoDispDamageState::OnLifeChanged(sacCoDamageState* life)
{
    if (!life)
        return;
    // m_treeRoot is true only while m_root is a speed tree, which makes the cast valid. The limit
    // on the maximum also rules out a division by zero. With 30 points left of 40 the burn is
    // 0.25.
    if (m_treeRoot && life->GetMaxLifePoints() > 1.0f)
        static_cast<sgSpeedTree*>(m_root)->SetBurn(1.0f - life->GetLifePoints() / life->GetMaxLifePoints());
    if (m_models.empty())
        return;
    const uint32_t step = life->GetCurrentDamageStep();
    // An unchanged step does no scene work. After SetRoot the index is -1, so a step that has a
    // model is shown even if ApplyNow has not run.
    if (step < m_models.size() && static_cast<int32_t>(step) != m_currentIndex)
    {
        m_currentIndex = static_cast<int32_t>(step);
        ShowModel(m_graph, false);
    }
}

void diCoDispDamageState::RemoveKept(const char* group, const char* name, wpProperty* declared)
{
    // Only while the set still holds ours: another component may have declared the key since.
    if (m_props && declared && m_props->GetProperty(group, name) == declared)
        m_props->RemoveProperty(group, name);
}

void diCoDispDamageState::Release()
{
    // Done while the root is still known, so that the detached models can go back under it.
    SetRoot(nullptr);
    // An entity released component by component may have deleted its life points already (their
    // entry then holds null): only a life component the entity still holds is told.
    if (m_life && (!m_entity || m_entity->GetComponent(weCOMP_SAC_DAMAGE_STATE) == m_life))
        m_life->RemoveLifeObserver(&diCoDispDamageState::s_OnLifeChanged, this);
    // With these pointers and the property handles cleared, a second call skips the removals.
    m_life = nullptr;
    m_player = nullptr;
    RemoveKept("DISPLAY", "Model", m_modelProperty);
    RemoveKept("SPEEDTREE", "TreeModel", m_treeProperty);
    RemoveKept("DAMAGE", "UseDamage", m_useProperty);
    m_modelProperty = m_treeProperty = m_useProperty = nullptr;
    weComponent::Release();
}

bool diCoDispDamageState::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    // The chain stops at the first part that fails. The current index is not stored; ApplyNow or a
    // life change chooses it from the life points.
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           weComponent::Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}
