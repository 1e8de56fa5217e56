#pragma once
// Look-ups shared by the debug displays: level entities by unique id and the nodes that place them.
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class sbCoSimplePosition;
class sgINode;
class weEntity;

weEntity* dedFindEntity(uint32_t uid);                   // level group; null for 0 or an unknown id
sbCoSimplePosition* dedEntityPosition(weEntity* entity); // entity position, else simple; null
sgINode* dedPositionNode(weEntity* entity);              // the node of that component; null
// The world position of the entity's position node (cm); false without one.
bool dedNodePosition(weEntity* entity, mmPnt3<float>& out);
