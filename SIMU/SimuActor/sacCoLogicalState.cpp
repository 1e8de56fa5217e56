/*
 * Keeps an entity's named states and moves between them. Up to three records are filled from the
 * property set, by SetStateName or from a saved stream, and the named ones are listed by pointer
 * in naming order. The current index counts in that list, not in record numbers, and must change
 * together with the current name. EnterState selects a state, then plays animations, runs the
 * script and tells the observers, while ForceState only selects and poses, which is what loading
 * uses. A write to the "CurrentState" property ends in EnterState, and a write to a name property
 * ends in SetStateName.
 */
#include "SIMU/SimuActor/sacCoLogicalState.h"

#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxVString.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* G = "LOGICAL_STATE";
constexpr float BLEND_MS = 250.0f;

// A null name counts as the empty text. Records in the named list carry a non-empty name, so null
// or empty finds no state.
bool SameName(const kxString& a, const char* b)
{
    return a.EqualsNoCase(b ? b : "");
}

sanCoAnimPlayer* PlayerOf(weEntity* entity)
{
    return entity ? dynamic_cast<sanCoAnimPlayer*>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER)) : nullptr;
}

// Does nothing without a player or a file, so callers need not test either. With jumpToEnd the
// animation starts and is moved to its end at once, leaving the final pose; otherwise the running
// animation is cancelled first. clearFirst counts only together with jumpToEnd.
void Play(sanCoAnimPlayer* player, const kxString& file, uint32_t flags, const char* dummy, bool jumpToEnd,
          bool clearFirst)
{
    if (!player || file.IsEmpty())
        return;
    sanSAnimDscr descriptor;
    descriptor.file = sacCoLogicalState::s_AnimForDummy(file, dummy);
    descriptor.flags = flags;
    if (jumpToEnd)
    {
        if (clearFirst)
            player->ClearQueue();
        player->PlayAnim(descriptor, BLEND_MS);
        player->JumpToEnd();
    }
    else
    {
        player->CancelAnim();
        player->PlayDescriptor(descriptor);
    }
}
} // namespace

sacCoLogicalState::sacCoLogicalState() = default;

void sacCoLogicalState::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    m_entity = entity;
    if (props)
    {
        // On items these properties carry no base flag; on other entity types, or without an
        // entity, they carry 0x08.
        const uint8_t f = entity && entity->GetType() == sbENTITY_ITEM ? 0 : 0x08;
        props->DeclareString(G, "CurrentState", &m_currentState, f | 0x10, "Current State");
        props->AddObserver(G, "CurrentState", &s_OnCurrentState, this);
        props->DeclareBool(G, "LoopStates", &m_loopStates, f, "Loop states or not");
        for (uint32_t n = 1; n <= RECORD_COUNT; ++n)
        {
            sacLogicalState& record = m_records[n - 1];
            char key[32];
            // The name key has two underscores ("S01__NAME") while the other keys have one
            // ("S01_Anim"). Release must build the same text to find its observer again.
            std::snprintf(key, sizeof key, "S%02u__NAME", n);
            props->DeclareString(G, key, &record.name, f, "Name of the state");
            props->AddObserver(G, key, &s_OnStateName, this);
            std::snprintf(key, sizeof key, "S%02u_Anim", n);
            props->DeclareString(G, key, &record.anim, f, "Animation file played on object when state is reached");
            std::snprintf(key, sizeof key, "S%02u_AnimFlag", n);
            props->DeclareEnum(G, key, &record.animFlag, f, "Animation flag (loop, hold, ...)");
            std::snprintf(key, sizeof key, "S%02u_User_Anim", n);
            props->DeclareString(G, key, &record.userAnim, f, "Animation file played by the user");
            std::snprintf(key, sizeof key, "S%02u_User_AnimFlag", n);
            props->DeclareEnum(G, key, &record.userAnimFlag, f, "Flag for user animation (loop, hold, ...)");
            std::snprintf(key, sizeof key, "S%02u_Script", n);
            props->DeclareString(G, key, &record.script, f | 0x10,
                                 "Script to launch when state is reached\nPrototype : void Script_Name(EntityID "
                                 "actor,EntityID object,kxString State)");
        }
    }
    weComponent::Init(entity, props, typeId);
    // Names given by the class file arrive with the declarations, without observer calls.
    for (sacLogicalState& record : m_records)
        if (!record.name.IsEmpty() && std::find(m_named.begin(), m_named.end(), &record) == m_named.end())
            m_named.push_back(&record);
    if (!m_named.empty())
    {
        // The index may already be 0 when a name came in through SetStateName. The current name is
        // then set to the first named record, replacing any text the CurrentState declaration
        // brought in.
        if (m_currentIndex < 0)
            m_currentIndex = 0;
        m_currentState = m_named[0]->name;
    }
    else
        m_currentState = kxString();
}

