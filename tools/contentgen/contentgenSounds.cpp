#include "tools/contentgen/contentgenSounds.h"

#include "tools/contentgen/contentgenMovies.h"
#include "tools/contentgen/contentgenMusic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
constexpr int RATE = 22050;
constexpr double PI = 3.14159265358979323846;

enum Kind
{
    CHIME,   // a bell-like tone (two when freq2 is set): harmonics dying away, the upper ones first
    CLICK,   // a tick: a burst of bright noise ringing briefly at about freq
    TYPING,  // a loop of ticks at uneven intervals, about freq a second, each of its own pitch
    WAIL,    // a siren: a bright buzz whose pitch rises from freq to freq2 and falls back once over the file
    NOISE,   // seeded noise, low-passed by smoothing (explosions, glass, backdrafts)
    CRACKLE, // a fire: a flickering low roar (noise low-passed by smoothing) with sharp pops, about freq a second
    ENGINE,  // an engine: rumbling noise (smoothing) throbbing freq times a second, its firing strokes, rising
             // to freq2 over the file when set (a gear run up: a whole number of strokes over the file)
    BRAKE,   // an engine throbbing freq times a second under the hiss of air brakes, pulsing freq2 times a second
    REVERSE, // an engine throbbing freq times a second with a reversing beeper at freq2 Hz, half a second on, off
    HISS,    // water through a nozzle: bright noise (smoothing takes the low end away) that surges slowly
    MUSIC,   // a piece of the composer, stereo
};

// The pieces of music: the front end's loop, the mission's loop, the briefing's loop, and the ends of a
// mission. The front end's is an unhurried major piece, a chord a bar over eight bars, that the menu
// pages play on as the player goes from one to the next.
const cgTune kMenuTune = {112, 50, false, "15641645", false, "k.h.s.h.k.khs.h.", "x..x..x.x.x...5.", "1.2.3.2.4.3.2.3.",
                          0.16, 0.28, 0.12, 0.45, 41};
const cgTune kMissionTune = {120, 57, true, "1645", false, "k.h.s.h.k.k.s.ho", "x..x..x.x..x.5..", "1.2.3.4.3.2.1.2.",
                             0.16, 0.30, 0.14, 0.55, 31};
const cgTune kBriefingTune = {90, 50, true, "1465", false, "k.h.h.h.s.h.h.hh", "x.....x.x.......", "1.2.3.2.1.2.3.2.",
                              0.11, 0.30, 0.14, 0.65, 32};
const cgTune kVictoryTune = {126, 60, false, "1451", true, "k.h.s.h.k.h.s.ss", "x.x.x.x.x.x.x.x.", "1234432112344321",
                             0.16, 0.28, 0.12, 0.50, 33};
const cgTune kDefeatTune = {80, 57, true, "6451", true, "k...h...s...h..o", "x.......x.......", "1...2...3.......",
                            0.14, 0.28, 0.10, 0.55, 34};

// One sound file.
struct Wave
{
    const char* file; // below Data/Sound/
    Kind kind;
    float freq, freq2; // Hz
    int ms;            // MUSIC: bars
    uint32_t seed;
    float smoothing; // NOISE: 0 (white) .. 0.99 (dull)
    const cgTune* tune = nullptr; // MUSIC
    bool loop = false;            // MUSIC: a loop (else a piece that ends)
};

