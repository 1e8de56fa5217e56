#pragma once
// The unit display manager: gives firemen, fire vehicles and civilians their unit display (duCoUnit),
// whose actor is the entity's main node, keeps the list of the units active in the level and saves
// its manager and level blocks. What exists so far is the component life cycle, the active list and
// the blocks. Main thread only.
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponentManager.h"

struct cglSFrameInfo;
class duCoUnit;
class sgGraphEngine;

class duUnitManager : public weComponentManager, public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    duUnitManager(); // named "UnitDisplay"
    ~duUnitManager() override;

    // Keeps the level graph engine (not owned; may be null).
    virtual bool Init(sgGraphEngine* graph);
    // Firemen, fire vehicles and civilians get a duCoUnit unless they have one (an editor's or a
    // test's own display); other entities nothing.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    // The entity's duCoUnit leaves it (its actor taken off the entity's position first) and the list.
    void DestroyComponents(weEntity* entity) override;
    // An entity with a duCoUnit joins the active list (once); a leaving one leaves it.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    void LevelRelease(uint32_t levelType) override; // the active list is emptied
    // Manager block: BEGIN, version 1, END. Level block: BEGIN, version 0, END. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;

    virtual void Update(const cglSFrameInfo* frame) { (void)frame; }
    const kxVector<duCoUnit*>& GetActiveUnits() const { return m_active; }

private:
    sgGraphEngine* m_graph = nullptr;
    kxVector<duCoUnit*> m_active; // not owned
};
