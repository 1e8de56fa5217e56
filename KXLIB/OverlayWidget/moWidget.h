#pragma once
// A widget of the overlay's 2D tree: a node of the widget manager's tree with a name, a rectangle in
// screen pixels, a depth (smaller is nearer the viewer), a style, a text and a hint, state flags,
// sound labels, optional callbacks and user data.
//
// Every property change goes through OnEvent with a numeric event code; the setters wrap it, so one
// callback entry (13) and one process-wide hook see every change. Derived widget classes add their
// own codes and hand every code on to moWidget::OnEvent. Focus is the chain of widgets under the
// mouse from the root down (frozen while a button is held); the active chain, which receives the
// keys, follows it except while the keyboard edits a widget. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxTreeNode.h"
#include "KXLIB/OverlayWidget/moWidgetStyle.h"

#include <cstdint>
#include <string>

class kxINI;
class moWidget;

// The mouse as the widgets see it. x and y are -1 before the first move; wheel is set only while a
// wheel turn is delivered.
struct T_MO_INPUT_STATE
{
    static constexpr int32_t BUTTON_COUNT = 8;
    int32_t x = -1;
    int32_t y = -1;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t wheel = 0;
    bool down[BUTTON_COUNT] = {};    // the button is held
    bool pressed[BUTTON_COUNT] = {}; // held since a single press (false after a double click)
};

// What a button does to the widgets: 0 the primary action, 1 the secondary one (it also drags a
// movable widget), 2 the third (the middle button of the game's interface).
enum E_MO_ACTION : int32_t
{
    MO_ACTION_PRIMARY = 0,
    MO_ACTION_DRAG = 1,
    MO_ACTION_THIRD = 2,
};

// The optional callbacks of one widget, and (the same table) the process-wide hooks that run after
// the widget's own entry for every widget. Entry numbers in the comments.
struct moWidgetCallbacks
{
    void (*onFocus)(moWidget*, bool focused) = nullptr;                                   // 0
    void (*onActive)(moWidget*, bool active) = nullptr;                                   // 1
    void (*onMove)(moWidget*, float x, float y) = nullptr;                                // 2
    void (*onResize)(moWidget*, float width, float height) = nullptr;                     // 3
    void (*onUpdateState)(moWidget*, bool focused, bool active) = nullptr;                // 4
    void (*onDrawCustom)(moWidget*) = nullptr;                                            // 5
    void (*onDrawCustomUser)(moWidget*, intptr_t user) = nullptr;                         // 6
    intptr_t drawCustomUser = 0;                                                          // 7
    bool (*onMouseMove)(moWidget*, const T_MO_INPUT_STATE&) = nullptr;                    // 8
    bool (*onButtonDown)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&) = nullptr;      // 9
    void (*onButtonDownAction)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&) = nullptr; // 10
    bool (*onButtonUp)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&) = nullptr;        // 11
    void (*onButtonUpAction)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&) = nullptr;  // 12
    int32_t (*onEvent)(moWidget*, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) = nullptr; // 13
    int32_t (*onNotify)(moWidget*, int32_t code, int32_t param) = nullptr;                // 14
    bool (*onButtonDownObserver)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&) = nullptr; // 15, hooks only
    void (*onVisible)(moWidget*) = nullptr;                                               // 16
    void (*onEnable)(moWidget*) = nullptr;                                                // 17
};

