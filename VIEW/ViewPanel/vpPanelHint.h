#pragma once
// The tutorial prompt panel: a hint text (already localised by the caller), shown or hidden, and
// blocking the game while shown when asked. What exists so far is its state; its widgets come with
// the interface.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPanel.h"

class vpPanelHint : public vbaPanel
{
public:
    void SetText(const kxWString& text) { m_text = text; }
    void SetVisible(bool visible) { m_visible = visible; }
    void SetBlocking(bool blocking) { m_blocking = blocking; }

    const kxWString& GetText() const { return m_text; }
    bool IsVisible() const { return m_visible; }
    bool IsBlocking() const { return m_blocking; }

private:
    kxWString m_text;
    bool m_visible = false;
    bool m_blocking = false;
};
