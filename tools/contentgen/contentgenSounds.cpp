#include "tools/contentgen/contentgenSounds.h"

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
    TONE,    // a sine (two when freq2 is set), fading in and out
    WAIL,    // a siren: a bright buzz whose pitch rises from freq to freq2 and falls back once over the file
    NOISE,   // seeded noise, low-passed by smoothing (explosions, glass, backdrafts)
    CRACKLE, // a fire: a flickering low roar (noise low-passed by smoothing) with sharp pops, about freq a second
    ENGINE,  // an engine: rumbling noise (smoothing) throbbing freq times a second, its firing strokes
    HISS,    // water through a nozzle: bright noise (smoothing takes the low end away) that surges slowly
    MUSIC,   // a few chords of a loop, stereo
};

// One sound file.
struct Wave
{
    const char* file; // below Data/Sound/
    Kind kind;
    float freq, freq2; // Hz
    int ms;
    uint32_t seed;
    float smoothing; // NOISE: 0 (white) .. 0.99 (dull)
};

const Wave kWaves[] = {
    {"Click.wav", TONE, 1200, 0, 40, 0, 0},
    {"Beep.wav", TONE, 880, 1320, 250, 0, 0},
    {"Vocal.wav", TONE, 330, 495, 600, 0, 0},
    // The loops: periodic parts finish whole periods within the file, and the noises run on
    // across the loop point (the file's end is faded into its start), so no loop clicks.
    {"Engine_Idle.wav", ENGINE, 14, 0, 2000, 11, 0.95f},
    {"Engine_Run.wav", ENGINE, 30, 0, 2000, 12, 0.88f},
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
    {"Music_Loop.wav", MUSIC, 220, 0, 2000, 0, 0},
    // The briefing's loop and the short end-of-mission pieces: the same four chords, lower for the
    // briefing and a defeat, higher for a victory.
    {"Music_Briefing.wav", MUSIC, 165, 0, 2000, 0, 0},
    {"Music_Victory.wav", MUSIC, 262, 0, 1500, 0, 0},
    {"Music_Defeat.wav", MUSIC, 110, 0, 1500, 0, 0},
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
    {"MISSION_MUSIC", "Music_Loop.wav", "USE_STREAMING = 1\nLOOP = 1\nPRIORITY = 100\n"},
    {"VICTORY_MUSIC", "Music_Victory.wav", "USE_STREAMING = 1\nPRIORITY = 100\n"},
    {"DEFEAT_MUSIC", "Music_Defeat.wav", "USE_STREAMING = 1\nPRIORITY = 100\n"},
    {"BRIEFING_MUSIC", "Music_Briefing.wav", "USE_STREAMING = 1\nLOOP = 1\nPRIORITY = 100\n"},
    // The briefing movie's spoken lines, named by their subtitle keys without the "&".
    {"DemoBriefing1", "Vocal.wav", "PRIORITY = 90\n"},
    {"DemoBriefing2", "Vocal.wav", "PRIORITY = 90\n"},
    {"DemoBriefing3", "Vocal.wav", "PRIORITY = 90\n"},
    // The briefing page's typing, clicking while its texts are typed.
    {"UI_BRIEFING_TEXT_DISPLAY", "Click.wav", "LOOP = 1\n"},
    {"TRUCK_IDLE", "Engine_Idle.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 60\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 6000\n"},
    {"TRUCK_RUN", "Engine_Run.wav", "USE_3D = 1\nLOOP = 1\nPRIORITY = 60\n3D_MIN_DISTANCE = 1500\n3D_MAX_DISTANCE = 6000\n"},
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
    return kind == CRACKLE || kind == ENGINE || kind == HISS;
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
        {
            // Each stroke a swell of the rumble; a little of the bright noise rides on it.
            const double stroke = 0.5 + 0.5 * std::sin(2 * PI * w.freq * t);
            const double beat = 0.35 + 0.65 * stroke * stroke * stroke;
            v = (0.3 * low + 0.1 * white) * beat * (1.0 + 0.15 * swell);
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

std::vector<uint8_t> MakeWave(const Wave& w)
{
    const int channels = w.kind == MUSIC ? 2 : 1;
    const int frames = RATE * w.ms / 1000;
    std::vector<uint8_t> samples;
    const bool noisy = w.kind == NOISE || w.kind == CRACKLE || w.kind == ENGINE || w.kind == HISS;
    const std::vector<double> noise = noisy ? Noisy(w, frames) : std::vector<double>();
    uint32_t state = w.seed;
    for (int i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / RATE;
        // Short fades at both ends of what does not loop by itself.
        const double edge = std::min(1.0, std::min(i, frames - 1 - i) / (RATE * 0.01));
        double left = 0.0, right = 0.0;
        switch (w.kind)
        {
        case TONE:
            left = 0.4 * std::sin(2 * PI * w.freq * t) + (w.freq2 > 0 ? 0.2 * std::sin(2 * PI * w.freq2 * t) : 0.0);
            break;
        case WAIL:
        {
            // The pitch rises and falls once over the file; the phase is its integral, a whole number
            // of turns over the file. Five harmonics and a breath of noise make it a horn's buzz.
            const double period = w.ms / 1000.0;
            const double span = w.freq2 - w.freq;
            const double phase = w.freq * t + span * (t / 2 - period / (4 * PI) * std::sin(2 * PI * t / period));
            for (int h = 1; h <= 5; ++h)
                left += std::sin(2 * PI * h * phase) / h;
            left = 0.3 * left + 0.03 * White(state);
            break;
        }
        case NOISE:
        case CRACKLE:
        case ENGINE:
        case HISS:
            left = noise[static_cast<size_t>(i)];
            break;
        case MUSIC:
        {
            // Four chords of half a second; the left and right voices a fifth apart.
            static const double roots[4] = {1.0, 4.0 / 3.0, 3.0 / 2.0, 1.0};
            const double root = w.freq * roots[static_cast<int>(t * 2) % 4];
            const double envelope = 1.0 - 0.5 * (t * 2 - std::floor(t * 2));
            left = envelope * (0.25 * std::sin(2 * PI * root * t) + 0.15 * std::sin(2 * PI * root * 1.25 * t));
            right = envelope * (0.25 * std::sin(2 * PI * root * 1.5 * t) + 0.15 * std::sin(2 * PI * root * 2 * t));
            break;
        }
        }
        if (w.kind != MUSIC && w.kind != WAIL && !Loops(w.kind))
            left *= edge;
        Put16(samples, static_cast<uint16_t>(static_cast<int16_t>(std::lround(left * 32767.0))));
        if (channels == 2)
            Put16(samples, static_cast<uint16_t>(static_cast<int16_t>(std::lround(right * 32767.0))));
    }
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
