/*
 * Keeps one zero-filled text buffer that sacInitActorStatics fills and the getter exposes.
 */
#include "SIMU/SimuActor/sacActorStatics.h"

#include <cstring>

namespace
{
char s_transport[16] = {};
} // namespace

void sacInitActorStatics()
{
    std::strncpy(s_transport, "transport", sizeof(s_transport) - 1);
}

const char* sacGetTransportText()
{
    return s_transport;
}
