#pragma once
// A behaviour: the automatic part of a unit's mind, run every simulation step before the unit's
// command stack by its AI actor (iadCoActor), which owns its behaviours and runs exactly one, the
// current one. The base has no automatic decision; it gives the subclasses the unit's components and
// the command operations that every automatic decision (and the end-of-mission vehicle return) uses.
// Names ("BehaviorWaiting", "BehaviorAttack", "BehaviorCivil") are compared without regard to case.
//
// Save block of the base (and of the attack behaviour): BEGIN, version 0, END.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "SIMU/SimuBase/sbArgList.h"

#include <cstddef>
#include <cstdint>

struct cglSFrameInfo;
struct iacTaskCreationContext;
class iacCoCommandStack;
class kxRandom;
class kxStreamIO;
class sacCoCapacity;
class sacCoCivil;
class sacCoUnit;
class sbCommand;
class sbCommandFactory;
class swSimuManager;
class weEntity;
class wpPropertySet;

class iadBehavior : public kxHeapObject<kxHEAP_IA>
{
public:
    static constexpr uint8_t VERSION = 0; // block version written
    static constexpr float AMBULANCE_RANGE_SQ = 1000000.0f; // (1000 cm)^2, excluded

    iadBehavior() = default;
    virtual ~iadBehavior() = default;
    iadBehavior(const iadBehavior&) = delete;
    iadBehavior& operator=(const iadBehavior&) = delete;

    // Looks up the entity's command stack, capacity, unit and civilian components and keeps the
    // simulation's command factory from the creation context.
    virtual void Init(wpPropertySet* props, weEntity* entity, const iacTaskCreationContext* link);
    virtual void Release() {}
    virtual void Update(const cglSFrameInfo* /*step*/) {}
    virtual void Enter() {}
    virtual void Leave(); // clears the command stack (uninterruptible commands stay)
    // BEGIN, version 0, END (a newer version and bad tags reported, reading goes on). False when the
    // stream ended.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);

    // The automatic orders: the capacity gate must accept the name; the command is made by name with
    // the arguments (the unit's UID first, ..., feedback word, -1). A command that failed at creation
    // is deleted. PushCommand appends, InsertCommand inserts at the index (0 pushes back the running
    // head). The queued command, or null when refused or unknown.
    sbCommand* PushCommand(const char* name, const sbArgList& args);
    sbCommand* InsertCommand(uint32_t index, const char* name, const sbArgList& args);

    // A civilian that may be rescued heads for the nearest living fire vehicle that can heal, when
    // one is closer than 1000 cm (first created wins a tie): "CmdMoveToAmbulance".
    void GoToNearestAmbulance();

    const kxString& GetName() const { return m_name; }
    weEntity* GetEntity() const { return m_entity; }
    iacCoCommandStack* GetCommandStack() const { return m_stack; }

    // The run-time random sequence of the process (not the simulation's): the idle animation choices
    // draw from it, and nothing simulated may depend on it. The IA manager seeds it from the shared
    // simulation seed when a level starts.
    static kxRandom& s_GetRunTimeRandom();

protected:
    // The command made and checked, or empty (refused by the gate, unknown, or failed and deleted).
    kxOwner<sbCommand> MakeCommand(const char* name, const sbArgList& args) const;

    kxString m_name;
    iacCoCommandStack* m_stack = nullptr;
    const sbCommandFactory* m_factory = nullptr;
    const iacTaskCreationContext* m_link = nullptr;
    sacCoCapacity* m_capacity = nullptr;
    sacCoUnit* m_unit = nullptr;
    weEntity* m_entity = nullptr;
    sacCoCivil* m_civil = nullptr;
};