const Wave kWaves[] = {
    {"Click.wav", CLICK, 1200, 0, 60, 3, 0},
    {"Button.wav", CLICK, 760, 0, 80, 5, 0},
    {"Typing.wav", TYPING, 11, 0, 1000, 4, 0},
    {"Beep.wav", CHIME, 880, 1320, 300, 0, 0},
    {"Vocal.wav", CHIME, 330, 495, 600, 0, 0},
    {"Medal.wav", CHIME, 1047, 1568, 500, 0, 0},
    {"Place.wav", NOISE, 0, 0, 150, 35, 0.85f},
    // The loops: periodic parts finish whole periods within the file, and the noises run on
    // across the loop point (the file's end is faded into its start), so no loop clicks.
    {"Engine_Idle.wav", ENGINE, 14, 0, 2000, 11, 0.95f},
    {"Engine_Run.wav", ENGINE, 30, 0, 2000, 12, 0.88f},
    {"Engine_Accel.wav", ENGINE, 30, 44, 2000, 25, 0.8f},
    {"Engine_Brake.wav", BRAKE, 18, 1, 2000, 26, 0.93f},
    {"Engine_Back.wav", REVERSE, 22, 1050, 2000, 27, 0.9f},
    {"Siren.wav", WAIL, 600, 1250, 2000, 18, 0},
    {"Water_Jet.wav", HISS, 0, 0, 2000, 13, 0.9f},
    {"Explosion.wav", NOISE, 0, 0, 600, 14, 0.90f},
    {"Glass.wav", NOISE, 0, 0, 300, 15, 0.20f},
    {"Backdraft.wav", NOISE, 0, 0, 600, 16, 0.85f},
    {"Airstrike.wav", NOISE, 0, 0, 800, 17, 0.75f},
    {"Fire_A.wav", CRACKLE, 9, 0, 3000, 21, 0.96f},
    {"Fire_B.wav", CRACKLE, 5, 0, 3000, 22, 0.98f},
    {"Fire_C.wav", CRACKLE, 14, 0, 3000, 23, 0.94f},
    {"Fire_D.wav", CRACKLE, 20, 0, 3000, 24, 0.92f},
    {"Music_Menu.wav", MUSIC, 0, 0, 8, 0, 0, &kMenuTune, true},
    {"Music_Loop.wav", MUSIC, 0, 0, 4, 0, 0, &kMissionTune, true},
    {"Music_Briefing.wav", MUSIC, 0, 0, 3, 0, 0, &kBriefingTune, true},
    {"Music_Victory.wav", MUSIC, 0, 0, 2, 0, 0, &kVictoryTune, false},
    {"Music_Defeat.wav", MUSIC, 0, 0, 2, 0, 0, &kDefeatTune, false},
};

// One database element: its label, its file and the parameters that are not the defaults.
struct Sound
{
    const char* label;
    const char* file;
    const char* extra; // further lines of the section ("" for none)
};

