/*
 * Turns the sound labels of a motion track into keys and plays them when an actor passes them.
 * CreateKey looks up once whether a label's element is 3D, and OnEvents relies on that stored
 * flag, so the engine and its database must be in place before keys are made; otherwise their
 * sounds play but are not placed. Both methods reach the engine through Engine(), which gives null
 * unless the set pointer is still the current engine.
 */
#include "KXLIB/Sound/sndEventHandler.h"

#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundWave.h"

sndEventHandler::sndEventHandler() : motSeqEventHandler("Sound") {}

msSoundEngine* sndEventHandler::Engine() const
{
    return m_engine && m_engine == msSoundEngine::s_Get() ? m_engine : nullptr;
}

motSeqEventKey* sndEventHandler::CreateKey(const void* record)
{
    auto* key = new sndEventKey;
    key->kind = 2;
    if (const auto* text = static_cast<const kxString*>(record))
        key->label = *text;
    msSoundEngine* engine = Engine();
    msSoundDatabase* database = engine ? engine->GetDatabase() : nullptr;
    if (const msSoundDatabaseElement* element = database ? database->FindElement(key->label.GetText()) : nullptr)
        key->use3D = element->GetParams().use3D;
    return key;
}

void sndEventHandler::OnEvents(sgActor* actor, const kxVector<motSeqEventKey*>& keys)
{
    msSoundEngine* engine = Engine();
    if (!IsEnabled() || !engine)
        return;
    for (const motSeqEventKey* event : keys)
    {
        const auto* key = static_cast<const sndEventKey*>(event);
        const msSoundHandle handle = engine->PlaySoundByLabel(key->label.GetText());
        // A handle whose low 16 bits are all set, such as 0x0003FFFF, has no wave to place.
        if ((handle & 0xFFFFu) == 0xFFFFu || !key->use3D)
            continue;
        msSoundWave* wave = engine->GetWave(handle);
        msSoundDatabase* database = engine->GetDatabase();
        const msSoundDatabaseElement* element = database ? database->FindElement(key->label.GetText()) : nullptr;
        // The wave is asked again because the key's flag dates from its creation, and the cast
        // below needs a real 3D wave.
        if (!wave || !element || !wave->Is3D())
            continue;
        wave->SetVolume(element->GetParams().volume);
        auto* wave3D = static_cast<msSoundWave3D*>(wave);
        msSound3DParams params;
        // The current parameters are read first so that fields not set below keep their values.
        wave3D->Get3DParams(params);
        params.minDistance = element->GetParams().minDistance;
        params.maxDistance = element->GetParams().maxDistance;
        const mmPnt3<float> at = actor ? actor->GetWorldPosition() : mmPnt3<float>();
        params.position[0] = at.x * m_scale;
        params.position[1] = at.y * m_scale;
        params.position[2] = at.z * m_scale;
        wave3D->Set3DParams(params);
    }
}
