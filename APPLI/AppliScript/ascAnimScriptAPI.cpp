/*
 * Two script natives that start or cancel animations. RegisterNatives ties the script names to
 * Play and Stop, which read their arguments from fixed slots below the top of the script stack and
 * resolve the entity through ascGame. ForEachInGroups then hands them the entity, or the members
 * of a group, one at a time. Play turns the mode text into a number and checks the animation name
 * before a descriptor reaches a player.
 */
#include "APPLI/AppliScript/ascAnimScriptAPI.h"

#include "APPLI/AppliScript/ascGameAccess.h"
#include "APPLI/AppliScript/ascGroupWalk.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/script/mscWrapValue.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldEntity/weComponentType.h"

namespace
{
// Null when the entity has no component in that slot or one of another class; both natives then
// skip the member.
sanCoAnimPlayer* Player(aenEntity* entity)
{
    return dynamic_cast<sanCoAnimPlayer*>(entity->GetComponent(weCOMP_SAN_ANIM_PLAYER));
}

// The play mode of a mode name (any case); -1 for any other text.
int32_t PlayMode(const char* mode)
{
    // The order is the meaning: the index found here goes unchanged into the descriptor's flags,
    // so "loop" gives 2. Moving a name changes what scripts play.
    static const char* const names[] = {"hold", "hold_reverse", "loop", "loop_reverse"};
    for (int32_t i = 0; i < 4; ++i)
        if (kxStrICmp(mode, names[i]) == 0)
            return i;
    return -1;
}

// The animation name is script text that becomes a file path: it must stay below the working folder.
bool SafeAnimation(const kxString& animation)
{
    kxString path;
    sanCoAnimPlayer::s_MakeAnimPath(path, animation);
    return kxCheckDataPath(animation, false) && kxCheckDataPath(path, false);
}

void Play(void** top)
{
    aenEntity* entity = ascGame::Entity(mscArg<int32_t>(top, -2));
    if (!entity)
        return;
    const kxString animation = mscArg<kxString>(top, -3);
    const int32_t mode = PlayMode(mscArg<kxString>(top, -4).GetText());
    const bool cancel = mscArg<int32_t>(top, -5) != 0;
    // The name is checked when the first member with a player is met, and once per call, so a
    // group of fifty players checks it one time and a group without players not at all.
    bool checked = false;
    bool safe = false;
    ascGame::ForEachInGroups(entity, [&](aenEntity* member) {
        sanCoAnimPlayer* player = Player(member);
        // An unknown mode (-1) ends here, before the name is looked at and before the cast to
        // unsigned below.
        if (!player || mode < 0)
            return;
        if (!checked)
        {
            checked = true;
            safe = SafeAnimation(animation);
        }
        if (!safe)
            return;
        sanSAnimDscr descriptor;
        descriptor.file = animation;
        descriptor.flags = static_cast<uint32_t>(mode);
        descriptor.rootMotion = 0;
        // Cancelling has to come before the new descriptor is played; the other way round it would
        // cancel the animation just asked for.
        if (cancel)
            player->CancelAnim();
        player->PlayDescriptor(descriptor);
    });
}

void Stop(void** top)
{
    aenEntity* entity = ascGame::Entity(mscArg<int32_t>(top, -2));
    if (!entity)
        return;
    ascGame::ForEachInGroups(entity, [](aenEntity* member) {
        if (sanCoAnimPlayer* player = Player(member))
            player->CancelAnim();
    });
}
} // namespace

void ascAnimScriptAPI::RegisterNatives()
{
    // The parameter types stand in slot order: the first is read at -2, the last, cancel, at -5.
    DeclareNative("ANM_Play", "s32", {"s32", "kxString", "kxString", "s32"}, &Play);
    DeclareNative("ANM_Stop", "s32", {"s32"}, &Stop);
}
