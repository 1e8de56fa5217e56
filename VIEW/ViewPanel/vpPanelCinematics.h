#pragma once
// The cinematics panel: active in the cinematic view state; it shows the subtitles that mission
// scripts print (already localised by the caller). What exists so far is the subtitle text; its
// widgets come with the interface.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPanel.h"

class vpPanelCinematics : public vbaPanel
{
public:
    void PrintSubtitle(const kxWString& text) { m_subtitle = text; }
    void ClearSubtitle() { m_subtitle = kxWString(); }
    const kxWString& GetSubtitle() const { return m_subtitle; }

private:
    kxWString m_subtitle;
};
