#pragma once
// The cut-scene panel: plays a named movie over the game. What exists so far is the movie asked
// for; playback comes with the video layer.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPanel.h"

class vpPanelCutScene : public vbaPanel
{
public:
    // Activation with the movie to play (null: none; a deactivation keeps the last name).
    void Activate(bool on, const char* movie)
    {
        vbaPanel::Activate(on);
        if (on)
            m_movie = movie ? movie : "";
    }
    const kxString& GetMovie() const { return m_movie; }

private:
    kxString m_movie;
};