void sacCoLogicalState::Release()
{
    if (wpPropertySet* props = GetPropertySet())
    {
        // The property set holds this component as a raw user pointer, so each observer added in
        // Init has to be taken off with the same key, callback and user. An observer added there
        // later needs its counterpart here.
        props->RemoveObserver(G, "CurrentState", &s_OnCurrentState, this);
        for (uint32_t n = 1; n <= RECORD_COUNT; ++n)
        {
            char key[32];
            std::snprintf(key, sizeof key, "S%02u__NAME", n);
            props->RemoveObserver(G, key, &s_OnStateName, this);
        }
    }
    weComponent::Release();
}

sacLogicalState* sacCoLogicalState::GetRecord(uint32_t number)
{
    return number >= 1 && number <= RECORD_COUNT ? &m_records[number - 1] : nullptr;
}

void sacCoLogicalState::SetStateName(uint32_t number, const char* name)
{
    sacLogicalState* record = GetRecord(number);
    if (!record)
        return;
    // A copy is taken before anything changes, so the caller may pass text that belongs to the
    // record being renamed.
    const kxString newName(name ? name : "");
    auto it = std::find(m_named.begin(), m_named.end(), record);
    if (newName.IsEmpty())
    {
        if (it != m_named.end())
        {
            // When the current state goes, no other takes its place here. With A, B, C and B
            // current, removing B leaves A, C and index -1; naming that record D gives A, C, D,
            // and A becomes current, because the first in the list is taken and not the new one.
            if (record->name.EqualsNoCase(m_currentState.GetText()))
            {
                m_currentState = kxString();
                m_currentIndex = -1;
            }
            // Read before the erase, which invalidates the iterator. With C current at index 2,
            // removing A at index 0 makes the index 1, still C. If the current record was the one
            // removed, the index is already -1 and stays so.
            const bool beforeCurrent = m_currentIndex > static_cast<int32_t>(it - m_named.begin());
            m_named.erase(it);
            if (beforeCurrent)
                --m_currentIndex; // the current record keeps its place in the shortened list
        }
        // Only the name is cleared. The record's files, flags and script stay and apply again if
        // it is given a new name.
        record->name = kxString();
        return;
    }
    if (it != m_named.end())
    {
        // Must be tested before the record's name is overwritten, since the current state is
        // recognised by its name. The record keeps its place in the list, so the index needs no
        // change.
        const bool wasCurrent = record->name.EqualsNoCase(m_currentState.GetText());
        record->name = newName;
        if (wasCurrent)
            m_currentState = newName;
        return;
    }
    record->name = newName;
    m_named.push_back(record);
    if (m_currentIndex == -1)
    {
        m_currentIndex = 0;
        m_currentState = m_named[0]->name;
    }
}

void sacCoLogicalState::AddLogicalState(const char* name)
{
    // Takes the lowest free record number, which need not match the place in the list, because
    // SetStateName appends. An empty name leaves the record free.
    for (uint32_t n = 1; n <= RECORD_COUNT; ++n)
        if (m_records[n - 1].name.IsEmpty())
        {
            SetStateName(n, name);
            return;
        }
}

const sacLogicalState* sacCoLogicalState::GetState(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(m_named.size()) ? m_named[index] : nullptr;
}

const sacLogicalState* sacCoLogicalState::GetCurrentState() const
{
    return GetState(m_currentIndex);
}

const sacLogicalState* sacCoLogicalState::FindState(const char* name) const
{
    for (const sacLogicalState* record : m_named)
        if (SameName(record->name, name))
            return record;
    return nullptr;
}

const sacLogicalState* sacCoLogicalState::GetNextState() const
{
    // Without a current state the index is -1, so the next is the first one. With three states and
    // index 2, next becomes 3 and turns into 0 when looping, else back to 2. With an empty list
    // GetState gives null in both cases.
    int32_t next = m_currentIndex + 1;
    if (next >= static_cast<int32_t>(m_named.size()))
        next = m_loopStates ? 0 : m_currentIndex;
    return GetState(next);
}

