#pragma once
// The game's mouse pointer: 23 frames of 32 x 32 pixels cut from one atlas image (rows of eight),
// chosen by index. The hardware variant hands the frame to the window layer's colour cursor, which
// follows the system pointer by itself; the software variant draws the frame as a quad over the
// overlays once a frame, while visible. The cursor manager makes one of them. Main thread only.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <memory>

class mgTextureDx;

class dwMouseCursor
{
public:
    static constexpr int32_t FRAME_COUNT = 23;
    static constexpr int32_t FRAME_SIZE = 32; // pixels
    static constexpr int32_t FRAMES_PER_ROW = 8;
    static constexpr const char* ATLAS_FILE = "Data/Overlay/Textures/MouseCursors.tga";

    struct CursorData
    {
        int32_t hotX = 0, hotY = 0; // pixels from the frame's top-left corner
        std::shared_ptr<mgTextureDx> texture; // 32 x 32 A8R8G8B8; null when it could not be made
    };

    dwMouseCursor() = default;
    virtual ~dwMouseCursor() = default;
    dwMouseCursor(const dwMouseCursor&) = delete;
    dwMouseCursor& operator=(const dwMouseCursor&) = delete;

    // Loads the atlas (32 bits, full size) and cuts the 23 frames into textures of their own; a
    // missing atlas or a frame that cannot be made is reported and that frame shows nothing. Then
    // frame 0. False without an engine.
    virtual bool Init();
    // Hides the cursor and lets the atlas and the frames go.
    virtual void Release();
    // Takes frame i (0 to 22); another index is reported and refused (the current frame stays).
    virtual bool SetCursorIndex(int32_t index);
    virtual void SetPosition(int32_t /*x*/, int32_t /*y*/) {}
    virtual void Draw(const float /*position*/[2]) {}
    virtual void Show(bool /*show*/) {}
    // The system pointer over the game window is hidden; true (the window procedure answers at once).
    virtual bool OnSetCursor();
    virtual bool IsHardware() const { return false; }

    int32_t GetCursorIndex() const { return m_index; }
    const kxVector<CursorData>& GetFrames() const { return m_frames; }
    const std::shared_ptr<mgTextureDx>& GetAtlas() const { return m_atlas; }
    // The atlas position of frame i: (32 (i mod 8), 32 (i div 8)).
    static void s_GetFrameOrigin(int32_t index, int32_t& x, int32_t& y)
    {
        x = FRAME_SIZE * (index % FRAMES_PER_ROW);
        y = FRAME_SIZE * (index / FRAMES_PER_ROW);
    }

protected:
    std::shared_ptr<mgTextureDx> m_atlas;
    int32_t m_index = 0;
    kxVector<CursorData> m_frames;
};

// The window layer's colour cursor; one system cursor is made per frame the first time it is shown and
// kept until Release.
class dwMouseCursorHW : public dwMouseCursor
{
public:
    ~dwMouseCursorHW() override;
    void Release() override;
    bool SetCursorIndex(int32_t index) override;
    void SetPosition(int32_t x, int32_t y) override; // moves the pointer in the engine's window
    void Show(bool show) override;
    bool OnSetCursor() override; // the base, then Show (true)
    bool IsHardware() const override { return true; }

private:
    void DestroyCursors();
    kxVector<uint32_t> m_cursors; // window-layer cursor of each frame, 0 until made
};

// The frame drawn by the engine's 2D drawer at the pointer, while visible.
class dwMouseCursorSW : public dwMouseCursor
{
public:
    // Nothing while hidden or for a frame without picture; else the frame's 32 x 32 texels one for one
    // on the pixels from (x - hot x, y - hot y), at depth 0, white, blended by their alpha.
    void Draw(const float position[2]) override;
    void Show(bool show) override { m_visible = show; }
    bool IsVisible() const { return m_visible; }

private:
    bool m_visible = false;
};
