#pragma once
// The widget manager: owns the overlay's tree of widgets (kept in its kxTree by id), creates them,
// updates the focus and active chains once per frame, routes the mouse and keyboard into the tree,
// edits text from the keyboard, deletes removed widgets at the start of the next frame (so that a
// handler may remove its own widget) and finds the widget under the mouse for the tooltip. One
// manager is published per process (Init); widgets reach it through s_Get. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxTree.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Overlay/Loc/lcManager.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moTexturePageBuilder.h"
#include "KXLIB/OverlayWidget/moWidget.h"

#include <map>
#include <memory>
#include <string>

class kxClock;
class moWidgetEffectManager;

class moWidgetManager : public kxTree
{
public:
    static constexpr int32_t BUTTON_LEFT = 0, BUTTON_MIDDLE = 1, BUTTON_RIGHT = 2;

    moWidgetManager();
    ~moWidgetManager() override;

    static moWidgetManager* s_Get() { return s_instance; }                // null when none is published
    static void s_Set(moWidgetManager* manager) { s_instance = manager; } // not owned

    // Publishes this manager and builds the root widget "ROOT" (at the origin, 200000 pixels wide and
    // high, depth 1, visible, enabled, focused, active).
    virtual bool Init();
    // Back to the state of construction; no longer published. Widgets stay until destruction.
    virtual void Shutdown();
    virtual void Update();
    virtual void Render();
    virtual void OnMouseWheel(int32_t delta);
    virtual void OnMouseMove(int32_t x, int32_t y);
    virtual void OnButtonDown(int32_t button);
    virtual void OnButtonUp(int32_t button);
    virtual void OnButtonDoubleClick(int32_t button);
    virtual void OnChar(int32_t character);
    virtual void OnKeyDown(int32_t key);
    virtual void OnKeyUp(int32_t key);
    virtual void SetTooltipBackColor(const uint32_t& argb) { m_tooltipBack = argb; }
    virtual void SetTooltipBorderColor(const uint32_t& argb) { m_tooltipBorder = argb; }
    virtual void SetTooltipTextColor(const uint32_t& argb) { m_tooltipText = argb; }
    virtual void SetScreenRect(const float (&rect)[4]);

    // Registers a widget made by the caller (allocated with kxALLOC as a single object on the overlay
    // heap, see s_Allocate) under parent (null: none) and takes it; returns its id, -1 on failure
    // (the caller keeps the widget then). A child is drawn in front of its parent and inherits the
    // parent's text colour and, when set, its font, text height and justification.
    int32_t AddWidget(moWidget* parent, moWidget* widget);
    int32_t CreateWidget(moWidget* parent);
    int32_t CreateButton(moWidget* parent);
    int32_t CreateEditText(moWidget* parent);
    int32_t CreateListBox(moWidget* parent, int32_t scrollBarWidth);
    // A new widget of a type code (moWidget::TYPE_...) under parent; -1 for a type this manager does
    // not build.
    virtual int32_t CreateOfType(int32_t type, moWidget* parent);
    // The type code of a TYPE keyword ("WIDGET", "BUTTON", ... compared without case), -1 for others.
    static int32_t s_TypeOfKeyword(const char* keyword);

    // Builds or restyles one widget from a description section: false (nothing made) for a TYPE
    // that names no class.
    virtual bool CreateFromSection(kxINI& ini, const char* section);
    // Loads a description file (with its INI heritage): one widget per section, then the tree is
    // sorted by depth and the sprite buffer made. False when the file does not load. The memory its
    // keys ask for is bounded by DESCRIPTION_BUDGET_BYTES.
    bool LoadDescription(const char* fileName);
    // The same, then the images of the whole tree packed into texture pages with these parameters
    // (built once and saved, loaded on later runs; moTexturePageBuilder).
    bool LoadDescription(const char* fileName, const moTexturePageParams& pages);
    // The memory a description may make its widgets hold beyond what its text itself makes: a chart's
    // samples are sized by two numbers (up to 64 MB for one chart), so a few lines could ask for
    // gigabytes. 16 MB, over all the sections of the file and the files it includes, is far more than
    // any interface page needs.
    static constexpr uint64_t DESCRIPTION_BUDGET_BYTES = uint64_t(16) << 20;
    // Takes bytes from the budget of the description being loaded (true outside a load). When they do
    // not fit, reports the file, the section and the key and returns false: the caller leaves the key
    // unapplied, and the rest of the description still loads.
    bool ChargeDescription(uint64_t bytes, const kxINI& ini, const char* section, const char* key);
    // The font table's index of a font file named by data (loaded at its first use), -1 when the
    // name is refused or the font cannot be loaded.
    int32_t LoadFont(const char* name);

    moWidget* GetWidget(int32_t id) const { return static_cast<moWidget*>(FindNode(id)); }
    moWidget* GetRoot() const { return GetWidget(m_rootId); }
    int32_t GetRootId() const { return m_rootId; }
    moWidget* GetHoveredWidget() const { return s_hovered; }
    static void s_ForgetHovered(const moWidget* widget)
    {
        if (s_hovered == widget)
            s_hovered = nullptr;
    }
    // The first widget in id order named exactly name (an unnamed widget never matches) and, when a
    // parent is given, whose parent it is; null when none.
    moWidget* FindWidget(const char* name, const moWidget* parent = nullptr) const;

