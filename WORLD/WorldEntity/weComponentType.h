#pragma once
// The component type ids (u16). Each id belongs to exactly one component class, created by the
// manager of its subsystem; code anywhere looks components up in an entity by these ids. The high
// byte names the subsystem: 0x0Cxx AI, 0xA0xx simulation and actors, 0xB000 editor shape display,
// 0xB05x item display, 0xB07x level display, 0xCB00 path finding, 0xD0xx sound, 0xFA10 unit display,
// 0xFD00 fire display, 0xFExx fire simulation. Each name tells the component class.
#include <cstdint>

enum weEComponentType : uint16_t
{
    weCOMP_IAC_COMMAND_STACK = 0x0C08,      // iacCoCommandStack
    weCOMP_IAD_ACTOR = 0x0C09,              // iadCoActor
    weCOMP_IAP_NAVIGATOR = 0x0C0A,          // iapCoNavigator
    weCOMP_IAP_PATH_COMMAND_STACK = 0x0C0B, // iapCoPathCommandStack
    weCOMP_SB_SIMPLE_POSITION = 0xA000,     // sbCoSimplePosition
    weCOMP_SB_ENTITY_POSITION = 0xA001,     // sbCoEntityPosition
    weCOMP_SB_WAYPOINT = 0xA004,            // sbCoWaypoint
    weCOMP_SB_COMMUN_ENTITY = 0xA006,       // sbCoCommunEntity
    weCOMP_SAN_ANIM_PLAY_LIST = 0xA011,     // sanCoAnimPlayList
    weCOMP_SAN_ANIM_PLAYER = 0xA013,        // sanCoAnimPlayer
    weCOMP_SAC_ITEM = 0xA020,               // sacCoItem
    weCOMP_SAC_DAMAGE_STATE = 0xA024,       // sacCoDamageState
    weCOMP_SAC_UNIT = 0xA025,               // sacCoUnit
    weCOMP_SAC_CAPACITY = 0xA026,           // sacCoCapacity
    weCOMP_SAC_LOGICAL_STATE = 0xA027,      // sacCoLogicalState
    weCOMP_SAC_TRIGGER = 0xA028,            // sacCoTrigger
    weCOMP_SAC_EXPLOSION = 0xA029,          // sacCoExplosion
    weCOMP_SAC_CIVIL = 0xA02A,              // sacCoCivil
    weCOMP_SAC_TELEPORT = 0xA02B,           // sacCoTeleport
    weCOMP_DED_SHAPE = 0xB000,              // dedCoShape
    weCOMP_DI_ITEM = 0xB050,                // diCoItem
    weCOMP_DI_DISP_DAMAGE_STATE = 0xB051,   // diCoDispDamageState
    weCOMP_DI_GRAPHIC_POSITION = 0xB052,    // diCoGraphicPosition
    weCOMP_DI_PARTICLES = 0xB053,           // diCoParticles
    weCOMP_DL_LIGHT_SET = 0xB070,           // dlCoLightSet
    weCOMP_DL_LIGHT = 0xB071,               // dlCoLight
    weCOMP_DL_STATIC_ITEM = 0xB072,         // dlCoStaticItem
    weCOMP_SP_PATH = 0xCB00,                // spCoPath
    weCOMP_SNW_SOUND3D_OBJECT = 0xD001,     // snwSound3DObject
    weCOMP_SNW_VEHICLE = 0xD002,            // snwCoVehicle
    weCOMP_SNW_STATIC_SOUND = 0xD004,       // snwCoStaticSound
    weCOMP_SNW_FIRE_SOUND = 0xD005,         // snwCoFireSound
    weCOMP_SNW_ITEM = 0xD006,               // snwCoItem
    weCOMP_SNW_EXPLOSION = 0xD007,          // snwCoExplosion
    weCOMP_DU_UNIT = 0xFA10,                // duCoUnit
    weCOMP_DF_FIRE = 0xFD00,                // dfCoFire
    weCOMP_SFI_HOT_POINT = 0xFE00,          // sfiCoHotPoint
    weCOMP_SFI_SMOKE_POINT = 0xFE01,        // sfiCoSmokePoint
};
