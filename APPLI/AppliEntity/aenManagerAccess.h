#pragma once
// The single component manager that entities talk to: it holds the list of the real component
// managers (not owned) and forwards every call it receives to each of them, in list order for what
// builds up and in reverse order for what tears down. The world manager owns the hub, fills it
// (simulation, AI, display, sound and network managers, in that order), keeps direct pointers to four
// of them and creates and deletes the managers itself: the hub's own Create is not forwarded.
//
// Forwarding, first to last: Start (AND of the results, true for none), Serialize (inside the hub's
// block), Update, LevelStart (AND), LevelSerialize (inside the hub's block, by stored version),
// LevelReset, SetActiveLevelType, LevelCreate with settings (AND), CreateComponents,
// OnEntityEnterLevel, OnEntityChangeLevel. Last to first: Release, LevelRelease, DestroyComponents,
// OnEntityLeaveLevel. Not forwarded: Create and the one-argument LevelCreate (the base operations).
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

class aenManagerAccess : public weComponentManager
{
public:
    static constexpr uint32_t ROOM = 20;                 // managers reserved for at construction
    // Save-game block written (2: with the display's block, 3: with the network manager's).
    static constexpr uint8_t SERIALIZE_VERSION = 3;
    // Level block written (5: with the display's block, 6: with the network manager's).
    static constexpr uint8_t LEVEL_SERIALIZE_VERSION = 6;

    aenManagerAccess(); // no manager
    ~aenManagerAccess() override; // frees the list; the managers are not deleted

    void AddManager(weComponentManager* manager); // appended; null is ignored
    // Removes the first occurrence keeping the order (and clears a direct pointer to it); false when
    // absent.
    bool RemoveManager(weComponentManager* manager);
    uint32_t GetManagerCount() const { return static_cast<uint32_t>(m_managers.size()); }
    weComponentManager* GetManager(uint32_t i) const { return i < m_managers.size() ? m_managers[i] : nullptr; }

    void Release() override;
    bool Start() override;
    // BEGIN, version 3 (stored v), every manager's block, END; "DisplayManager" moves nothing when
    // v < 2 and "NetworkManager" nothing when v < 3 (their blocks came later). False when the stream
    // ended (or refused a write).
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void Update() override;
    void LevelRelease(uint32_t levelType) override;
    bool LevelStart(uint32_t levelType) override;
    // BEGIN, version 6 (stored v), then for each manager by its name, without regard to case:
    // "DisplayManager" its level data when v >= 5 (else only the base level serialisation, which moves
    // nothing), "SoundManager" only when v >= 3, "NetworkManager" only when v >= 6 (files of versions
    // 4 and 5 were written while its level data moved nothing), any other manager always; END. So a
    // level file of version 1 carries no display, sound or network data. False when the stream ended.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;
    void LevelReset(uint32_t levelType) override;
    void SetActiveLevelType(uint32_t levelType) override; // stored, then forwarded

    using weComponentManager::LevelCreate;
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelSettings) override;
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityChangeLevel(uint32_t levelType, weEntity* entity) override;

    // Direct pointers to members of the list, set by the world manager (null: none).
    void SetSimuManager(weComponentManager* manager) { m_simuManager = manager; }
    void SetDisplayManager(weComponentManager* manager) { m_displayManager = manager; }
    void SetSoundManager(weComponentManager* manager) { m_soundManager = manager; }
    void SetNetworkManager(weComponentManager* manager) { m_networkManager = manager; }
    weComponentManager* GetSimuManager() const { return m_simuManager; }
    weComponentManager* GetDisplayManager() const { return m_displayManager; }
    weComponentManager* GetSoundManager() const { return m_soundManager; }
    weComponentManager* GetNetworkManager() const { return m_networkManager; }

private:
    kxVector<weComponentManager*> m_managers; // not owned
    weComponentManager* m_simuManager;
    weComponentManager* m_displayManager;
    weComponentManager* m_soundManager;
    weComponentManager* m_networkManager;
};