    // Takes the widget out of its parent (it and its parent's subtree lose focus and activity) and
    // deletes it with its subtree at the start of the next Update; until then lookups still find it.
    // Ends keyboard editing.
    void RemoveWidget(moWidget* widget);
    // The new widget takes the old one's id and place among the old one's parent's children; the old
    // one is deleted at the start of the next Update (it may be running a handler).
    void ReplaceWidget(moWidget* oldWidget, moWidget* newWidget);
    // Starts (on) or stops keyboard editing of widget (null: the end of the active chain). While
    // editing, keys go straight to the widget and the mouse does not move the active chain.
    bool SetEditFocus(moWidget* widget, bool on);
    bool IsEditMode() const { return m_editMode; }

    // A modal widget (null: none): while it is shown, the pointer and the keys reach it and the widgets
    // below it only; everything else on screen takes no input. Kept by id: a deleted widget is none.
    void SetModalWidget(const moWidget* widget) { m_modalId = widget ? widget->GetId() : -1; }
    moWidget* GetModalWidget() const;

    void SetButtonAction(int32_t button, E_MO_ACTION action);
    void SetTooltipEnabled(bool on) { m_tooltipEnabled = on; }
    bool IsTooltipEnabled() const { return m_tooltipEnabled; }
    const T_MO_INPUT_STATE& GetInputState() const { return m_input; }
    // The pointer left the window: position -1, no motion, no wheel (the buttons are released apart).
    void ResetMouseState();
    float GetFrameTime() const { return m_frameTime; } // milliseconds between the last two Updates
    // The millisecond clock Update measures frame times with (not owned); null: the process's
    // monotonic clock. The next Update measures from itself.
    void SetClock(kxClock* clock)
    {
        m_clock = clock;
        m_lastTick = -1;
    }
    int64_t GetKeyRepeatPeriod() const { return m_repeatPeriod; }
    int64_t& KeyRepeatAccumulator() { return m_repeatAccumulator; }
    const float* GetScreenRect() const { return m_screenRect; }
    // The tooltip rectangle (x, y, width, height) of a hint measured width x height at the mouse,
    // kept inside the screen rectangle.
    void PlaceTooltip(float textWidth, float textHeight, float out[4]) const;

    // The graphics catalogue's index of a graphic name (0xFFFF when it holds none).
    uint16_t FindGraphic(const char* name) const;
    // The owned services (made by Init, gone after Shutdown: then null).
    moGraphicCtrl* GetGraphicCtrl() const { return m_graphics.get(); }
    const moFontTable& GetFontTable() const { return m_fonts; }
    moFontTable& GetFontTable() { return m_fonts; }
    bool LoadGraphics(const char* fileName) { return m_graphics && m_graphics->Load(fileName); }
    // The effect manager made by Init (null before it and after Shutdown); the interface advances it
    // once per update.
    moWidgetEffectManager* GetEffectManager() const { return m_effects.get(); }

    // Texts of the current language, asked of the localisation manager: SetText stores (replacing)
    // the text of a key; GetText gives it, null (or an empty out) when the key has none. The stored
    // text may be changed in place.
    void SetText(const char* key, const kxWString& text);
    kxWString* GetText(const char* key);
    void GetText(const char* key, kxWString& out);
    bool LoadTexts(const char* fileName) { return m_texts.Load(fileName); }
    lcManager& GetTextManager() { return m_texts; }

    // Sorts every child list of the tree into descending depth (back-most first; stable).
    void SortChildrenByDepth(moWidget* widget);

    // Memory for a widget the tree will own (overlay heap, single object).
    static void* s_Allocate(size_t size);
    template <class W> W* New()
    {
        void* block = s_Allocate(sizeof(W));
        return block ? new (block) W : nullptr;
    }

protected:
    void ResetInput();
    void DeletePending();
    void Destroy(moWidget* widget);
    void QueueTree(moWidget* widget);
    int32_t Adopt(moWidget* parent, moWidget* widget); // AddWidget, freeing the widget on failure

private:
    void EraseId(int32_t id);
    void RefreshFocus(); // the focus chain brought to the pointer before input is dispatched
    bool KeysHeldByModal(); // a modal widget shows and the keyboard's widget lies outside it
    void CreateFromFile(kxINI& ini);
    // The parent of a section (null: none) and, with EQUIVALENT, the name of the widget it restyles;
    // a list cell is made ready for a section of that type (refused: a cell beyond the columns).
    moWidget* ResolveSectionTarget(kxINI& ini, const char* section, int32_t type, kxString& equivalent, bool& restyle,
                                   bool& refused);

    kxString m_scratch;
    int32_t m_rootId = -1;
    T_MO_INPUT_STATE m_input;
    E_MO_ACTION m_actions[T_MO_INPUT_STATE::BUTTON_COUNT] = {};
    bool m_editMode = false;
    int32_t m_modalId = -1;
    bool m_tooltipEnabled = true;
    float m_frameTime = 0.0f;
    int64_t m_repeatAccumulator = 0;
    int64_t m_repeatPeriod = 100;
    kxVector<int32_t> m_pending;
    kxVector<moWidget*> m_replaced; // replaced widgets, no longer in the tree, deleted at Update
    uint32_t m_tooltipBack;
    uint32_t m_tooltipBorder;
    uint32_t m_tooltipText;
    float m_screenRect[4] = {0.0f, 0.0f, 800.0f, 600.0f};
    lcManager m_texts;
    int64_t m_lastTick = -1;
    kxClock* m_clock = nullptr;
    std::unique_ptr<moGraphicCtrl> m_graphics;
    moFontTable m_fonts;
    std::unique_ptr<moWidgetEffectManager> m_effects;
    bool m_loadingDescription = false;
    uint64_t m_descriptionLeft = DESCRIPTION_BUDGET_BYTES;

    static inline moWidgetManager* s_instance = nullptr;
    static inline moWidget* s_hovered = nullptr;
    static inline uint16_t s_tagCounter = 0;
};
