#pragma once
// The damage-state display (component 0xB051, weCOMP_DI_DISP_DAMAGE_STATE) of items, firemen,
// vehicles and civilians. The entity's scene file holds under its root one child model per damage
// step, each named by the rule "_e#" (house_e1, house_e2, ...; a dummy takes part only when its name
// holds "_animation_e", in any case); the component keeps exactly one of them attached to the root,
// the one of the damage step of the entity's life points (sacCoDamageState), swaps it when the step
// changes and then plays the damage animation. For a tree root it hands the fraction of lost life
// to the tree. It declares the properties that name the entity's model files, which the item and
// unit displays read to build the root node before handing it to SetRoot.
//
// Ownership: a model detached from the root is held by this component until it is hung back under
// the root (SetRoot, Release, or the destructor when Release did not run). The root must outlive
// Release. Main thread only; OnLifeChanged runs inside the simulation's life-points update.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>

class sacCoDamageState;
class sanCoAnimPlayer;
class sgGraphEngine;
class sgINode;
class weEntity;
class wpProperty;

class diCoDispDamageState : public weComponent
{
public:
    static constexpr uint8_t VERSION = 2;         // block version written
    static constexpr uint32_t MAX_MODELS = 10;    // slots of the naming rule's numbers (1 to 9 used)
    static constexpr float ANIM_BLEND_MS = 250.0f;

    diCoDispDamageState() = default;
    ~diCoDispDamageState() override; // hangs detached models back under the root when Release did not

    // Base Init (id 0xB051); keeps the life points (0xA024, its life observer registered) and the
    // animation player (0xA013, its queue cleared); declares "DISPLAY"."Model", "SPEEDTREE"."TreeModel",
    // "DAMAGE"."UseDamage" and "DISPLAY"."DamageAnim"; the damage animation becomes
    // "ItemDestruction/id_<model title>" when "Data/Gfx/Anim/<that>.anim" exists. The graph engine
    // (may be null) is the one later life changes update the lights of. Always true.
    bool Setup(sgGraphEngine* graph, weEntity* entity, wpPropertySet* props);
    // Makes the node the root (null: none) after hanging every model back under the old root, and,
    // with "UseDamage" set, collects the root's damage models by the naming rule (reports on channels
    // -1 and -2 as it goes) and declares "DAMAGE"."DamageModel<n>" for each. Attaches none.
    void SetRoot(sgINode* node);
    // Shows the model of the current damage step at once (the last model for a step beyond them),
    // its damage animation at its end. Nothing without models. graph (may be null) is kept.
    void ApplyNow(sgGraphEngine* graph);
    // Attaches models[current index] alone under the root, rebuilds the root actor's child map and
    // (unless keep bounds) its bounds, updates the subtree's lights, and for a step above 0 plays the
    // damage animation: at its end at once when immediate, else through the synchroniser.
    void ShowModel(sgGraphEngine* graph, bool immediate);
    void SetKeepBounds(bool keep) { m_keepBounds = keep; } // doors keep their bounds
    // The life observer (user: the component): a tree's damage amount, then the step's model.
    static void s_OnLifeChanged(sacCoDamageState* life, bool stepChanged, void* user);
    // SetRoot(null), the life observer removed, the kept properties taken out of the set, base Release.
    void Release() override;
    // BEGIN, version 2, the component's block, END (a newer version is reported and read alike).
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    sgINode* GetRoot() const { return m_root; }
    bool IsTreeRoot() const { return m_treeRoot; }
    uint32_t GetModelCount() const { return static_cast<uint32_t>(m_models.size()); }
    sgINode* GetModel(uint32_t index) const { return index < m_models.size() ? m_models[index] : nullptr; }
    const kxString& GetModelName(uint32_t index) const { return m_modelNames[index]; } // index below the count
    int32_t GetCurrentIndex() const { return m_currentIndex; } // -1 until a model is chosen
    bool GetUseDamage() const { return m_useDamage; }
    bool GetKeepBounds() const { return m_keepBounds; }
    const kxString& GetModel() const { return m_model; }
    const kxString& GetTreeModel() const { return m_treeModel; }
    const kxString& GetDamageAnim() const { return m_damageAnim; }

private:
    void OnLifeChanged(sacCoDamageState* life);
    void HangModelsBack(); // every model under the root again
    void RemoveKept(const char* group, const char* name, wpProperty* declared);

    kxVector<kxString> m_modelNames;
    weEntity* m_entity = nullptr; // the owner (not owned), to know whether its life points still exist
    kxVector<sgINode*> m_models; // in damage order (element 0 = "_e1"); detached ones held here
    bool m_useDamage = false;
    bool m_treeRoot = false;
    bool m_keepBounds = false;
    kxString m_treeModel;
    kxString m_model;
    kxString m_damageAnim;
    int32_t m_currentIndex = -1;
    sacCoDamageState* m_life = nullptr;     // not owned: a component of the same entity
    sgINode* m_root = nullptr;              // not owned
    sanCoAnimPlayer* m_player = nullptr;    // not owned: a component of the same entity
    sgGraphEngine* m_graph = nullptr;       // not owned: the level's graph engine
    wpProperty* m_modelProperty = nullptr;  // the kept properties declared here, taken out at Release
    wpProperty* m_treeProperty = nullptr;
    wpProperty* m_useProperty = nullptr;
};
