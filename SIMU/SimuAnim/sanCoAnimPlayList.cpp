#include "SIMU/SimuAnim/sanCoAnimPlayList.h"

void sanCoAnimPlayList::Update(const cglSFrameInfo*)
{
    ++m_updates;
}