const Sound kSounds[] = {
    {"CLICK", "Click.wav", "CATEGORY = -1\n"},
    {"BEEP", "Beep.wav", ""},
    {"VOCAL_NEW_OBJECTIVE", "Vocal.wav", "PRIORITY = 90\n"},
    {"VOCAL_OBJECTIVE_COMPLETED", "Vocal.wav", "PRIORITY = 90\n"},
    {"VOCAL_OBJECTIVE_FAILED", "Vocal.wav", "PRIORITY = 90\n"},
    {"VOCAL_AIR_SUPPORT_GRANTED", "Vocal.wav", "PRIORITY = 90\n"},
    {"VOCAL_REINFORCEMENT_GRANTED", "Vocal.wav", "PRIORITY = 90\n"},
    // The music is a bed under the effects, the radio and the typing: half as loud, so that a mix at the
    // options page's top volumes keeps its peaks under the common ceiling.
    {"MENU_MUSIC", "Music_Menu.wav", "USE_STREAMING = 1\nLOOP = 1\nPRIORITY = 100\nVOLUME = 50\n"},
    {"MISSION_MUSIC", "Music_Loop.wav", "USE_STREAMING = 1\nLOOP = 1\nPRIORITY = 100\nVOLUME = 50\n"},
    {"VICTORY_MUSIC", "Music_Victory.wav", "USE_STREAMING = 1\nPRIORITY = 100\nVOLUME = 50\n"},
    {"DEFEAT_MUSIC", "Music_Defeat.wav", "USE_STREAMING = 1\nPRIORITY = 100\nVOLUME = 50\n"},
    // The story's and the briefing's music plays under the briefing's movie, whose score is not under
    // any volume of the options page, its spoken lines and the typing: lower still.
    {"BRIEFING_MUSIC", "Music_Briefing.wav", "USE_STREAMING = 1\nLOOP = 1\nPRIORITY = 100\nVOLUME = 40\n"},
    // The briefing movie's spoken lines, named by their subtitle keys without the "&"; they play over
    // the movie's score, the music and the typing, a little lower than a sound heard alone.
    {"DemoBriefing1", "Vocal.wav", "PRIORITY = 90\nVOLUME = 60\n"},
    {"DemoBriefing2", "Vocal.wav", "PRIORITY = 90\nVOLUME = 60\n"},
    {"DemoBriefing3", "Vocal.wav", "PRIORITY = 90\nVOLUME = 60\n"},
    // The briefing and scoring pages' typing, ticking while their texts are typed, under the pages'
    // music and the briefing's movie.
    {"UI_BRIEFING_TEXT_DISPLAY", "Typing.wav", "LOOP = 1\nVOLUME = 35\n"},
    // The scoring page's chime as each medal fades in, over the victory's music.
    {"UI_MEDAL", "Medal.wav", "VOLUME = 60\n"},
    // The buttons' press, heard over the pages' music: a little lower than a sound heard alone, so that
    // a press over the music keeps the page's mix under the common ceiling at the options page's top
    // volumes.
    {"UI_BUTTON_CLICK", "Button.wav", "VOLUME = 80\n"},
    // The placement tool's: an object set down, and the tick of each turn of a dragged object.
    {"UI_PLACE_OBJECT", "Place.wav", ""},
    {"UI_CONSTRUCTION_ROTATION", "Click.wav", "VOLUME = 40\n"},
    {"TRUCK_IDLE", "Engine_Idle.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 60\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 6000\n"},
    {"TRUCK_RUN", "Engine_Run.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 60\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 6000\n"},
    {"TRUCK_BRAKE", "Engine_Brake.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 60\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 6000\n"},
    {"TRUCK_ACCEL", "Engine_Accel.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 60\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 6000\n"},
    {"TRUCK_BACK", "Engine_Back.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 60\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 6000\n"},
    {"TRUCK_SIREN", "Siren.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 80\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 6000\n"},
    {"WATER_JET", "Water_Jet.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 60\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 4000\n"},
    {"EXPLOSION_1", "Explosion.wav", "USE_3D = 1\nPRIORITY = 95\nCATEGORY = 1\n3D_MIN_DISTANCE = 500\n3D_MAX_DISTANCE = 5000\n"},
    {"EXPLOSION_2", "Explosion.wav", "USE_3D = 1\nPRIORITY = 95\nCATEGORY = 1\n3D_MIN_DISTANCE = 700\n3D_MAX_DISTANCE = 6000\n"},
    {"GLASS_BREAK", "Glass.wav", "USE_3D = 1\nPRIORITY = 70\n3D_MIN_DISTANCE = 300\n3D_MAX_DISTANCE = 2000\n"},
    {"BACKDRAFT", "Backdraft.wav", "USE_3D = 1\nPRIORITY = 90\n3D_MIN_DISTANCE = 500\n3D_MAX_DISTANCE = 4000\n"},
    {"AIRSTRIKE", "Airstrike.wav", "USE_3D = 1\nPRIORITY = 95\n3D_MIN_DISTANCE = 2000\n3D_MAX_DISTANCE = 20000\n"},
};

// The radio's other messages (announcements, warnings and refusals of the simulation and the
// interface): each is heard as the radio's call, as the texts above.
const char* const kRadioCalls[] = {
    "VOCAL_AIR_SUPPORT_CALLED", "VOCAL_BACKDRAFT", "VOCAL_CANNOT_ACCESS_VEHICLE", "VOCAL_CANNOT_DEPLOY_CANON",
    "VOCAL_CARRYING_VICTIM", "VOCAL_CIVILIAN_CRITICAL", "VOCAL_CIVILIAN_INJURED", "VOCAL_CIVILIAN_KILLED",
    "VOCAL_CIVILIAN_SAVED", "VOCAL_FIREMAN_20PERCENT", "VOCAL_FIREMAN_CRITICAL", "VOCAL_FIREMAN_KILLED",
    "VOCAL_FIRE_AGENT_FOAM", "VOCAL_FIRE_AGENT_HALON", "VOCAL_FIRE_AGENT_METAL", "VOCAL_FIRE_AGENT_POWDER",
    "VOCAL_FIRE_AGENT_WATER", "VOCAL_FIRE_OUT_OF_RANGE", "VOCAL_FIRE_TOO_HIGH", "VOCAL_FIRE_TOO_NEAR",
    "VOCAL_HEAL_NOT_NEEDED", "VOCAL_IMPOSSIBLE_TO_ACCESS", "VOCAL_IMPOSSIBLE_TO_ATTACK_ELECTRICAL_FIRE",
    "VOCAL_NO_SKILLS_FOR_THIS_ACTION", "VOCAL_REINFORCEMENT_ARRIVED", "VOCAL_REINFORCEMENT_CALLED",
    "VOCAL_REPAIR_NOT_NEEDED", "VOCAL_RESERVE_EMPTY", "VOCAL_VEHICLE_20PERCENT", "VOCAL_VEHICLE_ALREADY_CONNECTED",
    "VOCAL_VEHICLE_CRITICAL", "VOCAL_VEHICLE_KILLED", "VOCAL_WRONG_FIRE_AGENT",
};