// Runs through the whole list without stopping at a match, so the last one wins: with "Open",
// "close", "OPEN", asking for "open" gives index 2. FindState stops at the first match instead.
// Nothing changes when no name matches.
bool sacCoLogicalState::SelectState(const char* name)
{
    bool found = false;
    for (size_t i = 0; i < m_named.size(); ++i)
        if (SameName(m_named[i]->name, name))
        {
            m_currentIndex = static_cast<int32_t>(i);
            m_currentState = m_named[i]->name;
            found = true;
        }
    return found;
}

// The state is selected first because the animations and the script read the current record, and
// observers asking for the current state must see the new one. Entering the state that is already
// current plays and reports everything again.
bool sacCoLogicalState::EnterState(const char* name, const char* dummy, weEntity* actor)
{
    if (!SelectState(name))
        return false;
    PlayAnimations(dummy, actor, false);
    RunScript(actor);
    // A copy: an observer may add or remove observers.
    const kxVector<sacLogicalStateObserver> observers = m_observers;
    // An observer removed by an earlier callback is still called in this round, and one added
    // during it waits for the next entry.
    for (const sacLogicalStateObserver& o : observers)
        o.callback(this, o.user);
    return true;
}

bool sacCoLogicalState::ForceState(const char* name)
{
    if (!SelectState(name))
    {
        kxERROR(kxERR_TRACE, "sacCoLogicalState::ForceState - unknown LogicalState '%s'. Entity (%d) ",
                name ? name : "", static_cast<int32_t>(m_ownerUID));
        return false;
    }
    // A state named "close" is only selected, and the object's pose is left as it is. For other
    // names no actor is passed, so just the object's own animation is posed.
    if (!m_currentState.EqualsNoCase("close"))
        PlayAnimations(nullptr, nullptr, true);
    return true;
}

bool sacCoLogicalState::GoToNextState(const char* dummy, weEntity* actor)
{
    const sacLogicalState* next = GetNextState();
    if (!next)
        return false;
    const kxString name = next->name; // the record may be renamed by an observer
    return EnterState(name.GetText(), dummy, actor);
}

void sacCoLogicalState::AddObserver(sacLogicalStateObserver::Callback callback, void* user)
{
    m_observers.push_back({callback, user});
}

bool sacCoLogicalState::RemoveObserver(sacLogicalStateObserver::Callback callback, void* user)
{
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
        if (it->callback == callback && it->user == user)
        {
            m_observers.erase(it);
            return true;
        }
    return false;
}

// Everything after "_$" is dropped, an extension included. For example "door_$a.anm" with the
// dummy "DUM_Left" gives "door_$left". Lower-casing comes before the search, so "DUM_" is found in
// any case.
kxString sacCoLogicalState::s_AnimForDummy(const kxString& file, const char* dummy)
{
    if (!dummy || !*dummy)
        return file;
    const int32_t mark = file.Find("_$");
    if (mark < 0)
        return file;
    kxString suffix(dummy);
    suffix.MakeLower();
    const int32_t prefix = suffix.Find("dum_");
    const char* tail = prefix >= 0 ? suffix.GetText() + prefix + 4 : suffix.GetText();
    std::string out(file.GetText(), static_cast<size_t>(mark + 2));
    out += tail;
    return kxString(out.c_str());
}

// The same dummy picks the file variant for both object and actor. A null actor has no player, so
// its call does nothing.
void sacCoLogicalState::PlayAnimations(const char* dummy, weEntity* actor, bool jumpToEnd)
{
    const sacLogicalState* record = GetCurrentState();
    if (!record)
        return;
    Play(PlayerOf(m_entity), record->anim, record->animFlag, dummy, jumpToEnd, false);
    Play(PlayerOf(actor), record->userAnim, record->userAnimFlag, dummy, jumpToEnd, true);
}

void sacCoLogicalState::RunScript(weEntity* actor)
{
    const sacLogicalState* record = GetCurrentState();
    if (!record || record->script.IsEmpty())
        return;
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (settings && !settings->CanRun(sbRUN_SCRIPTS))
        return; // mission scripts run on another peer
    cscScript* script = cscScript::s_Get();
    if (!script)
        return;
    // These types must agree in number and order with the arguments of CallFunction below: actor
    // UID, owner UID, state name. A script whose function is not found is skipped silently.
    kxVString types;
    types.push_back(kxString("s32"));
    types.push_back(kxString("s32"));
    types.push_back(kxString("kxString"));
    const int32_t index = script->GetFunction(record->script, types);
    if (index < 0)
        return;
    // The arguments are passed by address, so they are locals that live through the call. The
    // actor UID is 0 when nobody caused the change, as for a write to "CurrentState".
    int32_t actorUID = actor ? static_cast<int32_t>(actor->GetUID()) : 0;
    int32_t owner = static_cast<int32_t>(m_ownerUID);
    kxString state = m_currentState;
    script->CallFunction(index, nullptr, &actorUID, &owner, &state);
}

