#pragma once
// The AI's path-walking layer ("NavigatorManager"), owned by the AI manager, which forwards it every
// life-cycle call, entity hook, step and save. So far it holds no navigator: it keeps the creation
// context and writes its empty save and level blocks (BEGIN, version 1, [level: the manager's
// properties], END). Main thread only.
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct iacTaskCreationContext;
class kxStreamIO;

class iapNavigatorManager : public weComponentManager
{
public:
    static constexpr uint8_t VERSION = 1; // both blocks

    iapNavigatorManager();
    ~iapNavigatorManager() override = default;

    void Init(const iacTaskCreationContext* context); // base Create; the context is kept
    // One AI step (dt seconds), after the actors.
    void Update(float dt);
    using wmBaseManager::Update;

    // BEGIN, version 1, END; a newer version and bad tags are reported, reading goes on. False when
    // the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // BEGIN, version 1, the manager's property set, END.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;

    const iacTaskCreationContext* GetContext() const { return m_context; }
    uint32_t GetUpdateCount() const { return m_updates; }

private:
    const iacTaskCreationContext* m_context = nullptr;
    uint32_t m_updates = 0;
};
