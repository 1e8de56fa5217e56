#pragma once
// What the sounds and the movies' scores share: a small composer (bars of chords held with envelopes
// over a plucked bass and an arpeggio, with noise percussion) and the levelling that every generated
// sound goes through (one loudness for all, the peaks held under a ceiling by a soft limiter), with
// the measure that the check reads the committed files with.
#include <cstdint>
#include <vector>

// Every generated sound is brought to this loudness (gated RMS, below) ...
constexpr double CG_LOUDNESS_DBFS = -18.0;
// ... within this much, whatever its kind ...
constexpr double CG_LOUDNESS_TOLERANCE_DB = 1.0;
// ... and no sample of a written file (or of a movie's decoded sound) peaks above this.
constexpr double CG_PEAK_DBFS = -3.0;

struct cgLevels
{
    double peakDbfs = -120.0;     // the largest sample
    double rmsDbfs = -120.0;      // RMS over the whole sound
    double loudnessDbfs = -120.0; // RMS over its 50 ms windows that are not (near) silent
};
// A piece of music spreads its sound over many frequencies (chords of rich tones, noise percussion):
// taken second by second, at most this share of its power lies on average in the eight strongest
// frequency bins (of about 2.7 Hz); a few plain sines put nearly all of it there.
constexpr double CG_MUSIC_TOP_BINS_SHARE = 0.5;
// The share of a second's power in its eight strongest bins, averaged over the whole seconds of the
// sound (interleaved samples, the channels summed).
double cgTopBinsShare(const std::vector<double>& samples, int channels, int rate);
double cgTopBinsShare(const std::vector<int16_t>& samples, int channels, int rate);

// Levels of interleaved samples in -1 .. 1 (full scale 1).
cgLevels cgMeasure(const std::vector<double>& samples, int channels, int rate);
cgLevels cgMeasure(const std::vector<int16_t>& samples, int channels, int rate);
// Brings the samples to CG_LOUDNESS_DBFS, every peak held below the ceiling (dBFS) by a soft limiter
// that leaves what lies 6 dB under the ceiling untouched.
void cgLevel(std::vector<double>& samples, int channels, int rate, double ceilingDbfs);

// A piece: bars of beatsPerBar beats at bpm, one chord a bar (or two: see halfBars) taken from the
// progression in turn, in the key of root (MIDI note number) major or minor.
struct cgTune
{
    double bpm;
    int root;       // MIDI note of the key's tonic (57 = A3)
    bool minor;
    const char* progression; // scale degrees '1'..'7' of the chords, one a chord, in turn
    bool halfBars;  // a chord every half bar instead of every bar
    const char* drums; // a bar in sixteenths: 'k' kick, 's' snare, 'h' closed hat, 'o' open hat, '.' rest; "" none
    const char* bass;  // a bar in sixteenths: 'x' the chord's root plucked, '5' its fifth, '.' rest
    const char* arp;   // a bar in sixteenths: '1'..'4' the chord's tones (4: the root an octave up), '.' rest
    double padLevel, bassLevel, arpLevel, drumLevel;
    uint32_t seed;  // the percussion's noise
};
// Stereo interleaved samples of bars of the tune; a loop's tails ring on over its start (so that it
// loops without a cut), a piece that does not loop holds its last chord into a tail of tailS seconds
// and fades out over its last 0.4 s.
std::vector<double> cgCompose(const cgTune& tune, int bars, int rate, bool loop, double tailS = 1.5);
// The length in seconds of bars of the tune.
double cgBarsSeconds(const cgTune& tune, int bars);