class moWidget : public kxTreeNode
{
public:
    // Event codes of the base widget (arguments a, b, c, d; unused ones are 0).
    enum : uint32_t
    {
        EV_ENABLE = 0,         // a: bool
        EV_VISIBLE = 1,        // a: bool; acts only when it differs from the visible flag
        EV_KEY_DOWN = 10,      // a: key code, b: const T_MO_INPUT_STATE*; handed to the active child
        EV_KEY_UP = 11,        // as 10
        EV_DRAGGING = 16,      // a: bool
        EV_USER_MOVABLE = 17,  // a: bool
        EV_DRAG_AND_DROP = 18, // a: bool
        EV_BORDER = 19,        // a: bool
        EV_BACKGROUND = 20,    // a: bool
        EV_BORDER_COLOR = 21,  // red, green, blue, alpha
        EV_BACK_COLOR = 22,
        EV_TEXTURE_COLOR = 23,
        EV_PRIORITY = 24,      // a: byte
        EV_USER_DATA = 26,     // a: i32
        EV_NAME = 27,          // a: const char*
        EV_TEXT = 28,          // a: const char16_t* or null (frees the text)
        EV_TEXT_COLOR = 29,
        EV_FONT = 30,          // a: byte
        EV_TEXT_HEIGHT = 31,   // a: byte
        EV_TEXT_JUSTIFY = 32,  // a: 7 bits
        EV_HINT = 33,          // as 28
        EV_TEXTURE = 34,       // a: const char* graphic name
        EV_TEXTURE_FRAME = 35, // a: byte
        EV_ALIGN_LEFT = 36,
        EV_ALIGN_RIGHT = 37,
        EV_ALIGN_UP = 38,
        EV_ALIGN_DOWN = 39,
        EV_ALIGN_CENTER = 40,
        EV_ALIGN_USER_DEFINED = 41,
        EV_ALIGNMENT = 42,           // a: const int32_t[4] new width, new height, old width, old height
        EV_KEEP_INSIDE_PARENT = 43,  // a: bool
    };
    // Notify codes (passed to callback entry 14).
    enum : int32_t
    {
        NOTIFY_FOCUS = 2,
        NOTIFY_ACTIVE = 3,
        NOTIFY_MOVE = 4,
        NOTIFY_RESIZE = 5,
        NOTIFY_CHANGED = 6,
        NOTIFY_MOUSE_MOVE = 7,
        NOTIFY_BUTTON_DOWN = 8,
        NOTIFY_BUTTON_UP = 9,
        NOTIFY_EVENT = 14,
    };
    // Flags.
    enum : uint32_t
    {
        FLAG_VISIBLE = 1u << 0,
        FLAG_ENABLED = 1u << 1,
        FLAG_ACTIVE = 1u << 2,
        FLAG_FOCUSED = 1u << 3,
        FLAG_USER_MOVABLE = 1u << 4,
        FLAG_DRAG_AND_DROP = 1u << 5,
        FLAG_BORDER = 1u << 6,
        FLAG_BACKGROUND = 1u << 7,
        FLAG_DRAGGING = 1u << 8,
        FLAG_KEEP_INSIDE_PARENT = 1u << 9,
        FLAG_ALIGN_LEFT = 1u << 10,
        FLAG_ALIGN_UP = 1u << 11,
        FLAG_ALIGN_RIGHT = 1u << 12,
        FLAG_ALIGN_DOWN = 1u << 13,
        FLAG_ALIGN_CENTER = 1u << 14,
        FLAG_ALIGN_USER_DEFINED = 1u << 15,
    };
    // Widget type codes (the high half of the type-and-priority word).
    enum : uint32_t
    {
        TYPE_WIDGET = 0,
        TYPE_BUTTON = 1,
        TYPE_EDIT = 2,
        TYPE_PROGRESS = 3,
        TYPE_GROUP = 4,
        TYPE_HSCROLL = 5,
        TYPE_VSCROLL = 6,
        TYPE_LIST = 7,
        TYPE_COMBO = 8,
        TYPE_CURVE = 9,
        TYPE_RENDER = 10,
    };
    // The sound labels, in the order of their keys.
    enum Sound : uint32_t
    {
        SOUND_ON_DOWN,
        SOUND_ON_UP,
        SOUND_ON_DOWN_DISABLE,
        SOUND_ON_UP_DISABLE,
        SOUND_ON_VISIBLE,
        SOUND_ON_HIDE,
        SOUND_ON_ENABLE,
        SOUND_ON_DISABLE,
        SOUND_ON_FOCUS,
        SOUND_COUNT
    };
    static const char* const s_soundKeys[SOUND_COUNT]; // "SOUND_ON_DOWN" ...

