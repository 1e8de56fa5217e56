#pragma once
// The video page (id 19979, "PAGE_VIDEO"), on which the front end starts: listed so that the menu's
// first state finds it. It plays no movie yet; Finish ends it.
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class vmPageVideo : public vbaPage
{
public:
    static constexpr uint16_t ID = 19979;

    vmPageVideo();
    // Ends the movies being shown; true when a movie was cut short (none yet).
    bool Finish();
};