// The fire sounds: "FIRE" followed by the fire type (A to D), the level in two digits and "_1", for
// levels 1 to FIRE_LEVELS, louder with the level.
constexpr int FIRE_LEVELS = 10;

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A small generator of its own, so the bytes never depend on the C library.
uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A uniform value in -1 .. 1.
double White(uint32_t& state)
{
    return static_cast<double>(Next(state) & 0xFFFF) / 32768.0 - 1.0;
}

bool Loops(Kind kind)
{
    return kind == CRACKLE || kind == ENGINE || kind == BRAKE || kind == REVERSE || kind == HISS || kind == TYPING;
}

// The ceiling the sounds are levelled to: a little under CG_PEAK_DBFS, so that rounding to 16 bits
// never reaches it.
constexpr double CEILING_DBFS = -3.5;

// The firing strokes' phase (turns) at t: freq strokes a second, or rising from freq to freq2 over
// the file.
double StrokePhase(const Wave& w, double t)
{
    const double period = w.ms / 1000.0;
    return w.freq * t + (w.kind == ENGINE && w.freq2 > 0 ? (w.freq2 - w.freq) * t * t / (2 * period) : 0.0);
}

// The mono samples of a noise kind, frames long; a loop's last samples are faded into its first.
std::vector<double> Noisy(const Wave& w, int frames)
{
    const int fade = Loops(w.kind) ? RATE / 10 : 0;
    std::vector<double> out(static_cast<size_t>(frames + fade));
    uint32_t state = w.seed;
    // Smoothing a by a' keeps sqrt((1 - a) / (1 + a)) of the white noise's spread (1 / sqrt(3)):
    // the smoothed noises are brought back to a spread of 1.
    const auto spread = [](double a) { return std::sqrt((1.0 - a) / (1.0 + a)) / std::sqrt(3.0); };
    const double unit = 1.0 / spread(w.smoothing), unitSlow = 1.0 / spread(0.9995), unitSlower = 1.0 / spread(0.99995);
    double smooth = 0.0, slow = 0.0, slower = 0.0, pop = 0.0, popDecay = 0.0, popTone = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / RATE;
        const double white = White(state);
        smooth = w.smoothing * smooth + (1.0 - w.smoothing) * white;
        if (w.kind != NOISE) // the plain noises draw one value a sample
        {
            slow = 0.9995 * slow + 0.0005 * White(state);
            slower = 0.99995 * slower + 0.00005 * White(state);
        }
        const double low = smooth * unit, drift = slow * unitSlow, swell = slower * unitSlower;
        // An engine's strokes: each a swell of the rumble.
        const double strokePhase = StrokePhase(w, t);
        const double stroke = 0.5 + 0.5 * std::sin(2 * PI * strokePhase);
        const double engine = (0.3 * low + 0.1 * white) * (0.35 + 0.65 * stroke * stroke * stroke) * (1.0 + 0.15 * swell);
        double v = 0.0;
        switch (w.kind)
        {
        case CRACKLE:
        {
            // The roar flickers with a slow noise; a pop starts at random, a burst of bright noise
            // dying in a few milliseconds, some loud, most faint.
            const double flicker = std::max(0.15, 0.7 + 0.35 * drift);
            if (static_cast<double>(Next(state) & 0xFFFF) < 65536.0 * w.freq / RATE)
            {
                const double strength = static_cast<double>(Next(state) & 0xFF) / 255.0;
                pop = 0.25 + 0.7 * strength * strength;
                popDecay = std::exp(-1.0 / (RATE * (0.002 + 0.006 * strength)));
            }
            popTone = 0.5 * popTone + 0.5 * white;
            v = 0.22 * low * flicker + pop * popTone;
            pop *= popDecay;
            break;
        }
        case ENGINE:
            // A gear run up (freq2 set) whines with the strokes' eighth harmonic.
            v = engine + (w.freq2 > 0 ? 0.04 * std::sin(2 * PI * 8 * strokePhase) : 0.0);
            break;
        case BRAKE:
        {
            // The air brakes hiss in pulses over the slowing engine.
            const double pulse = std::sin(PI * w.freq2 * t);
            v = 0.8 * engine + 0.3 * (white - smooth) * (0.3 + 0.7 * pulse * pulse);
            break;
        }
        case REVERSE:
        {
            // The beeper: a square-ish tone (odd harmonics), on for the first half of each second with
            // 5 ms ramps.
            const double inSecond = t - std::floor(t);
            const double gate = std::clamp(std::min(inSecond, 0.5 - inSecond) / 0.005, 0.0, 1.0);
            double beep = 0.0;
            for (int h = 1; h <= 5; h += 2)
                beep += std::sin(2 * PI * h * w.freq2 * t) / h;
            v = engine + 0.12 * gate * beep;
            break;
        }
        case HISS:
            // The noise less its low end, surging with a slow noise.
            v = (white - smooth) * 0.45 * std::max(0.3, 0.85 + 0.2 * drift);
            break;
        default:
            v = std::max(-1.0, std::min(1.0, smooth * 2.0 + (w.freq > 0 ? 0.3 * std::sin(2 * PI * w.freq * t) : 0.0))) * 0.6;
            break;
        }
        out[i] = std::max(-0.95, std::min(0.95, v));
    }
    for (int i = 0; i < fade; ++i)
    {
        const double k = static_cast<double>(i) / fade;
        out[static_cast<size_t>(i)] = out[static_cast<size_t>(i)] * k + out[static_cast<size_t>(frames + i)] * (1.0 - k);
    }
    out.resize(static_cast<size_t>(frames));
    return out;
}

