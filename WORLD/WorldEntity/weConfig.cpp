/*
 * Adds no state or behaviour to the property set it extends.
 */
#include "WORLD/WorldEntity/weConfig.h"

weConfig::weConfig() = default;

weConfig::~weConfig() = default;
