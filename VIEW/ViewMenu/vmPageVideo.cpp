#include "VIEW/ViewMenu/vmPageVideo.h"

vmPageVideo::vmPageVideo()
    : vbaPage(ID, "PAGE_VIDEO", "")
{
    m_keep3D = true; // it shows no movie yet, so it hides nothing
}

bool vmPageVideo::Finish()
{
    return false;
}
