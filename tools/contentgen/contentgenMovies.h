#pragma once
// The game's movies: the menu, intro and credits movies and the demo mission's briefing movie with its
// subtitle file, drawn here (flat coloured scenes with a strip of flames and a moving square, the
// credits' names and licences written over theirs) and scored (a piece of the composer, levelled like
// every generated sound), written as VP8 and Vorbis in WebM under "Data/Video".
#include "tools/contentgen/contentgenMusic.h"
#include "tools/contentgen/contentgenOverlay.h"

#include <cstdint>
#include <string>
#include <vector>

// A line of text over a scene: its words, pixel size and face, where it stands (x -1 centres it;
// y is the row of its baseline) and its colour.
struct cgMovieText
{
    const char* text;
    uint32_t size;
    bool bold;
    int32_t x, y;
    uint8_t r, g, b;
};
// One scene of a movie: the colour of the frame above the flame strip, its length and the lines of
// text shown over it (the credits' names).
struct cgMovieScene
{
    uint8_t r, g, b;
    int32_t frames;
    std::vector<cgMovieText> texts = {};
};
// A movie: its scenes and its score, bars of a tune that last as long as the scenes; a score that
// loops (the menu's, played over and over) rings over its start, the others end faded.
struct cgMovie
{
    const char* path; // below the data folder
    int32_t width, height;
    std::vector<cgMovieScene> scenes;
    const cgTune* score; // null: the movie has no sound track
    int32_t bars;
    bool loops;
    // The score's peaks are held under this (dBFS); its loudness is the common one whatever it is.
    double ceilingDbfs = CG_PEAK_DBFS - 1.5;
    int32_t videoBitRate = 150000; // bits per second; text needs more to stay sharp
    int32_t keyFrameInterval = 50; // frames; a scene that starts on a key frame shows its colour at once
};
// The movies, each at 25 frames a second; the strip of flames takes the bottom sixth of the frame.
const std::vector<cgMovie>& cgMovies();
constexpr int32_t CG_MOVIE_RATE = 25;

// The generated files: the movies and the briefing's subtitle file.
std::vector<std::string> cgMoviePaths();
bool cgWriteMovies(const std::string& folder);
// Failures: a movie that does not decode with its size, frame count, sound and the colour of each
// scene, or whose scenes with text show none (or whose scenes without text show some).
int cgCheckMovies(const std::string& folder);
// The decoded sound of a written movie, 16-bit stereo interleaved, and its rate; empty when it does
// not open or has no sound.
std::vector<int16_t> cgMovieSound(const std::string& path, int* rate);
// The English texts with those of the briefing's subtitles after them (inline: the overlay tables'
// library, which the tests link, has no movies).
inline std::vector<cgLocRow> cgWithMovieTexts(std::vector<cgLocRow> rows)
{
    rows.push_back({"&DemoBriefing1", "Dispatch to all units: a house is burning on open ground."});
    rows.push_back({"&DemoBriefing2", "Fire at the west gable, spreading to the roof. Wind from the west."});
    rows.push_back({"&DemoBriefing3", "Put out the fire and bring your crew back safe."});
    return rows;
}