    // Type 0, not visible, not enabled, no id, no parent.
    moWidget();
    ~moWidget() override;

    virtual bool IsWidget() const { return true; }
    virtual void Reset();
    // Back to the look and state of a widget just made under its parent, for a widget used again
    // (a list's line): no text, hint, sounds, callbacks' entries or user data, priority 0, no flags (hidden,
    // disabled), a reset style that takes the parent's text colour, font, text height, justification
    // and text margin. Id, name, tree links, rectangle and depth stay.
    virtual void Renew();
    // The parent's part of a new widget's style: text colour, and font, text height, justification and
    // text margin where the parent has them.
    void InheritStyle(const moWidget& parent);
    virtual void CreateChildren() {}
    virtual void CopyFrom(const moWidget& other);
    // Applies the keys of every widget of a description section (the widget takes the section's
    // name); derived classes read their own keys after these.
    virtual void LoadProperties(kxINI& ini, const char* section);
    virtual void LoadChildProperties(kxINI&, const char*) {}
    virtual bool SetFocus(bool on);
    virtual bool SetActive(bool on);
    virtual bool Move(float x, float y, bool clamp); // absolute screen position
    virtual void Resize(float width, float height);
    virtual void Changed();
    virtual void UpdateState(bool focused, bool active);
    virtual void Render();
    virtual void Draw();
    virtual void DrawCustom();
    virtual bool OnMouseMove(const T_MO_INPUT_STATE& state);
    virtual bool OnButtonDown(E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    virtual bool OnButtonUp(E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    virtual int32_t OnEvent(uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
    virtual int32_t Notify(int32_t code, int32_t param);

    // Tree.
    moWidget* GetParent() const { return static_cast<moWidget*>(kxTreeNode::GetParent()); }
    void LinkChild(moWidget* child) { kxTreeNode::LinkChild(child); }
    void UnlinkChild(const moWidget* child) { kxTreeNode::UnlinkChild(child); }
    template <class F> void ForEachChild(F&& f) const
    {
        for (kxTreeNode* child : GetChildren())
            f(static_cast<moWidget*>(child));
    }
    moWidget* FindChild(const char* name) const; // direct child, name compared without case
    moWidget* FindActiveLeaf();                  // the end of the active-child chain from here
    bool IsInSubtreeOf(const moWidget* ancestor) const; // this widget or one below it is ancestor's
    // The focus chain from here brought to the pointer's present position, as the next Update would:
    // input dispatched before that Update goes to the widget under the pointer, not the one before.
    void RefreshFocusPath();
    bool IsVisibleInTree() const;                // visible, and every ancestor visible

    // Identity.
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    uint32_t GetType() const { return m_typePriority >> 16; }
    void SetType(uint32_t type) { m_typePriority = (m_typePriority & 0xFFFFu) | (type << 16); }
    bool IsListBox() const { return GetType() == TYPE_LIST; }
    bool IsEditText() const { return GetType() == TYPE_EDIT; }
    uint8_t GetPriority() const { return static_cast<uint8_t>(m_typePriority); }
    const kxString& GetName() const { return m_name; }
    int32_t GetUserData() const { return m_userData; }

    // State.
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    bool IsVisible() const { return HasFlag(FLAG_VISIBLE); }
    bool IsEnabled() const { return HasFlag(FLAG_ENABLED); }
    bool IsFocused() const { return HasFlag(FLAG_FOCUSED); }
    bool IsActive() const { return HasFlag(FLAG_ACTIVE); }
    moWidget* GetFocusedChild() const { return m_focusedChild; }
    moWidget* GetActiveChild() const { return m_activeChild; }
    float GetDepth() const { return m_depth; }
    void SetDepth(float depth) { m_depth = depth; }
    const moWidgetStyle& GetStyle() const { return m_style; }
    moWidgetStyle& GetStyle() { return m_style; }
    const kxString& GetSound(Sound which) const { return m_sounds[which]; }
    void SetSound(Sound which, const char* label) { m_sounds[which] = label ? label : ""; }

    // Text and hint: empty when none is set.
    const kxWString& GetText() const { return m_text ? *m_text : s_noText; }
    bool HasText() const { return m_text != nullptr; }
    const kxWString& GetHint() const { return m_hint ? *m_hint : s_noText; }
    bool HasHint() const { return m_hint != nullptr; }

    // Rectangle in screen pixels.
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetScreenX() const { return m_x; }
    float GetScreenY() const { return m_y; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    bool ContainsPoint(float x, float y) const { return x >= m_x && x < m_x + m_width && y >= m_y && y < m_y + m_height; }
    // The rectangle's left and top edges and its last column and row all lie inside the widget.
    bool ContainsRect(float x, float y, float width, float height) const;

    // Wrappers: each sends one event or calls one operation.
    void SetVisible(bool on) { SendEvent(EV_VISIBLE, on); }
    bool SetVisibleIfChanged(bool on);
    void SetEnabled(bool on);
    void SetVisibleEnabled(bool on);
    void SetText(const char16_t* text) { SendEvent(EV_TEXT, reinterpret_cast<intptr_t>(text)); }
    void ClearText() { SendEvent(EV_TEXT, 0); }
    void SetName(const char* name) { SendEvent(EV_NAME, reinterpret_cast<intptr_t>(name)); }
    void SetHint(const char16_t* hint) { SendEvent(EV_HINT, reinterpret_cast<intptr_t>(hint)); }
    void ClearHint() { SendEvent(EV_HINT, 0); }
    void SetTexture(const char* graphic) { SendEvent(EV_TEXTURE, reinterpret_cast<intptr_t>(graphic)); }
    void SetTextureFrame(uint32_t frame) { SendEvent(EV_TEXTURE_FRAME, frame); }
    void SetTextColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { SendEvent(EV_TEXT_COLOR, r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF); }
    void SetTextureColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { SendEvent(EV_TEXTURE_COLOR, r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF); }
    void SetBorderColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
    void SetBackColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
    void SetFont(uint32_t font) { SendEvent(EV_FONT, font); }
    void SetTextHeight(uint32_t height) { SendEvent(EV_TEXT_HEIGHT, height); }
    void SetTextJustify(uint32_t justify) { SendEvent(EV_TEXT_JUSTIFY, justify); }
    void SetPriority(uint32_t priority) { SendEvent(EV_PRIORITY, priority); }
    void SetUserData(int32_t data) { SendEvent(EV_USER_DATA, data); }
    void SetDragging(bool on) { SendEvent(EV_DRAGGING, on); }
    void SetUserMovable(bool on) { SendEvent(EV_USER_MOVABLE, on); }
    void SetDragAndDrop(bool on) { SendEvent(EV_DRAG_AND_DROP, on); }
    void SetAlignLeft(bool on) { SendEvent(EV_ALIGN_LEFT, on); }
    void SetAlignRight(bool on) { SendEvent(EV_ALIGN_RIGHT, on); }
    void SetAlignUp(bool on) { SendEvent(EV_ALIGN_UP, on); }
    void SetAlignDown(bool on) { SendEvent(EV_ALIGN_DOWN, on); }
    void SetAlignCenter(bool on) { SendEvent(EV_ALIGN_CENTER, on); }
    void SetAlignUserDefined(bool on) { SendEvent(EV_ALIGN_USER_DEFINED, on); }
    void SetKeepInsideParent(bool on) { SendEvent(EV_KEEP_INSIDE_PARENT, on); }
    int32_t SendEvent(uint32_t code, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0, intptr_t d = 0)
    {
        return OnEvent(code, a, b, c, d);
    }
    int32_t SendKeyDown(int32_t key, const T_MO_INPUT_STATE& state) { return SendEvent(EV_KEY_DOWN, key, reinterpret_cast<intptr_t>(&state)); }
    int32_t SendKeyUp(int32_t key, const T_MO_INPUT_STATE& state) { return SendEvent(EV_KEY_UP, key, reinterpret_cast<intptr_t>(&state)); }
    bool Focus(bool on) { return SetFocus(on); }
    bool Activate(bool on) { return SetActive(on); }
    bool MoveTo(float x, float y) { return Move(x, y, true); }
    // (x, y) relative to the parent: adds the parent's position, then moves. clamp keeps the widget
    // inside its parent.
    void SetPosition(float x, float y, bool clamp = true);
    // (x, y) relative to the parent: moves (clamped) only when the absolute point lies inside the
    // parent (left and top edges in, right and bottom out; no parent: not tested) and differs from
    // the current position.
    bool SetPositionInsideParent(float x, float y);
    void SetSize(float width, float height) { Resize(width, height); }
    void SetSizeIfChanged(float width, float height);
    void SetRectPosition(float x, float y) { m_x = x, m_y = y; }        // no notification, children stay
    void SetRectSize(float width, float height) { m_width = width, m_height = height; }

    // Description values: a colour key's four bytes (red, green, blue, alpha) into rgba, components
    // the key leaves out kept; false when the key is absent.
    static bool s_ReadColor(kxINI& ini, const char* section, const char* key, uint32_t rgba[4]);
    // The justification bits of TEXT_JUSTIFY words ("LEFT", "RIGHT", "UP", "DOWN", "X", "Y", "CENTER").
    static uint32_t s_JustifyOfWords(const char* words);

    // Focus and activity of a subtree.
    void ClearFocusTree();
    void ClearActiveTree();
    void SetActiveChild(moWidget* child, bool on);
    // Drops the focused and active child pointers that point at a widget about to be deleted.
    void ForgetChild(const moWidget* gone)
    {
        if (m_focusedChild == gone)
            m_focusedChild = nullptr;
        if (m_activeChild == gone)
            m_activeChild = nullptr;
    }

    // Moves and stretches the tree for a screen of new size laid out for the old one (the root
    // itself stays).
    void ApplyAlignment(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight);

    // Callbacks: the table exists once CreateCallbacks made it (zeroed).
    void CreateCallbacks();
    moWidgetCallbacks* GetCallbacks() const { return m_callbacks; }
    static moWidgetCallbacks& s_GetHooks() { return s_hooks; }
    // For callback entries 9 and 11: call entry 10 (or 12) and report the press handled.
    static bool s_OnButtonDownAction(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnButtonUpAction(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

    // The player of the sound labels: null (no sound engine) plays nothing. It receives the label
    // of a widget sound; the application installs it when its sound engine runs.
    using SoundPlayer = void (*)(const char* label);
    static void s_SetSoundPlayer(SoundPlayer player) { s_soundPlayer = player; }
    static SoundPlayer s_GetSoundPlayer() { return s_soundPlayer; }

    void SetTextMargin(uint32_t pixels) { m_style.SetTextMargin(pixels); } // TEXT_MARGIN

protected:
    // Draws the widget's text in its rectangle: a one-line text wider than the room between its text
    // margins ends with an ellipsis there.
    virtual void DrawOwnText(const float rect[4], float z);
    void PlaySound(Sound which) const;
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    void UpdateFocusedChild();
    void UpdateActiveChild();

private:
    static void AssignText(kxWString*& slot, const char16_t* text);
    void FreeTexts();

    moWidgetStyle m_style;
    kxString m_name;
    kxWString* m_text = nullptr;
    kxWString* m_hint = nullptr;
    int32_t m_id = -1;
    uint32_t m_flags = 0;
    uint32_t m_typePriority = 0;
    float m_depth = 0.0f;
    moWidget* m_focusedChild = nullptr;
    moWidget* m_activeChild = nullptr;
    float m_x = -1.0f;
    float m_y = -1.0f;
    float m_width = -1.0f;
    float m_height = -1.0f;
    int32_t m_userData = -1;
    kxString m_sounds[SOUND_COUNT];
    moWidgetCallbacks* m_callbacks = nullptr;
    std::u16string m_fitted; // the text as last drawn cut to fit, kept until the catalogue draws it

    static inline moWidgetCallbacks s_hooks{};
    static inline SoundPlayer s_soundPlayer = nullptr;
    static const kxWString s_noText;
};
