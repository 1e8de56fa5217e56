#pragma once
// The station page (id 19976, "PAGE_STATION"): the brigade's country and its units. Six country
// buttons ("_lp" only once the campaign is completed) set the setting "Country", which chooses the
// units' country class files; the choice is written into the player's start-up file. Each unit of
// the unit list "data\design\Unit\station.ini" has an icon button; choosing one shows its title, its
// description and its model turning in a 3D view (firemen play their fourth animation). The page
// fades in from black and takes input once the fade has ended; Back fades out and returns home.
// Main thread only; one page is built at a time (its buttons find it).
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moSceneGraphView.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>
#include <memory>
#include <vector>

class moSceneGraphView;
class moWidgetListBox;

class vmPageStation : public vbaPage
{
public:
    static constexpr uint16_t ID = 19976;
    static constexpr float FADE = 0.5f;               // seconds
    static constexpr int32_t MAX_UNITS = 64;          // a larger MaxUnits is reported and cut to it
    static constexpr const char* UNIT_LIST = "data\\design\\Unit\\station.ini";
    static constexpr const char* CLASS_FOLDER = "Data/Design/Unit/";
    static constexpr int32_t COUNTRIES = 6;
    static constexpr const char* COUNTRY_SUFFIXES[COUNTRIES] = {"_us", "_fr", "_gb", "_gr", "_ua", "_lp"};

    vmPageStation(); // background "BACKGROUND_STATION_800"
    ~vmPageStation() override;

    // Finds the widgets, binds the country, unit and back buttons, reads the unit list (MaxUnits,
    // default 1, and the class names UNIT01 ...). False when the unit list could not be read.
    bool Build() override;
    // Hides the model view, deletes it, forgets the units, flushes the engine's resource banks.
    void Release() override;
    // On: "_lp" shown only when the campaign is completed, the country buttons show the setting, the
    // unit icons are refreshed, the texts emptied, the page visible but disabled until the fade
    // from black (0.5 s) has ended. Off: the page and the model view hide.
    void Activate(bool on) override;
    // Enables after the fade-in; requests the home page once the fade-out of Back has ended.
    void Update(const cglSFrameInfo* frame) override;

    // The country of that suffix: the setting "Country", the player's start-up file and the mission
    // settings take it, the icons and the buttons follow. An unknown suffix does nothing.
    void ChooseCountry(const char* suffix);
    // Every country button down (2) when its suffix is the setting "Country" (any case), else up (1).
    void RefreshCountryButtons();
    // The icons of the listed units from their class files ("Icon" + "_SMALL"); the others hidden.
    void RefreshUnits();
    // The unit's title, description and model.
    void ShowUnit(const kxString& unitName);
    // The unit's class file: CLASS_FOLDER + name + country + ".class" when it exists (disk or pak),
    // else CLASS_FOLDER + name + ".class". A name or a country suffix that is not a plain name
    // (letters, digits, "_", at most 64) is reported on channel -1; the name gives an empty path,
    // the suffix is left out.
    static kxString s_ClassFilePath(const kxString& unitName);
    // A unit whose name holds "fireman" (case-sensitive) is a fire fighter: its class file and model
    // lie in the folders "Fireman" and it plays an animation; any other unit is a vehicle.
    static bool s_IsFireman(const kxString& unitName);
    // The model view of a unit: its model ("MODEL" of "DISPLAY") in "Data/Gfx/Unit/Fireman/" or
    // ".../FireVehicle/" + ".sg"; a fire fighter's animation ("ANIM04_FILENAME") in "Data/Gfx/Anim/" +
    // ".anim", none for a vehicle; the view values 1.0, -1.0, 1001.25 and 0.5.
    static moSceneGraphViewDesc s_ModelDesc(const kxString& unitName, const char* model, const char* animation);

    const std::vector<kxString>& GetUnitNames() const { return m_unitNames; }
    moSceneGraphView* GetModelView() const { return m_view.get(); }

private:
    static bool s_OnCountry(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnUnit(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    static bool s_OnBack(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& state);

    moWidget* m_page = nullptr;
    moWidget* m_countries[COUNTRIES] = {}; // by COUNTRY_SUFFIXES
    int32_t m_unitCount = 0;
    bool m_fadeInPending = false;
    bool m_closing = false;
    std::vector<kxString> m_unitNames;
    std::vector<moWidget*> m_unitIcons;   // "WID_ST_UNIT%d", unit count
    std::vector<moWidget*> m_unitButtons; // "BUT_ST_UNIT%d", unit count
    moWidget* m_title = nullptr;
    moWidgetListBox* m_description = nullptr;
    moWidget* m_viewWidget = nullptr;
    std::unique_ptr<moSceneGraphView> m_view;
    moWidget* m_back = nullptr;

    static inline vmPageStation* s_built = nullptr;
};
