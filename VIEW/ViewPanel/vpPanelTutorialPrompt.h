#pragma once
// The tutorial prompt: a framed hint text that the tutorial's script shows over the play view
// ("WID_TUTORIAL_PROMPT" with its text list), a mark that the script shows or hides with the text, and
// a blocking flag the script keeps with it. Active while shown; the main panel holds it and hides it at
// each mission start. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "VIEW/ViewBase/vbaPanel.h"

class moWidget;
class moWidgetListBox;

class vpPanelTutorialPrompt : public vbaPanel
{
public:
    static constexpr const char* AREA = "WID_TUTORIAL_PROMPT";
    static constexpr const char* TEXT = "LIS_TUTORIAL_PROMPT_TEXT";
    static constexpr const char* MARK = "WID_TUTORIAL_PROMPT_MARK";

    vpPanelTutorialPrompt();

    bool Build() override;              // finds the widgets (each may be missing), all hidden; true
    void Activate(bool on) override;    // shows or hides the prompt (the mark as its flag says)
    // The text as given (the caller translates it): the text list holds it as its only line.
    void SetText(const kxWString& text);
    void SetVisible(bool visible);      // the mark
    void SetBlocking(bool blocking) { m_blocking = blocking; }

    const kxWString& GetText() const { return m_text; }
    bool IsVisible() const { return m_visible; }
    bool IsBlocking() const { return m_blocking; }

private:
    moWidget* Area();
    moWidgetListBox* List();
    moWidget* Mark();

    kxWString m_text;
    bool m_visible = false;
    bool m_blocking = false;
};
