#pragma once
// The AI actor of a fireman, fire vehicle or civilian (component 0x0C09): the single entry through
// which orders reach the unit, and the owner of its behaviours, of which exactly one is current and
// runs every simulation step before the unit's command stack (0x0C08). It publishes the current
// behaviour ("ACTOR.CurrentBehavior"), the head command ("ACTOR.CurrentCommand") and the head
// command's tasks with their states ("ACTOR.Task0" to "ACTOR.Task9") for the debug and editor
// displays. Main thread only.
//
// Save block (stream versions 2 and up): BEGIN, version 2, the behaviour count (u32), each
// behaviour's block in list order, END. The current behaviour is not saved: it is chosen again when
// the entity enters the level.
#include "IA/IACommand/iacWaitingSearch.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstddef>
#include <cstdint>

struct cglSFrameInfo;
struct iacTaskCreationContext;
class iacCoCommandStack;
class iadBehavior;
class sacCoCapacity;
class sbCommand;

class iadCoActor : public weComponent, public iacActorBehaviors, public kxHeapObject<kxHEAP_IA>
{
public:
    static constexpr uint32_t TASK_SLOTS = 10;
    static constexpr uint8_t VERSION = 2; // block version written

    iadCoActor(); // no behaviour; ten empty task names
    ~iadCoActor() override; // releases and deletes the behaviours

    // The component's initialisation; keeps the creation context, finds the command stack, the
    // capacity and the unit (else civilian) component, creates the behaviours of the entity's type
    // (FIREMAN, FIREVEHICLE, CHARACTER: waiting, then attack, waiting current; CIVIL: civil) with
    // their Init, and declares the ACTOR properties. No behaviour's Enter runs here.
    void InitActor(weEntity* entity, wpPropertySet* props, uint16_t typeId, const iacTaskCreationContext* link);
    // Base release; the current behaviour, stack and capacity are forgotten.
    void Release() override;
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // One step: the current behaviour's Update, the stack's Process, then the published names.
    void Update(const cglSFrameInfo* step);

    // Makes the named behaviour current (case ignored): nothing when it is current already; else the
    // current one's Leave (which clears the stack), then the first behaviour of that name, or none,
    // with its Enter. Without a match the published name stays.
    void SetBehavior(const char* name);
    iadBehavior* FindBehavior(const char* name) const;
    // The behaviour "BehaviorWaiting", as the movement tasks read it; null when there is none.
    iacWaitingSearch* FindWaitingSearch() const override;
    iadBehavior* GetBehavior() const { return m_current; } // the current one, or null
    // Appends a behaviour (owned from now on; initialised by the caller). Null is ignored.
    void AddBehavior(kxOwner<iadBehavior> behavior);
    const kxVector<kxOwner<iadBehavior>>& GetBehaviors() const { return m_behaviors; }

    // The unit's orders. ClearCommands: the stack's Clear (uninterruptible commands stay).
    // PushCommand: the capacity gate must accept the name; the command is made by name (arguments:
    // the unit's UID first, ..., -1) and appended. Null when the gate or the stack refuses, the name
    // is unknown, or the command failed at creation (it is then deleted).
    void ClearCommands();
    sbCommand* PushCommand(const char* name, const sbArgList& args);

    iacCoCommandStack* GetCommandStack() const { return m_stack; }
    const iacTaskCreationContext* GetLink() const { return m_link; }
    const kxString& GetCurrentCommand() const { return m_currentCommand; }
    const kxString& GetCurrentBehaviorName() const { return m_currentBehavior; }
    const kxVString& GetTaskNames() const { return m_taskNames; }

private:
    const iacTaskCreationContext* m_link = nullptr;
    kxString m_currentCommand;
    kxVString m_taskNames; // exactly ten, never moved
    kxString m_currentBehavior;
    kxVector<kxOwner<iadBehavior>> m_behaviors; // released and deleted in list order
    iacCoCommandStack* m_stack = nullptr;
    iadBehavior* m_current = nullptr;
    sacCoCapacity* m_capacity = nullptr;
    weComponent* m_actor = nullptr; // the unit component, else the civilian one
};