// Adds one tick at frame `at` (wrapping past the end): a burst of bright noise and a ring at hz with
// an inharmonic partial over it, both gone within a few tens of milliseconds.
void AddTick(std::vector<double>& out, size_t at, double hz, double level, uint32_t& state)
{
    const size_t count = static_cast<size_t>(RATE * 0.04);
    double low = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / RATE;
        const double white = White(state);
        low = 0.5 * low + 0.5 * white;
        const double v = 0.6 * (white - low) * std::exp(-t / 0.0015) + 0.5 * std::sin(2 * PI * hz * t) * std::exp(-t / 0.008) +
                         0.25 * std::sin(2 * PI * hz * 2.76 * t) * std::exp(-t / 0.004);
        out[(at + i) % out.size()] += level * v;
    }
}

// The samples of a sound, interleaved when it has two channels, in -1 .. 1 before levelling.
std::vector<double> Samples(const Wave& w, int* channels)
{
    *channels = w.kind == MUSIC ? 2 : 1;
    if (w.kind == MUSIC)
        return cgCompose(*w.tune, w.ms, RATE, w.loop);
    const int frames = RATE * w.ms / 1000;
    if (w.kind == NOISE || w.kind == CRACKLE || w.kind == ENGINE || w.kind == BRAKE || w.kind == REVERSE || w.kind == HISS)
    {
        std::vector<double> out = Noisy(w, frames);
        if (!Loops(w.kind)) // short fades at both ends
            for (int i = 0; i < frames; ++i)
                out[static_cast<size_t>(i)] *= std::min(1.0, std::min(i, frames - 1 - i) / (RATE * 0.01));
        return out;
    }
    std::vector<double> out(static_cast<size_t>(frames), 0.0);
    uint32_t state = w.seed;
    switch (w.kind)
    {
    case CLICK:
        AddTick(out, 0, w.freq, 1.0, state);
        break;
    case TYPING:
    {
        // Ticks about freq a second at uneven intervals, each of its own pitch and strength.
        double t = 0.01;
        while (t < w.ms / 1000.0 - 0.02)
        {
            const double hz = 900.0 + 700.0 * (White(state) * 0.5 + 0.5);
            const double level = 0.6 + 0.4 * (White(state) * 0.5 + 0.5);
            AddTick(out, static_cast<size_t>(t * RATE), hz, level, state);
            t += (0.6 + 0.8 * (White(state) * 0.5 + 0.5)) / w.freq;
        }
        break;
    }
    case CHIME:
    {
        // The first tone at once, the second (freq2) a quarter of the way in; each rings down.
        const double tau = w.ms / 1000.0 / 3.0;
        const double starts[2] = {0.0, w.ms / 1000.0 * 0.25};
        const double tones[2] = {w.freq, w.freq2};
        for (int k = 0; k < 2; ++k)
            for (int i = static_cast<int>(starts[k] * RATE); tones[k] > 0 && i < frames; ++i)
            {
                const double t = static_cast<double>(i) / RATE - starts[k];
                const double f = tones[k];
                out[static_cast<size_t>(i)] += std::min(1.0, t / 0.003) *
                                                (std::sin(2 * PI * f * t) * std::exp(-t / tau) +
                                                 0.4 * std::sin(4 * PI * f * t) * std::exp(-t / (tau / 2)) +
                                                 0.2 * std::sin(6 * PI * f * t) * std::exp(-t / (tau / 3)));
            }
        for (int i = 0; i < frames; ++i) // the end faded in 10 ms
            out[static_cast<size_t>(i)] *= std::min(1.0, (frames - 1 - i) / (RATE * 0.01));
        break;
    }
    case WAIL:
    {
        // The pitch rises and falls once over the file; the phase is its integral, a whole number of
        // turns over the file. Five harmonics and a breath of noise make it a horn's buzz.
        const double period = w.ms / 1000.0;
        const double span = w.freq2 - w.freq;
        for (int i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / RATE;
            const double phase = w.freq * t + span * (t / 2 - period / (4 * PI) * std::sin(2 * PI * t / period));
            double v = 0.0;
            for (int h = 1; h <= 5; ++h)
                v += std::sin(2 * PI * h * phase) / h;
            out[static_cast<size_t>(i)] = 0.3 * v + 0.03 * White(state);
        }
        break;
    }
    default:
        break;
    }
    return out;
}

