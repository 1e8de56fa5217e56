#include "SIMU/SimuActor/sacCoLogicalState.h"

void sacCoLogicalState::AddLogicalState(const char* name)
{
    m_states.push_back(kxString(name ? name : ""));
}
