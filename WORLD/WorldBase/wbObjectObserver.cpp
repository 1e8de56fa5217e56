/*
 * Supplies the empty default reaction, for observers that need none.
 */
#include "WORLD/WorldBase/wbObjectObserver.h"

void wbObjectObserver::OnObjectDestroyed(wbObject*)
{
}