std::vector<uint8_t> MakeWave(const Wave& w)
{
    int channels = 1;
    std::vector<double> values = Samples(w, &channels);
    cgLevel(values, channels, RATE, CEILING_DBFS);
    std::vector<uint8_t> samples;
    samples.reserve(values.size() * 2);
    for (double v : values)
        Put16(samples, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))));
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Put32(out, static_cast<uint32_t>(36 + samples.size()));
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<uint8_t>(c));
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, RATE);
    Put32(out, static_cast<uint32_t>(RATE * channels * 2));
    Put16(out, static_cast<uint32_t>(channels * 2));
    Put16(out, 16);
    for (char c : std::string("data"))
        out.push_back(static_cast<uint8_t>(c));
    Put32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::string Section(const char* label, const char* file, const char* extra)
{
    return std::string("[") + label + "]\nFILENAME = Data\\Sound\\" + file + "\n" + extra + "\n";
}

std::string MakeDatabase()
{
    std::string text = "; The sound database: one section per sound, named by its label. Made by the content generator.\n\n";
    for (const Sound& s : kSounds)
        text += Section(s.label, s.file, s.extra);
    for (const char* call : kRadioCalls)
        text += Section(call, "Vocal.wav", "PRIORITY = 90\n");
    for (int type = 0; type < 4; ++type)
        for (int level = 1; level <= FIRE_LEVELS; ++level)
        {
            char label[16], file[16], extra[160];
            std::snprintf(label, sizeof label, "FIRE%c_%02d_1", 'A' + type, level);
            std::snprintf(file, sizeof file, "Fire_%c.wav", 'A' + type);
            std::snprintf(extra, sizeof extra,
                          "USE_3D = 1\nLOOP = 1\nPRIORITY = %d\nVOLUME = %d\n3D_MIN_DISTANCE = 500\n3D_MAX_DISTANCE = 3000\n",
                          40 + 4 * level, 40 + 6 * level);
            text += Section(label, file, extra);
        }
    return text;
}

