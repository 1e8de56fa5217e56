#pragma once
// The video page (19979, "PAGE_VIDEO"): plays one full-screen movie, then moves on. Its first showing
// (the menu starts on it) plays the intro and leads to the home page, or to the network session page
// when the setting "NetworkLevel" is "GameSpy" (any case); every later showing plays the credits and
// returns to the options page, whose Credits button leads here. A key or a click skips the movie
// (the main interface calls Finish). Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class mvMovieFullScreen;

class vmPageVideo : public vbaPage
{
public:
    static constexpr uint16_t ID = 19979;
    static constexpr const char* INTRO_MOVIE = "Data\\Video\\Intro.bik";
    static constexpr const char* CREDITS_MOVIE = "Data\\Video\\Credits.bik";
    static constexpr const char* MENU_MUSIC = "MENU_MUSIC";

    vmPageVideo();
    ~vmPageVideo() override; // the movie goes

    // Finds "WID_PAGE_VIDEO" (hidden), which draws the playing movies. True.
    bool Build() override;
    // On: the music stopped; the intro (first showing) or the credits, when the file exists under its
    // name or as ".webm", created full screen and started. Off: "MENU_MUSIC" played, the movie
    // destroyed.
    void Activate(bool on) override;
    // While active: the movies advance; when none is left unfinished (or there is no video engine),
    // Finish. A movie whose file does not open counts as finished.
    void Update(const cglSFrameInfo* frame) override;
    // While active: the page's active flag cleared, and the next page asked for (event 6): the options
    // page after the credits, else the network session page or the home page; the intro is then done.
    void Finish();

    // True when the movie exists as named or as its ".webm" counterpart (on disk or in a pak).
    static bool s_MovieExists(const char* path);

    bool IsIntroDone() const { return m_introDone; }
    const kxString& GetMoviePath() const { return m_moviePath; }
    mvMovieFullScreen* GetMovie() const { return m_movie; }
    moWidget* GetPageWidget() const { return m_page; }

private:
    moWidget* m_page = nullptr;
    kxString m_moviePath;
    bool m_introDone = false;
    mvMovieFullScreen* m_movie = nullptr; // owned by the video engine
};