bool sacCoLogicalState::s_OnCurrentState(const kxString*, const kxString*, const void* value, void* user)
{
    auto* self = static_cast<sacCoLogicalState*>(user);
    const auto* name = static_cast<const kxString*>(value);
    // Writing the name that is already current, in any case, does nothing, so the animation and
    // script are not started again. An unknown name is ignored by EnterState.
    if (name && !name->EqualsNoCase(self->m_currentState.GetText()))
        self->EnterState(name->GetText(), nullptr, nullptr);
    return true;
}

bool sacCoLogicalState::s_OnStateName(const kxString*, const kxString* key, const void* value, void* user)
{
    auto* self = static_cast<sacCoLogicalState*>(user);
    const auto* name = static_cast<const kxString*>(value);
    if (!key || key->GetLength() < 3 || !name)
        return true;
    // Takes the record number from the second and third characters of the key: "S02__NAME" gives
    // "02", hence 2. Text that is not a number gives 0, which SetStateName ignores.
    const char digits[3] = {key->GetText()[1], key->GetText()[2], 0};
    self->SetStateName(static_cast<uint32_t>(std::strtoul(digits, nullptr, 10)), name->GetText());
    return true;
}

bool sacCoLogicalState::Serialize(kxStreamIO& stream, uint32_t version)
{
    if (version < 2)
        return true;
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v))
        return false;
    if (v > 1 && !weComponent::Serialize(stream, version))
        return false;
    bool ok = true;
    if (v > 2)
    {
        // The index travels as an unsigned value: -1 is written as 0xFFFFFFFF and turns back into
        // -1 when read.
        uint32_t index = static_cast<uint32_t>(m_currentIndex);
        ok = stream.Move(index) && stream.MoveText(m_currentState, MAX_TEXT_BYTES, "CurrentState");
        if (ok && reading)
            m_currentIndex = static_cast<int32_t>(index);
    }
    if (ok && v > 3)
    {
        uint32_t count = static_cast<uint32_t>(m_named.size());
        ok = stream.MoveBool(m_loopStates) && stream.Move(count);
        // Each record holds two flags and four texts of at least five bytes.
        ok = ok && stream.CanRead(28, count, "logical states");
        // The list is rebuilt only when the stream carries records (version 4 and up). Older data
        // keeps the states named by the class file.
        if (ok && reading)
            m_named.clear();
        for (uint32_t i = 0; ok && i < count; ++i)
        {
            sacLogicalState dropped;
            // Records are written in naming order and read back into the slots from the first on,
            // so record 3 named before record 1 returns as records 1 and 2. Records beyond the
            // third are read into a throwaway so that the stream stays in step.
            sacLogicalState& record = reading ? (i < RECORD_COUNT ? m_records[i] : dropped) : *m_named[i];
            ok = stream.Move(record.animFlag) && stream.Move(record.userAnimFlag) &&
                 stream.MoveText(record.anim, MAX_TEXT_BYTES, "S_Anim") &&
                 stream.MoveText(record.script, MAX_TEXT_BYTES, "S_Script") &&
                 stream.MoveText(record.name, MAX_TEXT_BYTES, "S__NAME") &&
                 stream.MoveText(record.userAnim, MAX_TEXT_BYTES, "S_User_Anim");
            if (ok && reading && i < RECORD_COUNT && !record.name.IsEmpty())
            {
                m_named.push_back(&record);
                if (m_currentIndex == -1)
                {
                    m_currentIndex = 0;
                    m_currentState = record.name;
                }
            }
        }
    }
    if (!ok)
    {
        if (reading)
            kxERROR(kxERR_FAILED, "Logical state record of entity (%u) cut short", m_ownerUID);
        return false;
    }
    if (reading)
    {
        if (!m_currentState.IsEmpty() && FindState(m_currentState.GetText()))
        {
            // The copy is needed because SelectState assigns m_currentState while it is still
            // comparing against the given text. The name decides here: the index read from the
            // stream is replaced by that of the matching state.
            const kxString name = m_currentState;
            ForceState(name.GetText());
        }
        else
        {
            m_currentState = kxString();
            m_currentIndex = -1;
        }
    }
    return wbSerializeTag(stream, wbTAG_END);
}
