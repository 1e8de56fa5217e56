#pragma once
// The home page (19969, "PAGE_HOME"), the first page after the intro: it plays the looping menu movie
// behind its buttons, starts the menu music when none plays, and leads to the other pages. No
// background picture. Main thread only.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>

class mvMovieFullScreen;

class vmPageHome : public vbaPage
{
public:
    static constexpr uint16_t ID = 19969;
    static constexpr const char* MENU_MOVIE = "Data\\Video\\Menu.bik";
    static constexpr const char* MENU_MUSIC = "MENU_MUSIC";
    static constexpr float FADE_SECONDS = 0.5f;
    static constexpr int32_t TUTORIAL_DIFFICULTY = 2;

    vmPageHome();
    ~vmPageHome() override; // the movie goes

    // Finds the page widget (hidden), the logo, the workspace and the top bar; the page widget draws
    // the playing movies; binds the six buttons. True.
    bool Build() override;
    // On: the logo centred above the top bar, the page widget shown and enabled, a 0.5 s fade from
    // black, the network-game mode off, the setting "Country" into the mission settings, the menu
    // movie created looping, and "MENU_MUSIC" when no music plays. Off: the page widget hidden and
    // disabled, the movie destroyed.
    void Activate(bool on) override;
    void Update(const cglSFrameInfo* frame) override; // the movies advance while the page has one

    mvMovieFullScreen* GetMovie() const { return m_movie; }
    moWidget* GetPageWidget() const { return m_page; }

    // The page widget's draw: the video engine's movies.
    // The depth of a page's full-screen movie: the page's own, so that the page's widgets, nearer in
    // the interface's depth test, stay in front of it (0.99 without a page).
    static float s_MovieDepth(const moWidget* page);
    static void s_DrawMovies(moWidget* widget);

private:
    static bool s_OnTutorial(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnCampaign(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnMultiplayer(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnStation(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnOptions(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnExit(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_Request(const char* page); // event 6 for the page, while the built page is active

    moWidget* m_page = nullptr;
    moWidget* m_logo = nullptr;
    moWidget* m_workspace = nullptr;
    moWidget* m_topBar = nullptr;
    mvMovieFullScreen* m_movie = nullptr; // owned by the video engine; null while inactive

    static inline vmPageHome* s_built = nullptr; // the page the buttons act for
};