const char* const DATABASE = "Data/Sound/SoundDB.INI";

bool WriteFile(const std::string& path, const void* data, size_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}
} // namespace

std::vector<std::string> cgSoundPaths()
{
    std::vector<std::string> paths;
    for (const Wave& w : kWaves)
        paths.push_back(std::string("Data/Sound/") + w.file);
    paths.push_back(DATABASE);
    return paths;
}

bool cgWriteSounds(const std::string& folder)
{
    bool ok = true;
    for (const Wave& w : kWaves)
    {
        const std::vector<uint8_t> bytes = MakeWave(w);
        ok = WriteFile(folder + "/Data/Sound/" + w.file, bytes.data(), bytes.size()) && ok;
    }
    const std::string text = MakeDatabase();
    return WriteFile(folder + "/" + DATABASE, text.data(), text.size()) && ok;
}

int cgCheckSounds(const std::string& folder)
{
    int failures = 0;
    for (const Wave& w : kWaves)
    {
        std::ifstream in(folder + "/Data/Sound/" + w.file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t dataSize = 0;
        if (bytes.size() >= 44)
            std::memcpy(&dataSize, bytes.data() + 40, 4);
        if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || dataSize + 44 != bytes.size())
        {
            std::fprintf(stderr, "contentgen: %s is not a whole PCM WAV\n", w.file);
            ++failures;
        }
    }
    for (const Sound& s : kSounds)
        if (!std::filesystem::exists(folder + "/Data/Sound/" + s.file))
        {
            std::fprintf(stderr, "contentgen: the sound %s has no file %s\n", s.label, s.file);
            ++failures;
        }
    return failures;
}

int cgCheckSoundLevels(const std::string& folder)
{
    int failures = 0;
    // Music (the pieces and the movies' scores) also has its top-bins share printed and checked.
    auto report = [&](const std::string& name, const cgLevels& levels, double share) {
        const bool peakOk = levels.peakDbfs <= CG_PEAK_DBFS;
        const bool loudOk = std::fabs(levels.loudnessDbfs - CG_LOUDNESS_DBFS) <= CG_LOUDNESS_TOLERANCE_DB;
        const bool musicOk = share <= CG_MUSIC_TOP_BINS_SHARE;
        std::printf("%-22s peak %6.1f dBFS  RMS %6.1f dBFS  loudness %6.1f dBFS", name.c_str(), levels.peakDbfs,
                    levels.rmsDbfs, levels.loudnessDbfs);
        if (share >= 0.0)
            std::printf("  top bins %3.0f %%", share * 100.0);
        std::printf("%s%s%s\n", peakOk ? "" : "  PEAK ABOVE THE CEILING", loudOk ? "" : "  LOUDNESS OFF THE COMMON LEVEL",
                    musicOk ? "" : "  A FEW PLAIN TONES, NOT MUSIC");
        failures += (peakOk ? 0 : 1) + (loudOk ? 0 : 1) + (musicOk ? 0 : 1);
    };
    for (const Wave& w : kWaves)
    {
        std::ifstream in(folder + "/Data/Sound/" + w.file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        {
            std::fprintf(stderr, "contentgen: %s/Data/Sound/%s is not a PCM WAV\n", folder.c_str(), w.file);
            ++failures;
            continue;
        }
        const int channels = bytes[22] | bytes[23] << 8;
        std::vector<int16_t> samples((bytes.size() - 44) / 2);
        std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
        report(w.file, cgMeasure(samples, channels, RATE), w.kind == MUSIC ? cgTopBinsShare(samples, channels, RATE) : -1.0);
    }
    for (const cgMovie& movie : cgMovies())
    {
        if (!movie.score) // silent: the music under it is a sound of the database
            continue;
        int rate = 0;
        const std::vector<int16_t> samples = cgMovieSound(folder + "/" + movie.path, &rate);
        if (samples.empty())
        {
            std::fprintf(stderr, "contentgen: %s has no sound to measure\n", movie.path);
            ++failures;
            continue;
        }
        report(std::filesystem::path(movie.path).filename().string(), cgMeasure(samples, 2, rate),
               cgTopBinsShare(samples, 2, rate));
    }
    return failures;
}
