#pragma once
// The front end's pages. So far the two the start-up shows: the video page the menu starts on and the
// loading page shown while the mission loads. Made after the interface's panel list, in which the
// pages list themselves.
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "VIEW/ViewMenu/vmPageVideo.h"

class vmMenuInterface
{
public:
    vmPageVideo* GetVideoPage() { return &m_video; }
    vmPageLoading* GetLoadingPage() { return &m_loading; }

private:
    vmPageVideo m_video;
    vmPageLoading m_loading;
};
