#pragma once
// Shared fixture of the entity and manager tests: the property statics, the program's four UID
// groups, the entity scratch stream, the reports of the general channels, and a component with a
// payload of its own.
#include "KXLIB/Core/kxStreamBin.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponent.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxStreamTestBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class weWorldFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        uids = wbUIDController::s_Get();
        ASSERT_NE(uids, nullptr);
    }
    void TearDown() override
    {
        weEntity::s_SetNamingHook(nullptr, nullptr);
        globals.reset();
    }

    std::vector<std::string> Reports(int32_t code) const
    {
        return capture.Texts(code);
    }

    kxErrorCapture capture{kxERR_ASSERT, kxERR_TRACE, kxERR_FAILED, kxERR_WARNING};
    std::optional<weWorldGlobals> globals;
    wbUIDController* uids = nullptr;
};

// A component with a payload of its own after the base block: payloadWords u32 words, each the
// value, written in a block of its own. readWords (when not -1) makes it read another number of words
// than it writes, as a component of another build would. Records its releases and deletions.
class weTestComponent : public weComponent
{
public:
    explicit weTestComponent(std::vector<uint16_t>* log = nullptr) : log(log) {}
    ~weTestComponent() override
    {
        if (log)
            log->push_back(static_cast<uint16_t>(0x8000u | (GetTypeId() & 0x7FFF)));
    }
    void Release() override
    {
        if (log)
            log->push_back(GetTypeId());
        weComponent::Release();
    }
    bool Serialize(kxStreamIO& stream, uint32_t version) override
    {
        if (!weComponent::Serialize(stream, version))
            return false;
        const bool reading = stream.GetDirection() == kxSTREAM_READ;
        uint32_t words = payloadWords;
        if (reading && readWords >= 0)
            words = static_cast<uint32_t>(readWords);
        for (uint32_t i = 0; i < words; ++i)
            if (stream.Serialize(&value, sizeof value, 1) != 1)
                return false;
        return true;
    }

    uint32_t value = 0;
    uint32_t payloadWords = 1;
    int32_t readWords = -1;
    std::vector<uint16_t>* log;
};

// A new test component initialised in the entity and stored under the id.
inline weTestComponent* AddTestComponent(weEntity& entity, uint16_t id, uint32_t value = 0, bool save = true,
                                         std::vector<uint16_t>* log = nullptr)
{
    auto* component = new weTestComponent(log);
    component->Init(&entity, entity.GetPropertySet(), id);
    component->value = value;
    component->SetSaveFlag(save);
    entity.AddComponent(component);
    return component;
}
