#include "SIMU/SimuActor/sacCoCapacity.h"

sacCoCapacity::sacCoCapacity() : m_embarked(false), m_fireAgent(0)
{
    for (float& e : m_efficiency)
        e = 1.0f;
}
