#pragma once
// The AI's navigation layer ("NavigatorManager"), owned by the AI manager, which forwards it every
// life-cycle call, entity hook, step and save. It gives every fireman, fire vehicle and civilian a
// path command stack (iapCoPathCommandStack) and a navigator (iapCoNavigator), keeps those of the
// entities in the level (ordered by unique id), processes every path command stack and then every
// navigator each AI step, and makes the walk "CmdWalk" / "TskWalk" creatable through the
// simulation's factories. Its save and level blocks are empty (BEGIN, version 1, [level: the
// manager's properties], END); after a level block is read every navigator restores what its links
// need. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct cglSFrameInfo;
struct iacTaskCreationContext;
class iapCoNavigator;
class iapCoPathCommandStack;
class kxStreamIO;
struct sbCell;
struct spGraphStrap;
struct spRouteGraphChange;

class iapNavigatorManager : public weComponentManager
{
public:
    static constexpr uint8_t VERSION = 1; // both blocks

    iapNavigatorManager();
    ~iapNavigatorManager() override; // the hooks come off

    // Base Create; the context is kept; "CmdWalk" and "TskWalk" are registered with the context's
    // factories (once).
    void Init(const iacTaskCreationContext* context);
    // One AI step, after the actors: every path command stack processed, then every navigator.
    void Update(const cglSFrameInfo* step);
    using wmBaseManager::Update;

    // For firemen, fire vehicles and civilians: a path command stack and a navigator.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    void LevelRelease(uint32_t levelType) override; // base, then both lists emptied
    // Takes the navigation's hooks off the simulation (those still its own) and its names ("CmdWalk",
    // "TskWalk") off the context's factories, then base Release. The destructor does the same.
    void Release() override;

    // BEGIN, version 1, END; a newer version and bad tags are reported, reading goes on. False when
    // the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // BEGIN, version 1, the manager's property set, END; once read, every navigator restores its links.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;

    const iacTaskCreationContext* GetContext() const { return m_context; }
    uint32_t GetUpdateCount() const { return m_updates; }
    // The navigation of one entity in the level.
    struct Entry
    {
        uint32_t uid;
        iapCoNavigator* navigator;      // may be null
        iapCoPathCommandStack* stack; // may be null
    };
    const kxVector<Entry>& GetEntries() const { return m_entries; }

    // The factory creators of "CmdWalk" and "TskWalk" (user: this manager); any other name gives null.
    // Walkers whose current route holds a node of the changed link or strap are stopped (record: an
    // spRouteGraphChange; installed as the simulation's route-graph hook and strap-removal hook, told
    // to every live manager).
    void OnRouteGraphChanged(const spRouteGraphChange& change);
    static void s_OnRouteGraphChanged(const void* record, void* context);
    static void s_OnStrapRemoved(const spGraphStrap& strap, void* context);
    // The sector manager's connectivity question for cells of unconnected groups: true when the entity
    // stands on an aerial ladder whose strap's ends connect cell a (asked with this callback off).
    static bool s_AerialLadderConnectivity(const sbCell* a, const sbCell* b, weEntity* entity, void* context);

    static sbCommandOwner s_CreateCommand(const char* name, void* user, const sbArgList& args);
    static sbTaskOwner s_CreateTask(const char* name, void* user, const sbArgList& args);

private:
    void InstallHooks();
    void UninstallHooks();
    void Unregister(); // takes off the factory records that Init made

    const iacTaskCreationContext* m_context = nullptr;
    bool m_hooked = false;
    uint32_t m_updates = 0;
    bool m_registered = false;
    void Forget(const weEntity* entity);

    kxVector<Entry> m_entries; // the entities in the level, by unique id

    static inline kxVector<iapNavigatorManager*> s_live; // the managers whose hooks are in
};
