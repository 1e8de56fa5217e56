#include "SIMU/SimuAnim/sanCoAnimPlayer.h"

void sanCoAnimPlayer::Update(const cglSFrameInfo*)
{
    ++m_updates;
}
