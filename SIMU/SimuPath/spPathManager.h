#pragma once
// The path manager: the component manager of path finding and movement. It gives every fireman,
// fire vehicle and civilian its path component, registers those components while their entity is in
// the level, owns the path calculator and hands out the 100 path slots: a request takes a slot for as
// long as its path is live, stopping the path gives it back (slots are reused first in, first out).
// Every simulation step it runs the vehicle traffic pass and moves every registered component. The
// AI reaches path finding only through RequestPath and StopPath.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>

struct cglSFrameInfo;
class sbGridManager;
class spCoPath;
class spVehicleTraffic;
class wbMemoryPool;

class spPathManager : public weComponentManager
{
public:
    static constexpr uint32_t SLOT_COUNT = 100;
    static constexpr uint32_t LINKS_PER_BLOCK = 1024; // link records the pool grows by

    spPathManager();
    ~spPathManager() override;

    // The calculator, the traffic pass, the link pool (published for the route graph) and the four
    // "SMOOTHING" settings.
    void Create() override;
    void Release() override;
    using weComponentManager::LevelCreate;
    // Gives the level's grid and sectors to the calculator and fills the free slots 0..99. True.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbGridManager* grid);
    void LevelRelease(uint32_t levelType) override;
    // The base's level data, then the route graphs rebuilt from the sector data just read or about
    // to be written. Nothing of the manager's own is moved.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;
    // A path component for firemen, fire vehicles and civilians; nothing for other entities.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    // A component of this manager being released, however its entity goes (the entity manager
    // deletes entities on its own at a level's end): its live path, slot and registration go with it.
    void Forget(spCoPath* path);
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    // Stops the entity's live path, frees its reserved cells and unregisters its component.
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    using weComponentManager::Update;
    void Update(const cglSFrameInfo* step); // the traffic pass, then every registered component moved

    // Starts the path the caller has set on the component (start, goal, speed, straps). The outcome is
    // its State: 0 live, 4 refused (sectors not valid, all slots busy) or failed. A component with a
    // live path has it stopped first.
    void RequestPath(spCoPath* path);
    // Ends the component's live path and frees its slot; nothing when it holds none.
    void StopPath(spCoPath* path);

    // The candidate filter of the cell grid's free-position search (an sbCellManager::ReachCallback):
    // marks the cells of the square of radius cells around the start cell whose sector the asking
    // entity reaches through route nodes within the radius (spSectorReach); context is the path
    // manager's spPathCalculator (null: nothing marked), user the strap-kind mask. Without a route
    // graph every cell the entity reaches in the sector model is marked.
    static void s_FreePositionFilter(int32_t cellX, int32_t cellY, uint32_t asker, uint8_t* mask, int32_t radius,
                                     void* context, uint32_t user);

    spPathCalculator* GetCalculator() const { return m_calculator.get(); }
    spVehicleTraffic* GetTraffic() const { return m_traffic.get(); }
    // The route search; its muted path node is stored in grid files and save games.
    spSectorRouteCalculator& GetSectorRouteCalculator() { return m_calculator->GetSectorRoutes(); }
    const kxVector<spCoPath*>& GetRegistered() const { return Registered(); }
    const std::deque<uint32_t>& GetFreeSlots() const { return m_freeSlots; }
    const std::deque<uint32_t>& GetBusySlots() const { return m_busySlots; }
    spCoPath* GetSlotHolder(uint32_t slot) const { return slot < m_slots.size() ? m_slots[slot] : nullptr; }
    sbGridManager* GetGrid() const { return m_grid; }
    // The recording of the walkers' cell searches for the designers' path display: off at start and
    // after a level's release, it only writes each walker's record (spCoPath::GetAStarRecord) and
    // changes no path.
    void SetAStarRecording(bool on) { m_calculator->GetCellRoutes().SetRecording(on); }
    bool IsAStarRecording() const { return m_calculator->GetCellRoutes().IsRecording(); }

private:
    void FreeSlot(uint32_t slot);
    void Register(spCoPath* path); // appended unless registered already
    bool Unregister(spCoPath* path); // false when it was not registered
    // The registered components in order of registration. A component leaving only leaves a hole,
    // squeezed out here (or once holes are half the list), so that a whole level leaving stays linear.
    const kxVector<spCoPath*>& Registered() const;

    std::unique_ptr<spVehicleTraffic> m_traffic;
    uint32_t m_slotCount = SLOT_COUNT;
    std::deque<uint32_t> m_freeSlots;
    std::deque<uint32_t> m_busySlots;
    kxVector<spCoPath*> m_slots;
    std::unique_ptr<spPathCalculator> m_calculator;
    sbGridManager* m_grid = nullptr;
    mutable kxVector<spCoPath*> m_registered;                  // holes are null
    mutable std::unordered_map<spCoPath*, size_t> m_registeredAt; // each registered component's index
    mutable size_t m_registeredHoles = 0;
    bool m_moving = false; // inside the step's walk, which hands the list to the moves: no holes then
    std::unordered_set<spCoPath*> m_made; // every live component made here, told when the manager goes
    std::unique_ptr<wbMemoryPool> m_linkPool;
};
